#include "run/resume.h"

#include <algorithm>
#include <cstdlib>

#include "base/command_line.h"
#include "base/dates.h"
#include "services/command_runner.h"
#include "sourcesafe/history_reports.h"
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

namespace {

// TAGS as a path below SVNURL, such as /Product/tags, then `path` below it.
std::string TagsTail(const Settings& s, const std::string& path) {
  Settings tags;
  tags.svnProject = s.tags;
  return ProjectFolder(tags) + (path.empty() ? "" : "/" + path);
}

// The step with only the versions `keep` marks (and their landings).
PlanStep Carrying(const PlanStep& step, const std::vector<bool>& keep) {
  PlanStep carried = step;
  carried.versions.clear();
  carried.landings.clear();
  for (size_t i = 0; i < step.versions.size(); ++i) {
    if (!keep[i]) continue;
    carried.versions.push_back(step.versions[i]);
    if (!step.landings.empty()) carried.landings.push_back(step.landings[i]);
  }
  return carried;
}

// The lines version `i` of `step` gives a message of several lines: one
// per landing path, as StepMessage writes them.
std::vector<std::string> VersionLines(const PlanStep& step, size_t i,
                                      const std::string& vssProject) {
  const FileVersion& v = step.versions[i];
  const std::string number = " (vss " + std::to_string(v.number) + ")";
  if (step.landings.empty()) return {RelativePath(v.projectPath, vssProject) + number};
  std::vector<std::string> lines;
  for (const Landing& landing : step.landings[i]) {
    lines.push_back(RelativePath(landing.path, vssProject) + number);
  }
  return lines;
}

// A changed path as `svn log -v` shows it, without the source a copy names
// after it (" (from /P/old.c:4)", its word in the client's language).
std::string ChangedPath(const std::string& shown) {
  const size_t open = shown.rfind(" (");
  const size_t word = open == std::string::npos ? open : shown.find(' ', open + 2);
  const size_t colon = shown.rfind(':');
  if (word == std::string::npos || shown.compare(word, 2, " /") != 0 || colon < word ||
      shown.back() != ')' || colon + 2 >= shown.size() ||
      shown.find_first_not_of("0123456789", colon + 1) != shown.size() - 1) {
    return shown;
  }
  return shown.substr(0, open);
}

// Every path `log` changes is one `carried` touches: a folder it makes, a
// path of its operations (added, deleted or replaced), a path its versions
// land at. `added` receives the files it added.
bool ChangesFit(const Settings& s, const PlanStep& carried, const RevisionLog& log,
                std::vector<std::string>* added) {
  added->clear();
  for (const RevisionLog::Change& shown : log.changes) {
    const RevisionLog::Change change{shown.action, ChangedPath(shown.path)};
    bool known = false;
    for (const std::string& folder : carried.folders) {
      known = known || (change.action == 'A' && EndsWith(change.path, RepositoryTail(s, folder)));
    }
    for (const TreeOperation& o : carried.operations) {
      const std::string tail = o.inTags ? TagsTail(s, o.path) : RepositoryTail(s, o.path);
      const bool fits = o.kind == TreeOperationKind::kDelete
                            ? change.action == 'D' || change.action == 'R'
                            : change.action == 'A' || change.action == 'R';
      known = known || (fits && EndsWith(change.path, tail));
    }
    for (size_t i = 0; i < carried.versions.size(); ++i) {
      const FileVersion& v = carried.versions[i];
      const std::vector<Landing> own = {{v.projectPath, false}};
      for (const Landing& landing : carried.landings.empty() ? own : carried.landings[i]) {
        if (!EndsWith(change.path, RepositoryTail(s, landing.path))) continue;
        known = true;
        // A file copied and changed in one revision is added by its copy.
        const bool adds = carried.landings.empty() || landing.adds;
        if (change.action == 'A' && adds &&
            std::find(added->begin(), added->end(), v.projectPath) == added->end()) {
          added->push_back(v.projectPath);
        }
      }
    }
    if (!known) {
      added->clear();
      return false;
    }
  }
  return true;
}

}  // namespace

bool MatchStep(const Settings& settings, const PlanStep& step, const RevisionLog& log,
               std::vector<FileVersion>* carried, std::vector<std::string>* added) {
  carried->clear();
  added->clear();
  if (log.changes.empty()) return false;
  // A step of versions alone always carries one; the tree's steps land
  // even when every get failed.
  const bool landsAlone = !step.events.empty() || !step.operations.empty() || !step.folders.empty();
  if (step.versions.empty() && !landsAlone) return false;
  const std::string& project = settings.vssProject;
  // The versions the message may name: all of them, or those whose get
  // did not fail.
  std::vector<std::vector<bool>> candidates = {std::vector<bool>(step.versions.size(), true)};
  const std::string lead = step.comment + "\n\n";
  if (log.message.compare(0, lead.size(), lead) == 0) {
    std::vector<std::string> lines;
    for (size_t at = lead.size(), end; at <= log.message.size(); at = end + 1) {
      end = log.message.find('\n', at);
      if (end == std::string::npos) end = log.message.size();
      lines.push_back(log.message.substr(at, end - at));
    }
    // After the events, each version's lines in order, or none of them.
    std::vector<bool> keep(step.versions.size(), false);
    size_t next = std::min(step.events.size(), lines.size());
    for (size_t i = 0; i < step.versions.size(); ++i) {
      const std::vector<std::string> own = VersionLines(step, i, project);
      if (next + own.size() <= lines.size() &&
          std::equal(own.begin(), own.end(), lines.begin() + static_cast<ptrdiff_t>(next))) {
        keep[i] = true;
        next += own.size();
      }
    }
    candidates.push_back(keep);
  } else {
    // One line left: a single version's, or an event's alone.
    for (size_t i = 0; i < step.versions.size(); ++i) {
      std::vector<bool> keep(step.versions.size(), false);
      keep[i] = true;
      candidates.push_back(keep);
    }
    if (landsAlone) candidates.emplace_back(step.versions.size(), false);
  }
  for (const std::vector<bool>& keep : candidates) {
    const PlanStep candidate = Carrying(step, keep);
    if (candidate.versions.empty() && !landsAlone) continue;
    if (log.message != StepMessage(candidate, project) ||
        !ChangesFit(settings, candidate, log, added)) {
      continue;
    }
    *carried = candidate.versions;
    return true;
  }
  return false;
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
    std::vector<FileVersion> carried;
    std::vector<std::string> added;
    if (!logged || next >= steps.size() || !MatchStep(s, steps[next], log, &carried, &added)) {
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
