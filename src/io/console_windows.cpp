// The program's own console window on Windows.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "io/console.h"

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
// where the terminal shows the program.
bool window_station_visible() {
  HWINSTA station = ::GetProcessWindowStation();
  USEROBJECTFLAGS flags{};
  if (!station || !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The console input mode before QuickEdit was switched off.
HANDLE g_console_input = INVALID_HANDLE_VALUE;
DWORD g_console_input_mode = 0;

void restore_console_input_mode() {
  if (g_console_input != INVALID_HANDLE_VALUE) ::SetConsoleMode(g_console_input, g_console_input_mode | ENABLE_EXTENDED_FLAGS);
}

}  // namespace

bool has_console_of_its_own() {
  // Every console has at least the calling process; a second one is the starter
  // (cmd, PowerShell, ...) that keeps the window after this program ends.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

bool standard_output_is_own_console_window() {
  return has_console_of_its_own() && is_console(::GetStdHandle(STD_OUTPUT_HANDLE)) && window_station_visible();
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
