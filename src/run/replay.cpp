/*
 * Drives a plan's steps into Subversion and records what lands. Replay takes parts from the step
 * source and hands their steps to the target, which reports landings through JournalSink, for a
 * batching target well after WriteStep. The sink journals a landing first and then updates the
 * LandedState that Reconcile, Start and Begin work from.
 */
#include "run/replay.h"

#include <string>

#include "run/reconcile.h"
#include "services/command_runner.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

namespace {

// Journals what the target reports landed, as the order names and counts
// it, and keeps the landed state up to date.
class JournalSink : public LandingSink {
 public:
  JournalSink(Run& run, StepSource& steps, Journal* journal, LandedState* state)
      : run_(run), steps_(steps), journal_(journal), state_(state) {}

  bool SkeletonLanded(int32_t revision) override {
    if (journal_ != nullptr && !JournalImport(run_, journal_, revision)) return false;
    KeepSkeleton(state_, revision);
    return true;
  }

  bool StepLanded(const StepLanding& landing) override {
    for (const FileVersion& v : landing.failed) {
      run_.notMigrated.Add("get failed", v.projectPath + " version " + std::to_string(v.number));
    }
    LandedStep record;
    // Called without a journal too, since an order may advance its counters here.
    steps_.Landed(landing, &record);
    if (journal_ != nullptr &&
        !JournalLanded(run_, journal_, record, landing.added, landing.nextStamp,
                       Worse(steps_.Planned(), landing.outcome))) {
      return false;
    }
    KeepLanding(state_, landing);
    return true;
  }

 private:
  Run& run_;
  StepSource& steps_;
  Journal* journal_;
  LandedState* state_;
};

}  // namespace

Outcome Replay(Run& run, StepSource& steps, const ReplayStart& start, Journal* journal,
               Target& target, ReplayReach* reach) {
  if (!start.prepared && !target.Prepare(start.resuming)) return Outcome::kFailed;
  reach->writing = true;
  LandedState state(run.isLead);
  // Set before Reconcile, because resuming in time order replaces it with the date of the last
  // committed step.
  state.lastDate = start.importDate;
  JournalSink sink(run, steps, journal, &state);
  Outcome outcome = Outcome::kDone;
  if (start.resuming) {
    outcome = Reconcile(run, target, steps, *start.earlier, sink, &state);
    if (outcome == Outcome::kFailed) return outcome;
  }
  if (!target.Start(state, start.resuming, sink)) return Outcome::kFailed;
  reach->replayed = true;
  // Sets the first step that ResumedAt and Ahead use: with state.next 3 of 10 steps, time order
  // reports step 4 of 10.
  steps.Begin(state);
  reach->resumedAt = steps.ResumedAt();

  // With FETCHJOBS above 1 the gets run ahead, also while a batch loads;
  // when the replay ends, those still running are waited for.
  VersionSource source(run, steps.Ahead());
  size_t begin = 0, end = 0;
  while (steps.NextPart(&begin, &end)) {
    // A part may be empty, such as a file whose versions all landed earlier; it is still flushed
    // and counted.
    for (size_t i = begin; i < end; ++i) {
      steps.Starting(i);
      outcome = Worse(outcome, target.WriteStep(i, *steps.Reach(i), source));
      if (outcome == Outcome::kFailed) return outcome;
    }
    // Must precede the next NextPart, which in file order discards the steps that Landed looks up.
    if (!target.Flush()) return Outcome::kFailed;
    steps.PartDone();
  }
  // Read last, as file order reads histories during the loop and any of them may worsen it.
  return Worse(outcome, steps.Planned());
}

}  // namespace tessark
