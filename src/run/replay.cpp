#include "run/replay.h"

#include <string>

#include "plan/planning.h"
#include "services/command_runner.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

void StartTarget(WorkingCopy& target, const ReplayStart& start) {
  if (start.nextStamp != 0) target.nextStamp = start.nextStamp;
  target.versioned.insert(start.versioned.begin(), start.versioned.end());
}

// The files of `step` that it scheduled for addition.
std::vector<std::string> AddedBy(const WorkingCopy& target, const PlanStep& step,
                                 const std::vector<bool>& wasVersioned) {
  std::vector<std::string> added;
  for (size_t i = 0; i < step.versions.size(); ++i) {
    const std::string& path = step.versions[i].projectPath;
    if (!wasVersioned[i] && target.versioned.count(path) != 0) added.push_back(path);
  }
  return added;
}

std::vector<bool> Versioned(const WorkingCopy& target, const PlanStep& step) {
  std::vector<bool> versioned;
  for (const PlannedVersion& version : step.versions) {
    versioned.push_back(target.versioned.count(version.projectPath) != 0);
  }
  return versioned;
}

}  // namespace

Outcome MigrateFiles(Run& run, Journal* journal, const ReplayStart* start) {
  VersionSource source(run);
  WorkingCopy target(run, source);
  if (start != nullptr) StartTarget(target, *start);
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
      const std::vector<bool> wasVersioned = Versioned(target, step);
      StepResult result = WriteStep(target, step);
      outcome = Worse(outcome, result.outcome);
      if (outcome == Outcome::kFailed) return outcome;
      if (journal != nullptr) {
        LandedStep landed;
        landed.file = projectPath;
        landed.version = version.number;
        landed.committed = result.committed;
        landed.message = StepMessage(step, run.settings.vssProject);
        if (!JournalLanded(run, journal, landed, AddedBy(target, step, wasVersioned),
                           target.nextStamp, outcome)) {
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

Outcome ReplayPlan(Run& run, const std::vector<PlanStep>& plan,
                   const RevisionProperties& properties, const ReplayStart& start,
                   Journal* journal) {
  Print(run.platform, "##### Committing changesets\n");
  // With FETCHJOBS above 1 the gets run ahead; when the replay ends, those
  // still running are waited for.
  VersionSource source(run, plan, start.first);
  WorkingCopy target(run, source);
  target.properties = &properties;
  target.lastDate = start.lastDate;
  StartTarget(target, start);
  Outcome outcome = Outcome::kDone;
  int64_t versions = 0, landed = 0;
  for (size_t i = 0; i < plan.size(); ++i) {
    versions += static_cast<int64_t>(plan[i].versions.size());
    if (i < start.first) landed += static_cast<int64_t>(plan[i].versions.size());
  }
  run.progress.Begin("versions", versions);
  run.progress.done = landed;
  for (size_t i = start.first; i < plan.size(); ++i) {
    const PlanStep& step = plan[i];
    run.progress.current = step.versions.front().projectPath;
    if (step.versions.size() > 1) {
      run.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run.platform, "Changeset %d of %d\n", static_cast<int>(i + 1),
          static_cast<int>(plan.size()));
    const std::vector<bool> wasVersioned = Versioned(target, step);
    StepResult result = WriteStep(target, step);
    outcome = Worse(outcome, result.outcome);
    // The summary counts what landed: a step whose commit failed did not.
    if (outcome == Outcome::kFailed) return outcome;
    run.counters.revisionsMigrated += static_cast<int32_t>(step.versions.size());
    if (result.committed) ++run.counters.changesetsCommitted;
    run.progress.done += static_cast<int64_t>(step.versions.size());
    LandedStep record;
    record.step = i;
    record.committed = result.committed;
    record.revision = result.revision;
    record.date = target.lastDate;
    if (journal != nullptr &&
        !JournalLanded(run, journal, record, AddedBy(target, step, wasVersioned), target.nextStamp,
                       outcome)) {
      return Outcome::kFailed;
    }
  }
  return outcome;
}

}  // namespace tessark
