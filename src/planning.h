// Reading the histories and making the plan: per file as the default order
// goes, or every history before anything is written in the time order.
#pragma once

#include <string>
#include <vector>

#include "history.h"
#include "outcome.h"
#include "plan.h"
#include "run.h"

namespace tessark {

/// Has the client write the history of `projectPath` into "FileHist.txt"
/// and parses it. A failed command, a damaged report, missing version
/// numbers or no version at all are reported in one line each and make the
/// outcome kIncomplete; a damaged report gives no versions.
Outcome ReadFileHistory(Run& run, const std::string& projectPath, FileHistory* history);

/// The time order's plan: the history of every file of ProjectFiles, the
/// order of the date fields (DATEFORMAT, or the one every date fits), each
/// version's check-in time in UTC and its author, grouped into changesets.
/// kFailed when the dates fit no order: nothing may be written then.
/// `firstTime` receives the earliest check-in time, for the import.
Outcome PlanTimeOrder(Run& run, std::vector<PlanStep>* plan, int64_t* firstTime);

}  // namespace tessark
