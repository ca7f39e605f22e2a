// A folder converted by both kinds as the program converts it for its end
// screen (refusals and the listing kept), for tests of what the screen's
// checks then find.
#pragma once

#include <gtest/gtest.h>

#include "checks/run_end.h"
#include "formats/converter.h"
#include "formats/kinds.h"

namespace converter::testing {

// Both kinds converted in the working folder; not yet looked at.
inline checks::RunEnd converted_for_screen() {
  checks::RunEnd run;
  for (const formats::ExportKind* kind : formats::EXPORT_KINDS) {
    formats::GeckoConverter converter(*kind);
    converter.keep_refusals(true);
    converter.keep_listing(run.reports.empty());
    EXPECT_TRUE(converter.read_files());
    EXPECT_TRUE(converter.write_files());
    run.reports.push_back(converter.take_report());
  }
  return run;
}

}  // namespace converter::testing
