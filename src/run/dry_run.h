// The dry run: the listing and every history read, a report of what a
// migration would write, and nothing written to Subversion.
#pragma once

#include "base/outcome.h"
#include "plan/later_plan.h"
#include "services/run.h"

namespace tessark {

/// The dry run's opening: its first line, and its own folder (the
/// settings' `workDir`) as the place of its work files and the clients'
/// current directory. The listing (BuildFileList) follows it.
void BeginDryRun(Run& run);

/// After the listing, whose outcome is `listed`: reads every history,
/// prints the report and waits for the closing key. Runs no svn command and
/// removes nothing but its own work files. kIncomplete when the listing or
/// a history could not be read in full, names were skipped or, in time
/// order, the dates fit no order; kFailed when the listing failed (nothing
/// is reported then).
/// With `earlier` (SYNC=1), the plan is what a later run would add to it.
Outcome DryRun(Run& run, Outcome listed, const EarlierPlan* earlier = nullptr);

}  // namespace tessark
