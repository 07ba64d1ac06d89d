// The replay phase: the plan's steps written into Subversion, one commit
// each, in the order the plan gives.
#pragma once

#include <vector>

#include "outcome.h"
#include "plan.h"
#include "revision_props.h"
#include "run.h"

namespace tessark {

/// The default order: for each file of ProjectFiles in turn, its history,
/// then one commit per version, ascending. kFailed when an add or commit
/// failed (the replay ends there); kIncomplete when a version could not be
/// migrated.
Outcome MigrateFiles(Run& run);

/// The time order: every step of `plan` in turn, each commit dated and
/// signed as the step says; dates strictly increase from `importDate`.
Outcome ReplayPlan(Run& run, const std::vector<PlanStep>& plan,
                   const RevisionProperties& properties, int64_t importDate);

}  // namespace tessark
