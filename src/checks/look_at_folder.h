// What the checks look for in the folder beyond the run itself, for the
// mistakes that lead to a wrong import (folder_facts.h). It works from the
// run's own report: the files each kind took or refused and what the first
// walk passed over; it reads again only the exports taken and refused and the
// files no kind took whose contents decide. The log and the summaries are not
// touched.
#pragma once

#include "checks/run_end.h"

namespace converter::checks {

// Fills run.facts from run.reports: always the exports refused and the
// summaries this run did not renew; for a run that completed also what the
// files hold, a file no kind took judged from its first 64 KiB and one that
// lies only in the cloud not opened at all. Memory that runs out throws
// std::bad_alloc, wherever it happens; another exception while the files are
// read again only sets facts.contents_unchecked.
// REQUIRES: the working folder is still the run's alone; each report was kept
// with its refusals, the first one also with its listing.
void look_at_folder(RunEnd& run);

}  // namespace converter::checks
