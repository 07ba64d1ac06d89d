#include "run/replay.h"

#include <string>

#include "run/reconcile.h"
#include "services/command_runner.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

namespace {

// An order's side of the replay: the steps as the replay reaches them,
// numbered in plan order, and what the order prints and counts around them.
class StepSource {
 public:
  virtual ~StepSource() = default;
  /// The versions whose gets may run ahead (FETCHJOBS above 1).
  virtual std::vector<FileVersion> Ahead() const = 0;
  /// The progress of the replay, from where it starts.
  virtual void BeginProgress() = 0;
  /// The next part of the plan, steps [*begin, *end); false when none is
  /// left. `outcome` is what planning it found.
  virtual bool NextPart(size_t* begin, size_t* end, Outcome* outcome) = 0;
  virtual const PlanStep& Step(size_t index) const = 0;
  /// Just before step `index` is written.
  virtual void Starting(size_t index) = 0;
  /// Once the part's steps are written and flushed.
  virtual void PartDone() = 0;
  /// A step landed: it is counted as the order counts, and `record` says
  /// how the journal names it.
  virtual void Landed(const StepLanding& landing, LandedStep* record) = 0;
};

// The time order: the whole plan at once, planned before the replay.
class TimeOrderSteps : public StepSource {
 public:
  TimeOrderSteps(Run& run, const std::vector<PlanStep>& plan) : run_(run), plan_(plan) {}

  /// The first step to write: those before it have landed.
  size_t first = 0;

  std::vector<FileVersion> Ahead() const override { return VersionsFrom(plan_, first); }

  void BeginProgress() override {
    int64_t versions = 0, landed = 0;
    for (size_t i = 0; i < plan_.size(); ++i) {
      versions += static_cast<int64_t>(plan_[i].versions.size());
      if (i < first) landed += static_cast<int64_t>(plan_[i].versions.size());
    }
    run_.progress.Begin("versions", versions);
    run_.progress.done = landed;
  }

  bool NextPart(size_t* begin, size_t* end, Outcome* outcome) override {
    if (given_) return false;
    given_ = true;
    *begin = first;
    *end = plan_.size();
    *outcome = Outcome::kDone;
    return true;
  }

  const PlanStep& Step(size_t index) const override { return plan_[index]; }

  void Starting(size_t index) override {
    const PlanStep& step = plan_[index];
    // A step of the tree's events alone names its first event.
    run_.progress.current = step.versions.empty()
                                ? step.events.empty() ? std::string() : step.events.front()
                                : step.versions.front().projectPath;
    if (step.versions.size() > 1) {
      run_.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run_.platform, "Changeset %d of %d\n", static_cast<int>(index + 1),
          static_cast<int>(plan_.size()));
  }

  void PartDone() override {}

  // A step is counted once it landed: the load target lands them in batches,
  // and the status line's time left runs to the last batch's load.
  void Landed(const StepLanding& landing, LandedStep* record) override {
    run_.progress.done += static_cast<int64_t>(plan_[landing.step].versions.size());
    run_.counters.revisionsMigrated += static_cast<int32_t>(plan_[landing.step].versions.size());
    if (landing.committed) ++run_.counters.changesetsCommitted;
    record->step = landing.step;
    record->committed = landing.committed;
    record->revision = landing.revision;
    record->date = landing.date;
    record->failed = landing.failed;
  }

 private:
  Run& run_;
  const std::vector<PlanStep>& plan_;
  bool given_ = false;
};

// The default order plans one file at a time, as the replay reaches it:
// its history is read then, and each of its versions is one step.
class FileOrderSteps : public StepSource {
 public:
  FileOrderSteps(Run& run, const ReplayStart& start)
      : run_(run), files_(run.projectFiles.begin(), run.projectFiles.end()), start_(start) {}

  std::vector<FileVersion> Ahead() const override { return {}; }

  void BeginProgress() override {
    run_.progress.Begin("files", static_cast<int64_t>(files_.size()));
    run_.progress.done = static_cast<int64_t>(start_.first);
  }

  bool NextPart(size_t* begin, size_t* end, Outcome* outcome) override {
    const size_t at = start_.first + taken_;
    if (at >= files_.size()) return false;
    const std::string& projectPath = files_[at];
    const bool resumed = taken_ == 0;
    ++taken_;
    run_.progress.current = projectPath;
    FileHistory history;
    *outcome = Outcome::kDone;
    if (resumed && start_.counted) {
      history = start_.history;
    } else {
      ++run_.counters.filesMigrated;
      Print(run_.platform, "Handling %s\n", projectPath.c_str());
      *outcome = ReadFileHistory(run_, projectPath, &history);
    }
    base_ += part_.size();
    part_.clear();
    for (PlanStep& step : PlanFileVersions(projectPath, history)) {
      // Versions up to the last that landed before the interruption are in.
      if (resumed && step.versions.front().number <= start_.lastVersion) continue;
      part_.push_back(std::move(step));
    }
    *begin = base_;
    *end = base_ + part_.size();
    return true;
  }

  const PlanStep& Step(size_t index) const override { return part_[index - base_]; }

  // A version is counted as its step begins, whatever becomes of it.
  void Starting(size_t) override { ++run_.counters.revisionsMigrated; }

  void PartDone() override { ++run_.progress.done; }

  void Landed(const StepLanding& landing, LandedStep* record) override {
    const PlanStep& step = Step(landing.step);
    record->file = step.versions.front().projectPath;
    record->version = step.versions.front().number;
    record->committed = landing.committed;
    record->revision = landing.revision;
    record->message = StepMessage(step, run_.settings.vssProject);
  }

 private:
  Run& run_;
  const std::vector<std::string> files_;
  const ReplayStart& start_;
  size_t taken_ = 0;
  size_t base_ = 0;             ///< the number of the part's first step
  std::vector<PlanStep> part_;  ///< the steps of the file at hand
};

// Journals what the target reports landed, as the order names and counts
// it, and keeps the landed state up to date.
class JournalSink : public LandingSink {
 public:
  JournalSink(Run& run, StepSource& steps, Journal* journal, LandedState* state)
      : run_(run), steps_(steps), journal_(journal), state_(state) {}

  /// What planning the steps found, carried into the journal's outcome.
  Outcome planned = Outcome::kDone;

  bool SkeletonLanded(int32_t revision) override {
    if (journal_ != nullptr && !JournalImport(run_, journal_, revision)) return false;
    state_->skeleton = true;
    state_->lastRevision = revision;
    state_->skeletonRevision = revision;
    return true;
  }

  bool StepLanded(const StepLanding& landing) override {
    for (const FileVersion& v : landing.failed) {
      run_.notMigrated.Add("get failed", v.projectPath + " version " + std::to_string(v.number));
    }
    LandedStep record;
    steps_.Landed(landing, &record);
    if (journal_ != nullptr && !JournalLanded(run_, journal_, record, landing.added,
                                              landing.nextStamp, Worse(planned, landing.outcome))) {
      return false;
    }
    state_->next = landing.step + 1;
    if (landing.committed) {
      state_->lastRevision = landing.revision;
      state_->lastDate = landing.date;
    }
    state_->treeRevisions.resize(state_->next, state_->lastRevision);
    state_->versioned.insert(landing.added.begin(), landing.added.end());
    if (landing.nextStamp != 0) state_->nextStamp = landing.nextStamp;
    return true;
  }

 private:
  Run& run_;
  StepSource& steps_;
  Journal* journal_;
  LandedState* state_;
};

// The one replay loop: the target started from `state`, then every part
// of the plan the order gives, step by step, each part flushed.
Outcome Replay(Run& run, StepSource& steps, Target& target, const LandedState& state, bool resumed,
               JournalSink& sink, ReplayReach* reach) {
  if (!target.Start(state, resumed, sink)) return Outcome::kFailed;
  reach->replayed = true;

  // With FETCHJOBS above 1 the gets run ahead, also while a batch loads;
  // when the replay ends, those still running are waited for.
  VersionSource source(run, steps.Ahead());
  steps.BeginProgress();
  Outcome outcome = Outcome::kDone;
  size_t begin = 0, end = 0;
  Outcome planned = Outcome::kDone;
  while (steps.NextPart(&begin, &end, &planned)) {
    outcome = Worse(outcome, planned);
    sink.planned = Worse(sink.planned, planned);
    for (size_t i = begin; i < end; ++i) {
      steps.Starting(i);
      outcome = Worse(outcome, target.WriteStep(i, steps.Step(i), source));
      if (outcome == Outcome::kFailed) return outcome;
    }
    if (!target.Flush()) return Outcome::kFailed;
    steps.PartDone();
  }
  return outcome;
}

}  // namespace

Outcome ReplayFileOrder(Run& run, Journal* journal, bool resumed, const Resumption& resumption,
                        Target& target, ReplayReach* reach) {
  LandedState state(run.isLead);
  state.skeleton = resumption.imported;
  if (resumption.start.nextStamp != 0) state.nextStamp = resumption.start.nextStamp;
  state.versioned.insert(resumption.start.versioned.begin(), resumption.start.versioned.end());
  FileOrderSteps steps(run, resumption.start);
  JournalSink sink(run, steps, journal, &state);
  return Replay(run, steps, target, state, resumed, sink, reach);
}

Outcome ReplayTimeOrder(Run& run, const std::vector<PlanStep>& plan, int64_t importDate,
                        const JournalState& earlier, Journal* journal, Target& target,
                        ReplayReach* reach, bool prepared) {
  const bool resuming = earlier.planned;
  if (!prepared && !target.Prepare(resuming)) return Outcome::kFailed;
  reach->writing = true;
  LandedState state(run.isLead);
  state.lastDate = importDate;
  TimeOrderSteps steps(run, plan);
  JournalSink sink(run, steps, journal, &state);
  Outcome outcome = Outcome::kDone;
  if (resuming) {
    outcome = Reconcile(run, target, plan, earlier, sink, &state);
    if (outcome == Outcome::kFailed) return outcome;
  }
  steps.first = reach->first = state.next;
  return Worse(outcome, Replay(run, steps, target, state, resuming, sink, reach));
}

}  // namespace tessark
