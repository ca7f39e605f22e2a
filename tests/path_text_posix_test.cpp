#include <optional>

#include <gtest/gtest.h>

#include "io/path_text.h"

namespace converter::io {
namespace {

TEST(PathTextTest, FileNameText) {
  EXPECT_EQ(file_name_text("./sub/a-1-2024.txt"), "a-1-2024.txt");
  EXPECT_EQ(file_name_text("./sub/\xFF-1-2024.txt"), std::nullopt);
  EXPECT_EQ(file_name_text("./sub/"), std::nullopt);
}

}  // namespace
}  // namespace converter::io
