// The program's own console window on Windows.
#include <windows.h>

#include <algorithm>

#include "io/console.h"

namespace converter::io {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

bool has_console_of_its_own() {
  // Every console has at least the calling process; a second one is the starter
  // (cmd, PowerShell, ...) that keeps the window after this program ends.
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

bool standard_output_is_own_console_window() {
  return has_console_of_its_own() && is_console(::GetStdHandle(STD_OUTPUT_HANDLE));
}

bool wait_for_key(std::chrono::milliseconds timeout) {
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!is_console(input)) return false;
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
      if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
    }
  }
}

}  // namespace converter::io
