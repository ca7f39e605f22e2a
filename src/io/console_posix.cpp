// POSIX systems start no console window for a program: a terminal belongs to
// the shell that started it.
#include "io/console.h"

namespace converter::io {

bool has_console_of_its_own() { return false; }
bool standard_output_is_own_console_window() { return false; }
void switch_off_quick_edit() {}
bool wait_for_key(std::chrono::milliseconds) { return false; }
size_t console_window_rows() { return 0; }
// Never called: without a window of its own there is no end screen to wait in.
void leave_working_folder() {}

}  // namespace converter::io
