// The time order's replay of a whole plan, as the driver starts it.
#pragma once

#include <vector>

#include "run/replay.h"

namespace tessark {

inline Outcome ReplayPlan(Run& run, const std::vector<PlanStep>& plan, int64_t importDate,
                          const JournalState& earlier, Journal* journal, Target& target,
                          ReplayReach* reach) {
  ReplayStart start;
  start.resuming = earlier.planned;
  start.earlier = &earlier;
  start.importDate = importDate;
  const std::unique_ptr<StepSource> steps = TimeOrderSteps(run, plan);
  return Replay(run, *steps, start, journal, target, reach);
}

}  // namespace tessark
