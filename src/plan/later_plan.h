// A later run's plan (SYNC=1): what is new since the plan of the runs
// before it, which must still stand as it was planned.
#pragma once

#include <string>
#include <vector>

#include "base/dates.h"
#include "base/outcome.h"
#include "plan/plan.h"
#include "services/run.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

/// What a later run (SYNC=1) takes from the plan of the runs before it.
struct EarlierPlan {
  const std::vector<PlanStep>* steps = nullptr;
  std::string since;      ///< the date of its last landed step, for messages
  bool hasOrder = false;  ///< the order the dates were read in is known
  DateOrder order = DateOrder::kMdy;
  const std::vector<std::string>* importFolders = nullptr;  ///< TREE=history: its import's
};

/// A later run's plan: the versions of `files` above each file's last
/// one in `earlier`, read in the same order of the date fields, grouped,
/// signed and dated as PlanFromHistories does. kFailed after a line, with
/// nothing written, when a version of `earlier` is no longer in its file's
/// history or no longer has the check-in time its step was dated with (a
/// rollback, archive or destroy since): the first such file in listing
/// order is named, with the version. `dateOrder` receives the order the
/// dates were read in.
Outcome PlanLaterVersions(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                          std::vector<PlanStep>* plan, DateOrder* dateOrder);

/// A later run with TREE=history or TAGS, whose events and labels since
/// must be planned too: the whole plan made again from `files` (PlanWhole) in the
/// earlier plan's order of date fields, nothing after its last moment
/// joining its steps; `plan` receives the steps after them. kFailed after
/// a line, with nothing written, when the new plan does not begin with
/// exactly the earlier one's steps (and, with TREE=history, the same
/// import): the first that differs is named. `dateOrder` receives the
/// order the dates were read in.
Outcome PlanLaterWhole(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                       std::vector<PlanStep>* plan, DateOrder* dateOrder);

}  // namespace tessark
