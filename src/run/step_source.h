// An order's side of the replay: the steps as the replay reaches them,
// numbered in plan order from where the run goes on, and what the order
// prints and counts around them. The time order hands over a plan made
// before the replay; the default order plans one file at a time, its
// history read as the walk crosses into it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

class StepSource {
 public:
  virtual ~StepSource() = default;

  /// Positions the source after what `earlier`'s journal records as landed
  /// and fills `state` with it: the next step, and, where the journal
  /// records them, the revisions.
  virtual void Resume(const JournalState& earlier, LandedState* state) = 0;
  /// False when the journal names no revision (the default order records
  /// files and versions): then at most the youngest revision can have
  /// landed unrecorded, and `IsLastLanded` tells whether it is the last
  /// one the journal records.
  virtual bool RecordsRevisions() const = 0;
  virtual bool IsLastLanded(const Settings& settings, const RevisionLog& log) const = 0;
  /// Once the skeleton has landed on a resumed run: the part in progress
  /// is taken up (the default order reads its file's history again).
  virtual void TakeUp() = 0;
  /// Step `index`, planning on as far as needed; null past the plan's end.
  virtual const PlanStep* Reach(size_t index) = 0;
  /// The worst of what planning the steps found so far.
  virtual Outcome Planned() const = 0;

  /// The replay begins at `state.next`: the progress from there.
  virtual void Begin(const LandedState& state) = 0;
  /// The versions whose gets may run ahead (FETCHJOBS above 1).
  virtual std::vector<FileVersion> Ahead() const = 0;
  /// The next part of the plan, steps [*begin, *end); false when none is
  /// left.
  virtual bool NextPart(size_t* begin, size_t* end) = 0;
  /// Just before step `index` is written.
  virtual void Starting(size_t index) = 0;
  /// Once the part's steps are written and flushed.
  virtual void PartDone() = 0;
  /// A step found in the repository, landed before the run stopped and
  /// taken over now; `Landed` follows.
  virtual void TakenOver(const StepLanding& landing) = 0;
  /// A step landed: it is counted as the order counts, and `record` says
  /// how the journal names it.
  virtual void Landed(const StepLanding& landing, LandedStep* record) = 0;
  /// The summary's line of a resumed run: where its replay began.
  virtual std::string ResumedAt() const = 0;
};

/// The time order: `plan`, made before the replay.
std::unique_ptr<StepSource> TimeOrderSteps(Run& run, const std::vector<PlanStep>& plan);

/// The default order: each file of ProjectFiles in turn, one step per
/// version, ascending.
std::unique_ptr<StepSource> FileOrderSteps(Run& run);

}  // namespace tessark
