// Which keys close the end screen: not the ones a clerk presses to get to
// another program (Alt+Tab, the Windows key) or by chance (Shift, Caps Lock).
#include <windows.h>

#include <gtest/gtest.h>

#include "io/console.h"

namespace converter::io {
namespace {

KEY_EVENT_RECORD key(WORD virtual_key, bool down = true, DWORD control = 0) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down;
  record.wRepeatCount = 1;
  record.wVirtualKeyCode = virtual_key;
  record.dwControlKeyState = control;
  return record;
}

TEST(ConsoleTest, ModifierAndLockKeysDoNotCloseTheEndScreenALetterDoes) {
  for (WORD modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN, VK_CAPITAL, VK_NUMLOCK, VK_SCROLL}) {
    EXPECT_FALSE(closes_end_screen(key(modifier))) << modifier;
  }
  EXPECT_FALSE(closes_end_screen(key(VK_TAB, true, LEFT_ALT_PRESSED))) << "Alt+Tab";
  EXPECT_FALSE(closes_end_screen(key('Q', false))) << "a key let go";
  EXPECT_TRUE(closes_end_screen(key('Q')));
  EXPECT_TRUE(closes_end_screen(key(VK_RETURN)));
  EXPECT_TRUE(closes_end_screen(key(VK_SPACE, true, SHIFT_PRESSED | CAPSLOCK_ON)));
  EXPECT_TRUE(closes_end_screen(key(VK_ESCAPE)));
}

}  // namespace
}  // namespace converter::io
