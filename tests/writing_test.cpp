/*
 * Checks that output_file_name joins prefix, client number and period with underscores, keeping
 * the leading zero and the period's own spelling, 3-2024 or 03.2024.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "formats/writing.h"

namespace converter::formats {
namespace {

TEST(WriteNameTest, OutputFileNames) {
  ClientPeriod header{"048274", "3-2024"};
  EXPECT_EQ(output_file_name("Lohn", header), "Lohn_Zusammenfassung_048274_3-2024.txt");
  EXPECT_EQ(output_file_name("Fehlzeiten", {"048274", "03.2024"}),
            "Fehlzeiten_Zusammenfassung_048274_03.2024.txt");
}

}  // namespace
}  // namespace converter::formats
