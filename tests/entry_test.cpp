#include <gtest/gtest.h>

#include "formats/entry.h"

namespace converter::formats {
namespace {

TEST(CountEntriesTest, Text) {
  const std::vector<std::pair<std::string_view, size_t>> cases = {
      {"", 0}, {"abc", 1}, {"abc\n", 1}, {"\n", 1}, {"\n\n", 2}, {"a\n\nb", 3}, {"a\r\nb", 2},
  };
  for (auto [text, count] : cases) EXPECT_EQ(datev_lohn_gehalt::count_entries(text), count) << text;
}

TEST(CountEntriesTest, Bytes) {
  const std::vector<std::pair<std::string_view, size_t>> cases = {{"", 0}, {"abc", 0}, {"a\nb", 1}, {"a\n", 1}};
  for (auto [text, count] : cases) {
    auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    EXPECT_EQ(datev_lodas::count_entries(bytes), count) << text;
  }
}

}  // namespace
}  // namespace converter::formats
