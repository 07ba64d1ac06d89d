// The replay phase: the plan's steps written into Subversion through a
// target, one commit each, in the order the plan gives. Both orders go
// through one loop; an order only says which steps come next and what it
// prints and counts around them.
#pragma once

#include <cstdint>
#include <string>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "run/step_source.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// How far a replay came.
struct ReplayReach {
  bool writing = false;   ///< the target's checks passed: it may have written
  bool replayed = false;  ///< the target started: the summary is due
  std::string resumedAt;  ///< the summary's line of where it began, for a resumed run
};

/// How a replay starts.
struct ReplayStart {
  bool resuming = false;  ///< an interrupted run goes on from `earlier`, its journal
  const JournalState* earlier = nullptr;
  bool prepared = false;   ///< the target's checks were made already
  int64_t importDate = 0;  ///< the skeleton's date; the steps' dates strictly increase from it
};

/// The steps `steps` hands over, through `target`: its checks first (unless
/// `prepared`), a resumed run reconciled with the repository (every step
/// lands exactly once), the target started, then each part of the plan,
/// step by step, each part flushed. Each step is journaled and counted as
/// the order counts once the target reports it landed. kFailed when a
/// write failed (the replay ends there); kIncomplete when a version could
/// not be migrated.
Outcome Replay(Run& run, StepSource& steps, const ReplayStart& start, Journal* journal,
               Target& target, ReplayReach* reach);

}  // namespace tessark
