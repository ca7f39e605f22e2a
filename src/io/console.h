// The console window a clerk starts the program in by double-click: whether the
// program has one of its own, what it shows there (a line in colour, the
// window's title, a cleared window), and waiting for a key in it
// (console_windows.cpp; on POSIX systems, console_posix.cpp, there is never one).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>

#include "io/io_error.h"

#if defined(_WIN32)
struct _KEY_EVENT_RECORD;  // windows.h
#endif

namespace converter::io {

// True if the program's console is its own: no other process shares it, as when
// Explorer starts the program in a new window (not from cmd, PowerShell, a batch
// file or another program). The window closes when the program ends.
bool has_console_of_its_own();

// True if standard output goes to a console window of the program's own that a
// user can see: not in a session without a visible desktop (a scheduled task run
// whether the user is logged on or not, a software-distribution agent), nor in
// a console without a window (CREATE_NO_WINDOW) or one started hidden (SW_HIDE).
bool standard_output_is_own_console_window();

// The number of lines the console window shows; 0 if standard output is no console.
size_t console_window_rows();

// Makes the program's own folder (else the system folder) the current folder,
// so that the working folder can be renamed or moved while the end screen waits.
void leave_working_folder();

// In a console window of its own, a click into the window would start a
// selection and stop the program at its next write until a key is pressed:
// QuickEdit is off while the program runs. The console's input mode as found
// comes back before wait_for_key waits, and at exit.
void switch_off_quick_edit();

// Waits until a key is pressed in the console, for at most `timeout`; keys
// pressed before the call do not count, nor do Shift, Ctrl, Alt, the Windows
// keys, the lock keys and any key with Alt held (Alt+Tab to another program,
// to close a file the screen names, must not close it). False at the timeout,
// or at once if standard input is no console.
bool wait_for_key(std::chrono::milliseconds timeout);

// The colours a line can be marked with.
enum class TextColour { Green, Yellow, Red };

// Writes `text` to standard output; where that is a console, each `marked` that
// begins a line of `text` (and ends one) stands in `colour`, set through the
// console's text attributes: no byte of the text changes, and the attributes
// found come back after each. Elsewhere (a file, a pipe) the text alone.
std::expected<void, IoError> write_marked(std::string_view text, std::string_view marked, TextColour colour);

// In a console of the program's own, these change its window; elsewhere they do
// nothing. The window's title becomes `title` (UTF-8); the system gives the
// window its title back when the program ends.
void set_own_window_title(std::string_view title);
// Blanks the window and what scrolled past it, in the attributes found, and
// puts the cursor at its top left, so what is written next stands alone: with
// the virtual-terminal sequences ESC[2J ESC[3J ESC[H where the console takes
// them (the output mode found comes back after), which also reach a terminal's
// own scrollback (Windows Terminal), and always by filling the whole screen
// buffer, which a console that takes the sequences may not clear by them.
void clear_own_window();

#if defined(_WIN32)
// Whether a key event closes the end screen, as wait_for_key judges it.
bool closes_end_screen(const ::_KEY_EVENT_RECORD& key);

// The attributes a marked line is written in where `found` are the console's:
// the colour as the foreground, bright on a dark background and dark on a light
// one (light grey, or any bright colour), so never the background's colour; the
// background and every other bit as found.
std::uint16_t marked_attributes(std::uint16_t found, TextColour colour);
#endif

}  // namespace converter::io
