#include "run/replay.h"

#include <string>

#include "plan/planning.h"
#include "run/reconcile.h"
#include "services/command_runner.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

// Journals and counts what the target reports landed, and keeps the
// landed state up to date.
class JournalSink : public LandingSink {
 public:
  JournalSink(Run& run, const std::vector<PlanStep>& plan, Journal* journal, LandedState* state)
      : run_(run), plan_(plan), journal_(journal), state_(state) {}

  bool SkeletonLanded(int32_t revision) override {
    if (journal_ != nullptr && !JournalImport(run_, journal_, revision)) return false;
    state_->skeleton = true;
    state_->lastRevision = revision;
    state_->skeletonRevision = revision;
    return true;
  }

  bool StepLanded(const StepLanding& landing) override {
    run_.counters.revisionsMigrated += static_cast<int32_t>(plan_[landing.step].versions.size());
    if (landing.committed) ++run_.counters.changesetsCommitted;
    LandedStep record;
    record.step = landing.step;
    record.committed = landing.committed;
    record.revision = landing.revision;
    record.date = landing.date;
    record.failed = landing.failed;
    if (journal_ != nullptr &&
        !JournalLanded(run_, journal_, record, landing.added, landing.nextStamp, landing.outcome)) {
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
  const std::vector<PlanStep>& plan_;
  Journal* journal_;
  LandedState* state_;
};

}  // namespace

Outcome MigrateFiles(Run& run, Journal* journal, const ReplayStart* start) {
  VersionSource source(run);
  WorkingCopy target(run);
  target.source = &source;
  if (start != nullptr) {
    if (start->nextStamp != 0) target.nextStamp = start->nextStamp;
    target.versioned.insert(start->versioned.begin(), start->versioned.end());
  }
  Outcome outcome = Outcome::kDone;
  run.progress.Begin("files", static_cast<int64_t>(run.projectFiles.size()));
  if (start != nullptr) run.progress.done = static_cast<int64_t>(start->first);
  size_t index = 0;
  for (const std::string& projectPath : run.projectFiles) {
    const size_t at = index++;
    if (start != nullptr && at < start->first) continue;
    const bool resumed = start != nullptr && at == start->first;
    run.progress.current = projectPath;
    FileHistory history;
    if (resumed && start->counted) {
      history = start->history;
    } else {
      ++run.counters.filesMigrated;
      Print(run.platform, "Handling %s\n", projectPath.c_str());
      outcome = Worse(outcome, ReadFileHistory(run, projectPath, &history));
    }
    for (const PlanStep& step : PlanFileVersions(projectPath, history)) {
      const PlannedVersion& version = step.versions.front();
      // Versions up to the last that landed before the interruption are in.
      if (resumed && version.number <= start->lastVersion) continue;
      ++run.counters.revisionsMigrated;
      StepResult result = WriteStep(target, step);
      outcome = Worse(outcome, result.outcome);
      if (outcome == Outcome::kFailed) return outcome;
      if (journal != nullptr) {
        LandedStep landed;
        landed.file = projectPath;
        landed.version = version.number;
        landed.committed = result.committed;
        landed.message = StepMessage(step, run.settings.vssProject);
        if (!JournalLanded(run, journal, landed, result.added, target.nextStamp, outcome)) {
          return Outcome::kFailed;
        }
      }
    }
    // Only the local copy goes; the file stays versioned in Subversion.
    run.platform.RemoveFile(run.settings.migrateDir +
                            projectPath.substr(projectPath.empty() ? 0 : 1));
    ++run.progress.done;
  }
  return outcome;
}

Outcome ReplayTimeOrder(Run& run, const std::vector<PlanStep>& plan, int64_t importDate,
                        const JournalState& earlier, Journal* journal, Target& target,
                        ReplayReach* reach, bool prepared) {
  const bool resuming = earlier.planned;
  if (!prepared && !target.Prepare(resuming)) return Outcome::kFailed;
  reach->writing = true;
  LandedState state(run.isLead);
  state.lastDate = importDate;
  JournalSink sink(run, plan, journal, &state);
  Outcome outcome = Outcome::kDone;
  if (resuming) {
    outcome = Reconcile(run, target, plan, earlier, sink, &state);
    if (outcome == Outcome::kFailed) return outcome;
  }
  const size_t first = state.next;
  reach->first = first;
  if (!target.Start(state, resuming, sink)) return Outcome::kFailed;
  reach->replayed = true;

  // With FETCHJOBS above 1 the gets run ahead, also while a batch loads;
  // when the replay ends, those still running are waited for.
  VersionSource source(run, VersionsFrom(plan, first));
  int64_t versions = 0, landed = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    versions += static_cast<int64_t>(plan[i].versions.size());
    if (i < first) landed += static_cast<int64_t>(plan[i].versions.size());
  }
  run.progress.Begin("versions", versions);
  run.progress.done = landed;
  for (size_t i = first; i < plan.size(); ++i) {
    const PlanStep& step = plan[i];
    // A step of the tree's events alone names its first event.
    run.progress.current = step.versions.empty()
                               ? step.events.empty() ? std::string() : step.events.front()
                               : step.versions.front().projectPath;
    if (step.versions.size() > 1) {
      run.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run.platform, "Changeset %d of %d\n", static_cast<int>(i + 1),
          static_cast<int>(plan.size()));
    outcome = Worse(outcome, target.WriteStep(i, step, source));
    if (outcome == Outcome::kFailed) return outcome;
    run.progress.done += static_cast<int64_t>(step.versions.size());
  }
  return target.Flush() ? outcome : Outcome::kFailed;
}

}  // namespace tessark
