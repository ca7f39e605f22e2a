// Exporte-zusammenfassen.exe, the program of the right-click entry "Exporte hier
// zusammenfassen". Explorer starts it as `"<this program>" "<folder>"`; it starts
// vanto_converter_css_egecko.exe, which lies beside it, in a console window of
// its own with that folder as its working folder, and ends. No command
// interpreter stands between: it works where IT has switched cmd.exe off, runs
// no AutoRun command, flashes no window and expands nothing in a folder's name.
// What keeps it from starting the program, it says in a message box.
#include <windows.h>

#include <string>

#include "bin/launcher/folder_argument.h"

namespace {

constexpr wchar_t kTitle[] = L"Exporte zusammenfassen";
constexpr wchar_t kProgram[] = L"vanto_converter_css_egecko.exe";

int tell(const std::wstring& text) {
  ::MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  return 1;
}

// The system's text for an error code, in the PC's language.
std::wstring system_message(DWORD code) {
  wchar_t* text = nullptr;
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length ? std::wstring(text, length) : L"";
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
  return message + L" (Fehler " + std::to_wstring(code) + L")";
}

// The folder this program lies in, with a closing backslash.
std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.rfind(L'\\') + 1);
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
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

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring folder = converter::launcher::folder_argument(::GetCommandLineW());
  if (folder.empty()) {
    return tell(L"Es wurde kein Ordner angegeben.\n\nDieses Programm wird im Explorer mit der rechten Maustaste "
                L"auf einen Ordner gestartet: „Exporte hier zusammenfassen“.");
  }
  if (!is_folder(folder)) {
    return tell(L"Den Ordner gibt es nicht (mehr):\n" + folder +
                L"\n\nWurde er verschoben, umbenannt oder gelöscht, oder ist das Netzlaufwerk getrennt?");
  }
  const std::wstring program = own_folder() + kProgram;
  DWORD attributes = ::GetFileAttributesW(program.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return tell(L"Das Programm wurde nicht gefunden:\n" + program +
                L"\n\nEs muss im selben Ordner liegen wie Exporte-zusammenfassen.exe. Bitte die IT fragen.");
  }
  const std::wstring working = working_folder(folder);
  std::wstring command_line = L"\"" + program + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        working.c_str(), &startup, &process)) {
    DWORD error = ::GetLastError();
    if (working.size() > MAX_PATH - 2) {
      return tell(L"Der Pfad des Ordners ist für Windows zu lang (" + std::to_wstring(folder.size()) +
                  L" Zeichen, höchstens 258):\n" + folder +
                  L"\n\nBitte die Exporte in einen Ordner mit kürzerem Pfad legen.");
    }
    return tell(L"Das Programm konnte nicht gestartet werden:\n" + program + L"\n\n" + system_message(error));
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return 0;
}
