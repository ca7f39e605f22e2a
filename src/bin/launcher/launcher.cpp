// Exporte-zusammenfassen.exe, the program of the right-click entry "Exporte hier
// zusammenfassen", and the entry's set-up:
//
//   Exporte-zusammenfassen.exe "<folder>"              run the converter there
//   Exporte-zusammenfassen.exe /einrichten [/alle] [/quiet]  set up the entry
//   Exporte-zusammenfassen.exe                         set it up for this user,
//                                                      unless it is there for all
//   Exporte-zusammenfassen.exe /entfernen [/quiet]     remove it
//
// Explorer starts it as `"<this program>" "<folder>"`; it starts
// vanto_converter_css_egecko.exe, which lies beside it, in a console window of
// its own with that folder as its working folder, and ends. No command
// interpreter stands between: it works where IT has switched cmd.exe off, runs
// no AutoRun command, flashes no window and expands nothing in a folder's name.
// The set-up needs no script either, so it runs where batch files do not.
//
// What it did or what kept it from it, it says in a message box (none with
// /quiet, or where no one can see one), and as a line on standard output or,
// for a failure, standard error, for a deployment tool's log.
//
// The set-up refuses a folder whose content goes away by itself (a zip file's
// content Explorer runs it from, a temporary folder, Intune's cache): the entry
// would soon start nothing. The removal leaves the entry for all users to the
// package that wrote it.
//
// Exit codes: a run 0 started, 1 not started. The set-up 0 set up (or a
// double-click found the entry for all users), 1 the program is not beside it,
// 2 for all users but not below the 64-bit Program Files folder, 3 the registry
// could not be written, 4 from a folder that goes away, 5 for this user alone
// where the entry for all users is there (nothing written). The removal 0 removed
// what is its to remove (or there was none), 1 such an entry is still there.
// 87 an option it does not know.
#include <windows.h>

#include <string>

#include "bin/launcher/folder_rules.h"
#include "bin/launcher/request.h"
#include "bin/launcher/right_click_entry.h"
#include "bin/launcher/this_pc.h"

namespace {

using converter::launcher::AllUsersRemoval;
using converter::launcher::Refusal;
using converter::launcher::Request;
using converter::launcher::SetUpTarget;
using converter::launcher::Transient;

constexpr wchar_t kTitle[] = L"Exporte zusammenfassen";
constexpr wchar_t kProgram[] = L"vanto_converter_css_egecko.exe";
constexpr int kLeftToAllUsers = 5;  // /einrichten for this user beside the entry for all users
constexpr int kUnknownOption = 87;  // ERROR_INVALID_PARAMETER

// A text on a standard stream, if the launcher has one: a GUI program started
// from Explorer has none, one started by a script or a deployment tool may.
void write_line(DWORD stream, const std::wstring& text) {
  HANDLE handle = ::GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::wstring line = text + L"\r\n";
  DWORD written = 0;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    ::WriteConsoleW(handle, line.c_str(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), size, nullptr, nullptr);
  ::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// How the launcher answers: `status` 0 is news, anything else a failure.
class Answer {
 public:
  explicit Answer(bool quiet) : boxes_(!quiet && converter::launcher::window_station_visible()) {}

  int operator()(int status, const std::wstring& text) const {
    write_line(status == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, text);
    if (boxes_) {
      UINT icon = status == 0 ? MB_ICONINFORMATION : MB_ICONERROR;
      ::MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | icon | MB_SETFOREGROUND);
    }
    return status;
  }

 private:
  bool boxes_;
};

std::wstring folder_of(const std::wstring& path) { return path.substr(0, path.rfind(L'\\') + 1); }

bool is_file(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring not_found(const std::wstring& program) {
  return L"Das Programm wurde nicht gefunden:\n" + program +
         L"\n\nEs muss im selben Ordner liegen wie Exporte-zusammenfassen.exe. Bitte die IT fragen.";
}

std::wstring transient_text(Transient transient, const std::wstring& here) {
  const std::wstring advice =
      L"\n\nDer Eintrag zeigte bald auf ein Programm, das es nicht mehr gibt. Bitte die Programme in einen "
      L"dauerhaften Ordner legen (am besten unter C:\\Program Files, das Windows-Installer-Paket tut das) und dort "
      L"einrichten.";
  switch (transient) {
    case Transient::kZipFile:
      return L"Das Programm läuft aus der ZIP-Datei heraus, in einem Ordner, den Windows wieder löscht:\n" + here +
             L"\n\nBitte die ZIP-Datei zuerst entpacken (Rechtsklick > „Alle extrahieren…“) und "
             L"Exporte-zusammenfassen.exe aus dem entpackten Ordner starten." +
             advice;
    case Transient::kIntuneCache:
      return L"Das Programm liegt im Zwischenspeicher von Intune (IMECache), den Intune nach der Installation "
             L"löscht:\n" +
             here + advice;
    case Transient::kTemporary:
      return L"Das Programm liegt in einem temporären Ordner, den Windows oder ein Aufräumprogramm löscht:\n" + here +
             advice;
    case Transient::kNone:
      break;
  }
  return L"";
}

int set_up(const Request& request, const Answer& answer) {
  // The entry names the launcher by its long name, however it was started.
  const std::wstring launcher = converter::launcher::full_path(converter::launcher::own_path());
  const std::wstring program = folder_of(launcher) + kProgram;
  if (launcher.empty() || !is_file(program)) return answer(1, not_found(program));
  auto level = converter::launcher::integrity_level();
  if (!level) {
    write_line(STD_ERROR_HANDLE,
               L"Die Rechte dieses Programms waren nicht zu lesen, es richtet den Eintrag nur für "
               L"diesen Benutzer ein: " +
                   converter::launcher::system_message(::GetLastError()));
  }
  const SetUpTarget target =
      converter::launcher::set_up_target(level.value_or(converter::launcher::kMediumIntegrity), request.all_users,
                                         request.double_click, converter::launcher::entry_exists(HKEY_LOCAL_MACHINE));
  if (target == SetUpTarget::kLeftToAllUsers) {
    const std::wstring command = converter::launcher::entry_command(HKEY_LOCAL_MACHINE);
    const std::wstring there =
        L"Der Eintrag „Exporte hier zusammenfassen“ ist auf diesem PC schon für alle Benutzer "
        L"eingerichtet; es wurde nichts geändert." +
        (command.empty() ? std::wstring() : L"\nEr startet: " + command);
    if (request.double_click) return answer(0, there);
    return answer(kLeftToAllUsers,
                  there +
                      L"\n\nEin eigener Eintrag für diesen Benutzer ginge dem für alle Benutzer vor und bliebe nach "
                      L"dem Entfernen des Pakets. Für alle Benutzer neu einrichten: Exporte-zusammenfassen.exe "
                      L"/einrichten /alle, als Administrator gestartet.");
  }
  const std::wstring here = converter::launcher::full_path(folder_of(launcher));
  if (Transient transient = converter::launcher::transient_of(here, converter::launcher::temporary_folders());
      transient != Transient::kNone) {
    return answer(4, transient_text(transient, here));
  }
  const bool all = target == SetUpTarget::kAllUsers;
  if (all) {
    // Every user's entry runs what lies there: only where no user can replace it.
    const std::wstring program_files = converter::launcher::program_files_64();
    if (program_files.empty() ||
        !converter::launcher::lies_below(here, converter::launcher::full_path(program_files))) {
      return answer(2, L"Für alle Benutzer wird der Eintrag nur eingerichtet, wenn das Programm unter " +
                           (program_files.empty() ? L"C:\\Program Files" : program_files) +
                           L" liegt, wo kein Benutzer es ersetzen kann. Es liegt in:\n" + here +
                           L"\n\nBitte den Ordner dorthin kopieren und dort erneut einrichten.");
    }
  }
  const HKEY root = all ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  if (DWORD error = converter::launcher::write_entry(root, launcher, program)) {
    std::wstring text = L"Der Eintrag konnte nicht eingerichtet werden (" + converter::launcher::classes_text(root) +
                        L"):\n" + converter::launcher::system_message(error);
    if (all) text += L"\n\nFür alle Benutzer: Exporte-zusammenfassen.exe /einrichten als Administrator starten.";
    return answer(3, text);
  }
  return answer(0, std::wstring(L"Der Eintrag „Exporte hier zusammenfassen“ ist eingerichtet, ") +
                       (all ? L"für alle Benutzer dieses PCs" : L"für Sie (nur dieses Benutzerkonto)") +
                       L".\nEr startet: " + launcher);
}

int remove(const Answer& answer) {
  const bool was_there =
      converter::launcher::entry_exists(HKEY_CURRENT_USER) || converter::launcher::entry_exists(HKEY_LOCAL_MACHINE);
  std::wstring causes;
  auto remove_from = [&](HKEY root) {
    DWORD error = converter::launcher::remove_entry(root);
    if (error != ERROR_SUCCESS && converter::launcher::entry_exists(root)) {
      causes += L"\n" + converter::launcher::classes_text(root) + L": " + converter::launcher::system_message(error);
    }
  };
  remove_from(HKEY_CURRENT_USER);
  std::wstring kept;
  if (converter::launcher::entry_exists(HKEY_LOCAL_MACHINE)) {
    const auto level = converter::launcher::integrity_level();
    switch (converter::launcher::all_users_removal(level.value_or(converter::launcher::kMediumIntegrity),
                                                   converter::launcher::package_installed())) {
      case AllUsersRemoval::kRemove:
        remove_from(HKEY_LOCAL_MACHINE);
        break;
      case AllUsersRemoval::kKeepPackages:
        kept =
            L"\n\nDer Eintrag für alle Benutzer gehört zum Windows-Installer-Paket und bleibt; er geht mit "
            L"dem Paket (Apps & Features oder msiexec /x).";
        break;
      case AllUsersRemoval::kKeepNotElevated:
        kept =
            L"\n\nDer Eintrag für alle Benutzer bleibt; ihn entfernt Exporte-zusammenfassen.exe /entfernen, als "
            L"Administrator gestartet.";
        break;
    }
  }
  if (!causes.empty()) {
    return answer(1, L"Der Eintrag „Exporte hier zusammenfassen“ konnte nicht entfernt werden:" + causes + kept);
  }
  if (!was_there) return answer(0, L"Es war kein Eintrag „Exporte hier zusammenfassen“ eingerichtet.");
  return answer(0,
                (kept.empty() ? L"Der Eintrag „Exporte hier zusammenfassen“ ist entfernt."
                              : L"Ihr eigener Eintrag „Exporte hier zusammenfassen“ ist entfernt, soweit es ihn gab.") +
                    kept);
}

std::wstring refusal_text(Refusal refusal, const std::wstring& folder) {
  const std::wstring advice =
      L"\n\nBitte für die Exporte eines Monats einen eigenen Ordner anlegen, nur diese Exporte hineinlegen und auf "
      L"diesen Ordner „Exporte hier zusammenfassen“ wählen.";
  const wchar_t* what = L"";
  switch (refusal) {
    case Refusal::kDriveRoot:
      return (folder.starts_with(L"\\\\") ? L"Das ist die ganze Freigabe " : L"Das ist das ganze Laufwerk ") + folder +
             L" – das Programm würde jede .txt-Datei darauf lesen." + advice;
    case Refusal::kProfile: what = L"Ihr ganzer Benutzerordner"; break;
    case Refusal::kAllProfiles: what = L"der Ordner mit den Benutzerordnern aller Benutzer"; break;
    case Refusal::kOneDrive: what = L"Ihr ganzer OneDrive-Ordner"; break;
    case Refusal::kDesktop: what = L"Ihr ganzer Desktop"; break;
    case Refusal::kDocuments: what = L"Ihr ganzer Ordner „Dokumente“"; break;
    case Refusal::kDownloads: what = L"Ihr ganzer Ordner „Downloads“"; break;
    case Refusal::kMusic: what = L"Ihr ganzer Ordner „Musik“"; break;
    case Refusal::kPictures: what = L"Ihr ganzer Ordner „Bilder“"; break;
    case Refusal::kVideos: what = L"Ihr ganzer Ordner „Videos“"; break;
    case Refusal::kPublic: what = L"ein Ordner, den alle Benutzer dieses PCs teilen"; break;
    case Refusal::kNone: return L"";
  }
  return std::wstring(L"Das ist ") + what + L" (" + folder + L"): Das Programm würde jede .txt-Datei darin lesen" +
         (refusal == Refusal::kOneDrive ? L" und dafür aus der Cloud laden." : L".") + advice;
}

// A process's working folder may be at most MAX_PATH - 2 characters long
// (CreateProcessW fails beyond that, also where long paths are on). A longer
// folder is given by its short (8.3) name, where the volume has those.
std::wstring working_folder(const std::wstring& folder) {
  constexpr size_t kMaxWorkingFolder = MAX_PATH - 2;
  if (folder.size() <= kMaxWorkingFolder) return folder;
  std::wstring short_path(folder.size() + 1, L'\0');
  DWORD length = ::GetShortPathNameW(folder.c_str(), short_path.data(), static_cast<DWORD>(short_path.size()));
  if (length == 0 || length >= short_path.size()) return folder;
  short_path.resize(length);
  return short_path;
}

int run(const std::wstring& folder, const Answer& answer) {
  if (!is_folder(folder)) {
    return answer(1, L"Den Ordner gibt es nicht (mehr):\n" + folder +
                         L"\n\nWurde er verschoben, umbenannt oder gelöscht, oder ist das Netzlaufwerk getrennt?");
  }
  const std::wstring full = converter::launcher::full_path(folder);
  if (Refusal refusal = converter::launcher::refusal_of(full, converter::launcher::wide_folders());
      refusal != Refusal::kNone) {
    return answer(1, refusal_text(refusal, full));
  }
  const std::wstring program = folder_of(converter::launcher::own_path()) + kProgram;
  if (!is_file(program)) return answer(1, not_found(program));
  const std::wstring working = working_folder(folder);
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        working.c_str(), &startup, &process)) {
    DWORD error = ::GetLastError();
    if (working.size() > MAX_PATH - 2) {
      return answer(1, L"Der Pfad des Ordners ist für Windows zu lang (" + std::to_wstring(folder.size()) +
                           L" Zeichen, höchstens 258):\n" + folder +
                           L"\n\nBitte die Exporte in einen Ordner mit kürzerem Pfad legen.");
    }
    return answer(1, L"Das Programm konnte nicht gestartet werden:\n" + program + L"\n\n" +
                         converter::launcher::system_message(error));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const Request request = converter::launcher::request_of(::GetCommandLineW());
  const Answer answer(request.quiet);
  switch (request.action) {
    case Request::Action::kRun:
      return run(request.folder, answer);
    case Request::Action::kSetUp:
      return set_up(request, answer);
    case Request::Action::kRemove:
      return remove(answer);
    case Request::Action::kUnknown:
      break;
  }
  return answer(kUnknownOption,
                L"Unbekannte Angabe: " + request.unknown +
                    L"\n\nMöglich sind:\n  Exporte-zusammenfassen.exe /einrichten [/alle] [/quiet]\n"
                    L"  Exporte-zusammenfassen.exe /entfernen [/quiet]\n  Exporte-zusammenfassen.exe \"<Ordner>\"");
}
