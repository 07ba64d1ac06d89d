#include "run/resume.h"

#include <cstdlib>

#include "base/command_line.h"
#include "base/dates.h"
#include "plan/planning.h"
#include "services/command_runner.h"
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

// The stamps the interrupted step may have given lie beyond the journaled
// one: each of its versions took one.
int64_t NextStamp(const JournalState& earlier, size_t interruptedVersions) {
  return (earlier.nextStamp != 0 ? earlier.nextStamp : kFirstStamp) +
         2 * static_cast<int64_t>(interruptedVersions);
}

}  // namespace

void NoteForeignRevision(Run& run, int32_t revision) {
  Print(run.platform,
        "The repository holds revision %d, which the interrupted run did not make; nothing was "
        "written\n",
        revision);
}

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
    for (const std::string& folder : step.folders) {
      known = known ||
              (change.action == 'A' && EndsWith(change.path, RepositoryTail(settings, folder)));
    }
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
  return outcome;
}

}  // namespace tessark
