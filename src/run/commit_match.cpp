#include "run/commit_match.h"

#include <algorithm>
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

// The paths are compared with svn's own output byte by byte.
bool NoLeadBytes(unsigned char) {
  return false;
}

// SVNPROJ as a path below SVNURL, such as /Product.
std::string ProjectFolder(const Settings& s) {
  return "/" + BelowSvnUrl(s.svnProject, NoLeadBytes);
}

// How a file's path ends in the repository: SVNPROJ's folder, then its path
// relative to VSSPROJ. The part before it is where SVNURL lies in the
// repository.
std::string RepositoryTail(const Settings& s, const std::string& projectPath) {
  return ProjectFolder(s) + "/" + RelativePath(projectPath, s.vssProject);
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
  return "/" + BelowSvnUrl(s.tags, NoLeadBytes) + (path.empty() ? "" : "/" + path);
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

bool IsCommitOfFile(const Settings& settings, const std::string& message, const std::string& file,
                    const RevisionLog& log) {
  if (log.message != message || log.changes.empty()) return false;
  for (const RevisionLog::Change& change : log.changes) {
    if (!EndsWith(change.path, RepositoryTail(settings, file))) return false;
  }
  return true;
}

}  // namespace tessark
