// The console window a clerk starts the program in by double-click: whether the
// program has one of its own, and waiting for a key in it (console_windows.cpp;
// on POSIX systems, console_posix.cpp, there is never one).
#pragma once

#include <chrono>

namespace converter::io {

// True if the program's console is its own: no other process shares it, as when
// Explorer starts the program in a new window (not from cmd, PowerShell, a batch
// file or another program). The window closes when the program ends.
bool has_console_of_its_own();

// True if standard output goes to a console window of the program's own.
bool standard_output_is_own_console_window();

// Waits until a key is pressed in the console, for at most `timeout`; keys
// pressed before the call do not count. False at the timeout, or at once if
// standard input is no console.
bool wait_for_key(std::chrono::milliseconds timeout);

}  // namespace converter::io
