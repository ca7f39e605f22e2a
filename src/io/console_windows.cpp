// The console on Windows: the standard streams written as characters where
// they are a console, and the program's own console window: its colours, its
// title, clearing it, and a key pressed in it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "io/console.h"
#include "io/file.h"
#include "io/utf8.h"

namespace converter::io {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Whether the process's window station can be seen by a user. A service, or a
// scheduled task that runs whether the user is logged on or not, gets a window
// station without WSF_VISIBLE: a console there has no window on any screen.
// The window station, not the console window, is asked: with Windows Terminal
// as the default terminal the console's own window is a hidden stand-in even
// where the terminal shows the program. user32.dll is loaded only for this
// question, so that the program does not load it at every start.
bool window_station_visible() {
  HMODULE user32 = ::LoadLibraryExW(L"user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!user32) return true;
  using GetStation = HWINSTA(WINAPI*)();
  using GetInformation = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);
  auto get_station = reinterpret_cast<GetStation>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "GetProcessWindowStation")));
  auto get_information = reinterpret_cast<GetInformation>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "GetUserObjectInformationW")));
  USEROBJECTFLAGS flags{};
  HWINSTA station = get_station ? get_station() : nullptr;
  bool known = station && get_information && get_information(station, UOI_FLAGS, &flags, sizeof flags, nullptr);
  return !known || (flags.dwFlags & WSF_VISIBLE) != 0;
}

// Whether the console has a window a user can see. A console made with
// CREATE_NO_WINDOW has none at all; a program started hidden (SW_HIDE, as
// Start-Process -WindowStyle Hidden or a script host do) has one nobody sees.
// IsWindowVisible is not asked: where a terminal (Windows Terminal) shows the
// program, the console's window is a stand-in that may well be hidden.
bool console_window_shown() {
  if (::GetConsoleWindow() == nullptr) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  return !((startup.dwFlags & STARTF_USESHOWWINDOW) && startup.wShowWindow == SW_HIDE);
}

// The console input mode before QuickEdit was switched off.
HANDLE g_console_input = INVALID_HANDLE_VALUE;
DWORD g_console_input_mode = 0;

void restore_console_input_mode() {
  if (g_console_input == INVALID_HANDLE_VALUE) return;
  ::SetConsoleMode(g_console_input, g_console_input_mode | ENABLE_EXTENDED_FLAGS);
}

// The standard streams that are consoles, written as characters; see write_text.
HANDLE g_console_output = INVALID_HANDLE_VALUE;
HANDLE g_console_error = INVALID_HANDLE_VALUE;

HANDLE console_or_invalid(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) ? handle : INVALID_HANDLE_VALUE;
}

// Sets a C runtime stream to binary, if it has a descriptor at all (a program
// started without standard handles has none, and _setmode would reject it).
void set_binary(FILE* stream) {
  int fd = _fileno(stream);
  if (fd >= 0) _setmode(fd, _O_BINARY);
}

// Standard output where it is the screen buffer of a console of the program's own.
HANDLE own_console_output() {
  return has_console_of_its_own() ? console_or_invalid(STD_OUTPUT_HANDLE) : INVALID_HANDLE_VALUE;
}

// Writes `text` in `attributes`, its line ends in `found`: where a line end
// scrolls the window, the console fills the new line in the attributes set.
std::expected<void, IoError> write_in(HANDLE out, std::string_view text, WORD attributes, WORD found) {
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    ::SetConsoleTextAttribute(out, attributes);
    auto written = write_text(out, text.substr(start, end - start));
    ::SetConsoleTextAttribute(out, found);
    if (!written) return written;
    if (end < text.size()) {
      if (auto line_end = write_text(out, "\n"); !line_end) return line_end;
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

NativeHandle standard_output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }
NativeHandle standard_error() { return ::GetStdHandle(STD_ERROR_HANDLE); }

void prepare_standard_streams() {
  // The records are written with WriteFile or WriteConsoleW, which never
  // translate; the C runtime's streams are set to binary too, so no LF can become CR LF.
  set_binary(stdout);
  set_binary(stderr);
  g_console_output = console_or_invalid(STD_OUTPUT_HANDLE);
  g_console_error = console_or_invalid(STD_ERROR_HANDLE);
  switch_off_quick_edit();
}

std::expected<void, IoError> write_text(NativeHandle stream, std::string_view text) {
  if (stream == INVALID_HANDLE_VALUE || (stream != g_console_output && stream != g_console_error)) {
    return write_all(stream, text);
  }
  // A console shows characters, whatever its code page. The text is turned
  // into them a piece at a time, in a buffer on the stack: a record may quote
  // a line of any length, and the screen of a run out of memory comes this
  // way too. Pieces of moderate size: older consoles refuse very large writes.
  constexpr size_t kPiece = 8192;  // bytes of UTF-8, at least as many as their UTF-16 units
  wchar_t wide[kPiece];
  for (size_t at = 0; at < text.size();) {
    // A piece ends before a character's first byte, not inside it (a text of
    // no UTF-8 gets U+FFFD wherever it is cut).
    size_t end = std::min(text.size(), at + kPiece);
    for (size_t back = 0; end < text.size() && back < 3 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back) {
      --end;
    }
    if (end == at) end = std::min(text.size(), at + kPiece);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data() + at, static_cast<int>(end - at), wide,
                                             static_cast<int>(kPiece));
    if (length == 0) return std::unexpected(IoError::last_os_error());
    // What the console takes in part goes on after it, never between the two
    // halves of a surrogate pair, which it would show as two unknown characters.
    for (int done = 0; done < length;) {
      DWORD written = 0;
      auto piece = static_cast<DWORD>(utf16_piece_length(wide + done, static_cast<size_t>(length - done), kPiece));
      if (!::WriteConsoleW(stream, wide + done, piece, &written, nullptr)) {
        return std::unexpected(IoError::last_os_error());
      }
      if (written == 0) return std::unexpected(IoError::write_zero());
      done += static_cast<int>(written);
    }
    at = end;
  }
  return {};
}

std::uint16_t marked_attributes(std::uint16_t found, TextColour colour) {
  constexpr WORD kWhite = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
  constexpr WORD kForeground = kWhite | FOREGROUND_INTENSITY;
  const WORD hue = colour == TextColour::Green    ? FOREGROUND_GREEN
                   : colour == TextColour::Yellow ? FOREGROUND_RED | FOREGROUND_GREEN
                                                  : FOREGROUND_RED;
  // The background as a foreground colour: light grey and the bright colours are light.
  const WORD background = (found >> 4) & kForeground;
  const bool light = background == kWhite || (background & FOREGROUND_INTENSITY) != 0;
  // Never the background's colour: a dark hue on a light one, a bright hue on a dark one.
  const WORD foreground = light ? hue : hue | FOREGROUND_INTENSITY;
  return static_cast<WORD>((found & ~kForeground) | foreground);
}

std::expected<void, IoError> write_marked(std::string_view text, std::string_view marked, TextColour colour) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (marked.empty() || out == INVALID_HANDLE_VALUE || out != g_console_output ||
      !::GetConsoleScreenBufferInfo(out, &info)) {
    return write_text(out, text);
  }
  const WORD found = info.wAttributes;
  const WORD attributes = marked_attributes(found, colour);
  size_t written = 0;  // text before this is on the console
  for (size_t line = 0; line < text.size();) {
    std::string_view rest = text.substr(line);
    if (rest.starts_with(marked) && (rest.size() == marked.size() || rest[marked.size()] == '\n')) {
      if (auto before = write_text(out, text.substr(written, line - written)); !before) return before;
      if (auto mark = write_in(out, marked, attributes, found); !mark) return mark;
      written = line + marked.size();
      line = written;
    }
    size_t end = text.find('\n', line);
    line = end == std::string_view::npos ? text.size() : end + 1;
  }
  return write_text(out, text.substr(written));
}

void set_own_window_title(std::string_view title) {
  if (own_console_output() == INVALID_HANDLE_VALUE) return;
  // On the stack: the screen of a run that ran out of memory has a title too.
  // A UTF-8 text has at least as many bytes as UTF-16 units.
  wchar_t wide[512];
  if (title.size() >= std::size(wide)) return;
  int length = title.empty() ? 0
                             : ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, title.data(),
                                                     static_cast<int>(title.size()), wide, static_cast<int>(std::size(wide)));
  if (length == 0 && !title.empty()) return;  // no UTF-8: the title stays as it was
  wide[length] = L'\0';
  ::SetConsoleTitleW(wide);
}

void clear_own_window() {
  HANDLE out = own_console_output();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (out == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(out, &info)) return;
  // A terminal that shows the console (Windows Terminal, the default one of
  // current Windows 11) keeps a scrollback of its own, which the buffer's fill
  // below never reaches: there the virtual-terminal sequences clear the window
  // (ESC[2J), then the scrollback (ESC[3J), and put the cursor home (ESC[H). The
  // output mode found comes back at once, so that no record's byte is ever taken
  // for a sequence.
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode) && ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    static constexpr wchar_t kClear[] = L"\x1b[2J\x1b[3J\x1b[H";
    DWORD written = 0;
    ::WriteConsoleW(out, kClear, static_cast<DWORD>(std::size(kClear) - 1), &written, nullptr);
    ::SetConsoleMode(out, mode);
  }
  // The console's own buffer, whether it took the sequences or not: the whole
  // buffer, not only the window, so that the clerk cannot scroll back to the
  // records. A console may take the mode and still not clear its scrollback
  // (the sequences' reference gives ESC[<n>J for 0, 1 and 2 only; Wine's console
  // hands them on to its terminal and keeps its buffer as it was).
  const COORD home = {0, 0};
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  if (!::FillConsoleOutputCharacterW(out, L' ', cells, home, &done)) return;
  ::FillConsoleOutputAttribute(out, info.wAttributes, cells, home, &done);
  ::SetConsoleCursorPosition(out, home);
}

bool has_console_of_its_own() {
  // Every console has at least the calling process; a second one is the starter
  // (cmd, PowerShell, ...) that keeps the window after this program ends.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

bool standard_output_is_own_console_window() {
  return has_console_of_its_own() && is_console(::GetStdHandle(STD_OUTPUT_HANDLE)) && console_window_shown() &&
         window_station_visible();
}

size_t console_window_rows() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  return rows > 0 ? static_cast<size_t>(rows) : 0;
}

void leave_working_folder() {
  // The program's own folder; the system folder if that cannot be had. Its
  // name in static memory: the screen of a run out of memory comes here too
  // (the main thread's alone).
  static wchar_t own[32768];
  DWORD length = ::GetModuleFileNameW(nullptr, own, static_cast<DWORD>(std::size(own)));
  if (length > 0 && length < std::size(own)) {
    std::wstring_view name(own, length);
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring_view::npos) {
      own[slash + 1] = L'\0';
      if (::SetCurrentDirectoryW(own)) return;
    }
  }
  wchar_t system[MAX_PATH];
  UINT system_length = ::GetSystemDirectoryW(system, MAX_PATH);
  if (system_length > 0 && system_length < MAX_PATH) ::SetCurrentDirectoryW(system);
}

void switch_off_quick_edit() {
  if (!has_console_of_its_own()) return;  // a console shared with its starter
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!input || input == INVALID_HANDLE_VALUE || !::GetConsoleMode(input, &mode)) return;
  if (!(mode & ENABLE_QUICK_EDIT_MODE)) return;
  if (!::SetConsoleMode(input, (mode & ~ENABLE_QUICK_EDIT_MODE) | ENABLE_EXTENDED_FLAGS)) return;
  g_console_input = input;
  g_console_input_mode = mode;
  std::atexit(restore_console_input_mode);
}

bool closes_end_screen(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return false;
  if (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) return false;
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN: case VK_APPS:
    case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
      return false;
  }
  return true;
}

bool wait_for_key(std::chrono::milliseconds timeout) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(input)) return false;
  // QuickEdit back, so that the clerk can select and copy the screen for IT.
  restore_console_input_mode();
  ::FlushConsoleInputBuffer(input);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The input handle is signalled while the input buffer holds records
    // (key presses, but also mouse, focus and window-size events).
    if (::WaitForSingleObject(input, static_cast<DWORD>(left.count())) != WAIT_OBJECT_0) return false;
    DWORD pending = 0;
    if (!::GetNumberOfConsoleInputEvents(input, &pending)) return false;
    if (pending == 0) {  // signalled a moment before the records are in: a read would wait for input without end
      ::Sleep(20);
      continue;
    }
    INPUT_RECORD records[16];
    DWORD count = 0;
    if (!::ReadConsoleInputW(input, records, std::min<DWORD>(pending, 16), &count)) return false;
    for (DWORD i = 0; i < count; ++i) {
      if (records[i].EventType == KEY_EVENT && closes_end_screen(records[i].Event.KeyEvent)) return true;
    }
  }
}

}  // namespace converter::io
