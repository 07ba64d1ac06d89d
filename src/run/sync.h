// A later run (SYNC=1): the finished migration goes on with what was
// checked in since.
#pragma once

#include <atomic>

#include "base/outcome.h"
#include "plan/later_plan.h"
#include "run/journal.h"
#include "run/replay.h"
#include "services/run.h"

namespace tessark {

/// What a later run takes from the journal: the plan, where it ended, and
/// the order its dates were read in (DATEFORMAT, or the one guessed then).
EarlierPlan EarlierPlanOf(const Settings& settings, const JournalState& earlier);

/// How far a later run came.
struct SyncReach {
  bool synced = false;  ///< it opened its part of the journal
  ReplayReach replay;
};

/// The listing is read (by the driver) and every history again; nothing is
/// written before the new plan is known and the repository is where the
/// journal left it. Once the journal holds the later run, `resumable` is
/// set: an interrupt from then on leaves it for RESUME=1.
Outcome Synchronise(Run& run, Journal& journal, const JournalState& earlier,
                    std::atomic<bool>* resumable, SyncReach* reach);

}  // namespace tessark
