// The replay phase: the plan's steps written into Subversion through a
// target, one commit each, in the order the plan gives. Both orders go
// through one loop; an order only says which steps come next and what it
// prints and counts around them.
#pragma once

#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "run/resume.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// How far a replay came.
struct ReplayReach {
  bool writing = false;   ///< the target's checks passed: it may have written
  bool replayed = false;  ///< the target started: the summary is due
  size_t first = 0;       ///< the step it went on with
};

/// The default order through `target`: for each file of ProjectFiles in
/// turn, its history (read as the replay reaches it), then one step per
/// version, ascending, each journaled as it lands. The skeleton is written
/// first unless `resumption` says it landed; a resumed run (`resumed`)
/// goes on where `resumption` says the interrupted one stopped. kFailed
/// when an add or commit failed (the replay ends there); kIncomplete when
/// a version could not be migrated.
Outcome ReplayFileOrder(Run& run, Journal* journal, bool resumed, const Resumption& resumption,
                        Target& target, ReplayReach* reach);

/// The time order: the steps of `plan` through `target`, from the first
/// that has not landed (a resumed run reconciles the journal `earlier` with
/// the repository first), fetching ahead with FETCHJOBS above 1; the
/// target's checks are made first unless `prepared`. Each step
/// is journaled and counted once the target reports it landed; the
/// skeleton is dated `importDate`, and dates strictly increase from it.
Outcome ReplayTimeOrder(Run& run, const std::vector<PlanStep>& plan, int64_t importDate,
                        const JournalState& earlier, Journal* journal, Target& target,
                        ReplayReach* reach, bool prepared = false);

}  // namespace tessark
