// What the launcher is asked to do, read from its whole command line: run the
// program in a folder (the right-click entry), or set up or remove that entry.
#pragma once

#include <string>
#include <string_view>

namespace converter::launcher {

struct Request {
  enum class Action {
    kRun,      // in `folder`
    kSetUp,    // /einrichten [/alle] [/quiet], or nothing at all (a double-click)
    kRemove,   // /entfernen [/quiet]
    kUnknown,  // `unknown` is an option the launcher does not know
  };
  Action action = Action::kSetUp;
  std::wstring folder;
  bool all_users = false;     // /alle
  bool double_click = false;  // no argument at all
  bool quiet = false;         // /quiet: no message box
  std::wstring unknown;
};

// `command_line` is GetCommandLineW()'s text, the program's own name first. A
// word after it that begins with "/" makes it a list of options, whose letters
// count in either case; anything else is the folder (a folder Explorer hands
// over is a full path and never begins with "/").
Request request_of(std::wstring_view command_line);

}  // namespace converter::launcher
