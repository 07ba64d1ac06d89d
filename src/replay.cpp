/*
 * Writes planned steps through a single WorkingCopy and folds each result into one outcome with
 * Worse, so a later success does not hide an earlier problem. MigrateFiles reads and plans one
 * file at a time just before writing it, while ReplayPlan receives the whole plan at once. Both
 * keep the counters and progress in Run current as they go, and both return as soon as the outcome
 * is kFailed.
 */
#include "replay.h"

#include <string>

#include "command_runner.h"
#include "planning.h"
#include "working_copy.h"

namespace tessark {

Outcome MigrateFiles(Run& run) {
  WorkingCopy target(run);
  Outcome outcome = Outcome::kDone;
  run.progress.Begin("files", static_cast<int64_t>(run.projectFiles.size()));
  for (const std::string& projectPath : run.projectFiles) {
    ++run.counters.filesMigrated;
    run.progress.current = projectPath;
    Print(run.platform, "Handling %s\n", projectPath.c_str());
    FileHistory history;
    outcome = Worse(outcome, ReadFileHistory(run, projectPath, &history));
    for (const PlanStep& step : PlanFileVersions(projectPath, history)) {
      ++run.counters.revisionsMigrated;
      outcome = Worse(outcome, WriteStep(target, step).outcome);
      // Returning here leaves the local file in place and the file out of progress.done.
      if (outcome == Outcome::kFailed) return outcome;
    }
    // Only the local copy goes; the file stays versioned in Subversion.
    run.platform.RemoveFile(run.settings.migrateDir +
                            projectPath.substr(projectPath.empty() ? 0 : 1));
    ++run.progress.done;
  }
  return outcome;
}

Outcome ReplayPlan(Run& run, const std::vector<PlanStep>& plan,
                   const RevisionProperties& properties, int64_t importDate) {
  Print(run.platform, "##### Committing changesets\n");
  WorkingCopy target(run);
  target.properties = &properties;
  target.lastDate = importDate;
  Outcome outcome = Outcome::kDone;
  int64_t versions = 0;
  for (const PlanStep& step : plan) versions += static_cast<int64_t>(step.versions.size());
  run.progress.Begin("versions", versions);
  int number = 0;
  for (const PlanStep& step : plan) {
    run.progress.current = step.versions.front().projectPath;
    // A step of three versions shows its first path followed by "and 2 more".
    if (step.versions.size() > 1) {
      run.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run.platform, "Changeset %d of %d\n", ++number, static_cast<int>(plan.size()));
    run.counters.revisionsMigrated += static_cast<int32_t>(step.versions.size());
    StepResult result = WriteStep(target, step);
    if (result.committed) ++run.counters.changesetsCommitted;
    outcome = Worse(outcome, result.outcome);
    if (outcome == Outcome::kFailed) return outcome;
    // Progress counts versions, as the total above does, so a step of three moves it by 3.
    run.progress.done += static_cast<int64_t>(step.versions.size());
  }
  return outcome;
}

}  // namespace tessark
