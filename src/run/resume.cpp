#include "run/resume.h"

#include <cstdlib>

#include "base/command_line.h"
#include "base/dates.h"
#include "plan/planning.h"
#include "services/command_runner.h"
#include "subversion/skeleton.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// SVNPROJ as a path below SVNURL, such as /Product.
std::string ProjectFolder(const Settings& s) {
  std::string folder = "/" + s.svnProject.substr(std::min<size_t>(2, s.svnProject.size()));
  for (char& c : folder) {
    if (c == '\\') c = '/';
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// How a file's path ends in the repository: SVNPROJ's folder, then its path
// relative to VSSPROJ. The part before it is where SVNURL lies in the
// repository.
std::string RepositoryTail(const Settings& s, const std::string& projectPath) {
  return ProjectFolder(s) + "/" + RelativePath(projectPath, s.vssProject);
}

bool ReadYoungest(Run& run, int32_t* revision) {
  return YoungestRevision(run, run.settings.svnUrl, revision);
}

// The log of `revision` below SVNURL, where every revision of the run
// lies; false when there is none.
bool ReadLog(Run& run, int32_t revision, RevisionLog* log) {
  return ReadRevisionLog(run, run.settings.svnUrl, revision, log);
}

// A line of `svn update` that marks a conflict: four status columns, one of
// them C, then a blank.
bool ReportsConflict(const std::string& output) {
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.size() < 6 || line[4] != ' ') continue;
    bool status = true, conflict = false;
    for (int i = 0; i < 4; ++i) {
      status = status && std::string(" ADUCGERB").find(line[i]) != std::string::npos;
      conflict = conflict || line[i] == 'C';
    }
    if (status && conflict) return true;
  }
  return false;
}

// Cleans, reverts and updates the working copy; false when it is not there,
// or any of these fails or reports a conflict. A reverted addition stays on
// disk, where the update would find it in the way of the file that the
// interrupted commit added, so the unversioned files go once more after the
// revert.
bool RestoreWorkingCopy(Run& run) {
  const Settings& s = run.settings;
  const std::string root = LocalProjectRoot(run);
  if (!run.platform.PathExists(run.platform.JoinPath(root, ".svn"))) return false;
  const Command cleanup = SvnCommand(s, {"cleanup", "--remove-unversioned", Quoted(root)});
  std::string output;
  return RunCommand(run, cleanup) &&
         RunCommand(run, SvnCommand(s, {"revert", "--recursive", "--quiet", Quoted(root)})) &&
         RunCommand(run, cleanup) &&
         RunForOutput(run, SvnServerCommand(s, {"update"}, root), &output) &&
         !ReportsConflict(output);
}

bool BringBackWorkingCopy(Run& run) {
  Print(run.platform, "##### Restoring the working copy\n");
  return RestoreWorkingCopy(run) || CheckOutProject(run);
}

void NoteForeignRevision(Run& run, int32_t youngest) {
  Print(run.platform,
        "The repository holds revision %d, which the interrupted run did not make; nothing was "
        "written\n",
        youngest);
}

// The stamps the interrupted step may have given lie beyond the journaled
// one: each of its versions took one.
int64_t NextStamp(const JournalState& earlier, size_t interruptedVersions) {
  return (earlier.nextStamp != 0 ? earlier.nextStamp : kFirstStamp) +
         2 * static_cast<int64_t>(interruptedVersions);
}

}  // namespace

std::vector<PlannedVersion> MatchStep(const Settings& settings, const PlanStep& step,
                                      const RevisionLog& log, std::vector<std::string>* added) {
  added->clear();
  if (log.changes.empty() || step.versions.empty()) return {};
  // The versions the message names: all of them, or those whose get did
  // not fail.
  PlanStep carried = step;
  if (log.message != StepMessage(step, settings.vssProject)) {
    carried.versions.clear();
    const std::string lead = step.comment + "\n\n";
    if (log.message.compare(0, lead.size(), lead) == 0) {
      size_t next = 0;
      for (size_t at = lead.size(); at <= log.message.size();) {
        size_t end = log.message.find('\n', at);
        if (end == std::string::npos) end = log.message.size();
        const std::string line = log.message.substr(at, end - at);
        at = end + 1;
        while (next < step.versions.size()) {
          const PlannedVersion& v = step.versions[next++];
          if (line == RelativePath(v.projectPath, settings.vssProject) + " (vss " +
                          std::to_string(v.number) + ")") {
            carried.versions.push_back(v);
            break;
          }
        }
      }
    } else {
      // One version left: the message of a single version, and its path.
      for (const PlannedVersion& v : step.versions) {
        if (log.message != step.comment + " (vss " + std::to_string(v.number) + ")") continue;
        for (const RevisionLog::Change& change : log.changes) {
          if (EndsWith(change.path, RepositoryTail(settings, v.projectPath))) {
            carried.versions = {v};
          }
        }
      }
    }
    if (carried.versions.empty() || log.message != StepMessage(carried, settings.vssProject)) {
      return {};
    }
  }
  for (const RevisionLog::Change& change : log.changes) {
    bool known = false;
    for (const PlannedVersion& v : carried.versions) {
      if (!EndsWith(change.path, RepositoryTail(settings, v.projectPath))) continue;
      known = true;
      if (change.action == 'A') added->push_back(v.projectPath);
    }
    if (!known) {
      added->clear();
      return {};
    }
  }
  return carried.versions;
}

bool IsSkeletonImport(const Settings& settings, const RevisionLog& log) {
  if (log.message != "Initial import" || log.changes.empty()) return false;
  bool project = false;
  for (const RevisionLog::Change& change : log.changes) {
    if (change.action != 'A') return false;
    project = project || EndsWith(change.path, ProjectFolder(settings));
  }
  return project;
}

Outcome ResumeTimeOrder(Run& run, Journal* journal, const JournalState& earlier,
                        const std::vector<PlanStep>& plan, const RevisionProperties& properties,
                        Resumption* resumption) {
  const Settings& s = run.settings;
  run.platform.ChangeDirectory(s.workDir);
  int32_t youngest = 0;
  if (!ReadYoungest(run, &youngest)) {
    Print(run.platform, "Cannot read the youngest revision of %s; nothing was written\n",
          s.svnUrl.c_str());
    return Outcome::kFailed;
  }
  ReplayStart& start = resumption->start;
  start.lastDate = earlier.firstTime;
  start.versioned.assign(earlier.added.begin(), earlier.added.end());
  RevisionLog log;
  int32_t last = earlier.importRevision;  // the last revision the run made
  const PlanStep* lastStep = nullptr;
  if (!earlier.imported) {
    // Nothing but the import can have landed; without it, it is done again.
    if (!ReadLog(run, youngest, &log) || !IsSkeletonImport(s, log)) return Outcome::kDone;
    last = youngest;
    NoteEarlierRevisions(run, last);
    if (!SignImport(run, properties, last, earlier.firstTime) ||
        !JournalImport(run, journal, last)) {
      return Outcome::kFailed;
    }
  } else {
    for (const LandedStep& landed : earlier.landed) {
      if (!landed.committed) continue;
      last = landed.revision;
      start.lastDate = landed.date;
      lastStep = &plan[landed.step];
    }
    start.first = earlier.landed.empty() ? 0 : earlier.landed.back().step + 1;
  }
  const size_t interrupted = start.first < plan.size() ? plan[start.first].versions.size() : 0;
  start.nextStamp = NextStamp(earlier, interrupted);

  if (earlier.imported && youngest != last) {
    // The commit of the next step may have landed before it was journaled.
    std::vector<std::string> added;
    std::vector<PlannedVersion> carried;
    if (youngest == last + 1 && start.first < plan.size() && ReadLog(run, youngest, &log)) {
      carried = MatchStep(s, plan[start.first], log, &added);
    }
    if (carried.empty()) {
      if (youngest > last) {
        NoteForeignRevision(run, youngest);
      } else {
        Print(run.platform,
              "The repository's youngest revision is %d, but the interrupted run had made revision "
              "%d; nothing was written\n",
              youngest, last);
      }
      return Outcome::kFailed;
    }
    const PlanStep& step = plan[start.first];
    run.counters.revisionsMigrated += static_cast<int32_t>(step.versions.size());
    ++run.counters.changesetsCommitted;
    start.lastDate = step.date > start.lastDate ? step.date : start.lastDate + 1;
    LandedStep landed;
    landed.step = start.first;
    landed.committed = true;
    landed.revision = youngest;
    landed.date = start.lastDate;
    // Versions left out of the commit were versions whose get failed.
    const Outcome outcome =
        carried.size() < step.versions.size() ? Outcome::kIncomplete : Outcome::kDone;
    if (!JournalLanded(run, journal, landed, added, start.nextStamp, outcome)) {
      return Outcome::kFailed;
    }
    Print(run.platform, "Revision %d is changeset %d, which landed as the run stopped\n", youngest,
          static_cast<int>(start.first + 1));
    start.versioned.insert(start.versioned.end(), added.begin(), added.end());
    last = youngest;
    lastStep = &step;
    ++start.first;
  }

  resumption->imported = true;
  if (!BringBackWorkingCopy(run)) return Outcome::kFailed;
  // The run may have stopped between the commit and its properties.
  if (lastStep == nullptr) {
    if (earlier.imported && !SignImport(run, properties, last, earlier.firstTime)) {
      return Outcome::kFailed;
    }
  } else if (!SetRevisionAuthor(run, properties, last, lastStep->author) ||
             !SetRevisionProperty(run, properties, last, "svn:date", SvnDate(start.lastDate))) {
    return Outcome::kFailed;
  }
  return Outcome::kDone;
}

Outcome ResumeFileOrder(Run& run, Journal* journal, const JournalState& earlier,
                        Resumption* resumption) {
  const Settings& s = run.settings;
  run.platform.ChangeDirectory(s.workDir);
  int32_t youngest = 0;
  const bool known = ReadYoungest(run, &youngest);
  RevisionLog log;
  const bool logged = known && ReadLog(run, youngest, &log);
  if (!earlier.imported) {
    // Nothing but the import can have landed; without it, it is done again.
    if (!logged || !IsSkeletonImport(s, log)) return Outcome::kDone;
    if (!JournalImport(run, journal, youngest)) return Outcome::kFailed;
  } else if (!known) {
    Print(run.platform, "Cannot read the youngest revision of %s; nothing was written\n",
          s.svnUrl.c_str());
    return Outcome::kFailed;
  }

  // The file in progress is the one of the last step that landed; its
  // history is read again.
  ReplayStart& start = resumption->start;
  const LandedStep* lastLanded = earlier.landed.empty() ? nullptr : &earlier.landed.back();
  const LandedStep* lastCommitted = nullptr;
  for (const LandedStep& landed : earlier.landed) {
    if (landed.committed) lastCommitted = &landed;
  }
  const std::vector<std::string> files(run.projectFiles.begin(), run.projectFiles.end());
  while (lastLanded != nullptr && start.first < files.size() &&
         files[start.first] != lastLanded->file) {
    ++start.first;
  }
  if (lastLanded != nullptr) start.lastVersion = lastLanded->version;
  Outcome outcome = Outcome::kDone;
  // Takes up the file at start.first: counted (unless a step of it landed
  // already) and its history read.
  auto takeUp = [&](bool counted) {
    if (!counted) ++run.counters.filesMigrated;
    Print(run.platform, "Handling %s\n", files[start.first].c_str());
    outcome = Worse(outcome, ReadFileHistory(run, files[start.first], &start.history));
    start.counted = true;
  };
  if (start.first < files.size()) takeUp(lastLanded != nullptr);
  start.nextStamp = NextStamp(earlier, 1);

  const bool atLast =
      lastCommitted == nullptr
          ? IsSkeletonImport(s, log)
          : logged && log.message == lastCommitted->message && !log.changes.empty() && [&] {
              for (const RevisionLog::Change& change : log.changes) {
                if (!EndsWith(change.path, RepositoryTail(s, lastCommitted->file))) return false;
              }
              return true;
            }();
  if (!atLast) {
    // The commit of the next version, in this file or the next that has
    // one, may have landed before it was journaled.
    std::vector<PlanStep> steps;
    size_t next = 0;
    while (start.first < files.size()) {
      steps = PlanFileVersions(files[start.first], start.history);
      while (next < steps.size() && steps[next].versions[0].number <= start.lastVersion) ++next;
      if (next < steps.size() || start.first + 1 == files.size()) break;
      ++start.first;
      start.lastVersion = 0;
      next = 0;
      takeUp(false);
    }
    std::vector<std::string> added;
    if (!logged || next >= steps.size() || MatchStep(s, steps[next], log, &added).empty()) {
      NoteForeignRevision(run, youngest);
      return Outcome::kFailed;
    }
    ++run.counters.revisionsMigrated;
    LandedStep landed;
    landed.file = files[start.first];
    landed.version = steps[next].versions[0].number;
    landed.committed = true;
    landed.revision = youngest;
    landed.message = StepMessage(steps[next], s.vssProject);
    if (!JournalLanded(run, journal, landed, added, start.nextStamp, outcome)) {
      return Outcome::kFailed;
    }
    Print(run.platform, "Revision %d is version %d of %s, which landed as the run stopped\n",
          youngest, landed.version, landed.file.c_str());
    if (!added.empty()) start.versioned.push_back(landed.file);
    start.lastVersion = landed.version;
  }
  if (start.first < files.size() && earlier.added.count(files[start.first]) != 0) {
    start.versioned.push_back(files[start.first]);
  }

  resumption->imported = true;
  if (!BringBackWorkingCopy(run)) return Outcome::kFailed;
  return outcome;
}

}  // namespace tessark
