// The replay phase: the plan's steps written into Subversion, one commit
// each, in the order the plan gives.
#pragma once

#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "run/resume.h"
#include "services/run.h"
#include "subversion/svn_client.h"

namespace tessark {

/// The default order: for each file of ProjectFiles in turn, its history,
/// then one commit per version, ascending. kFailed when an add or commit
/// failed (the replay ends there); kIncomplete when a version could not be
/// migrated. Each step that went to its end is journaled; `start`, when
/// given, says where an interrupted run stopped.
Outcome MigrateFiles(Run& run, Journal* journal = nullptr, const ReplayStart* start = nullptr);

/// The time order: the steps of `plan` from `start.first` on, each commit
/// dated and signed as the step says; dates strictly increase from
/// `start.lastDate`. Each step that went to its end is journaled.
Outcome ReplayPlan(Run& run, const std::vector<PlanStep>& plan,
                   const RevisionProperties& properties, const ReplayStart& start,
                   Journal* journal);

}  // namespace tessark
