/*
 * Turns file versions into ordered commit steps and words their messages. One way gives each
 * version of a single file its own step; the other sorts the versions of many files by time and
 * sweeps over them once, gathering those of one user and comment into changesets under a sliding
 * window. Steps keep full project paths, which become relative when a message is written.
 */
#include "plan/plan.h"

#include <algorithm>
#include <map>

#include "base/multibyte.h"
#include "base/report_text.h"

namespace tessark {

namespace {

// Folds ASCII letters alone, byte by byte, so names that differ in the case of other letters stay
// different. It serves project paths as well as users.
bool SameUser(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string RelativePath(const std::string& projectPath, std::string vssProject) {
  while (!vssProject.empty() && vssProject.back() == '/') vssProject.pop_back();
  // The "/" must follow the project directly: for "$/Product", the path "$/Product/a.c" gives
  // "a.c", while "$/Product2/a.c" is outside and gives "Product2/a.c".
  if (projectPath.size() > vssProject.size() && projectPath[vssProject.size()] == '/' &&
      SameUser(projectPath.substr(0, vssProject.size()), vssProject)) {
    return projectPath.substr(vssProject.size() + 1);
  }
  return projectPath.substr(std::min<size_t>(2, projectPath.size()));
}

std::vector<FileVersion> VersionsFrom(const std::vector<PlanStep>& plan, size_t first) {
  std::vector<FileVersion> versions;
  for (size_t i = first; i < plan.size(); ++i) {
    versions.insert(versions.end(), plan[i].versions.begin(), plan[i].versions.end());
  }
  return versions;
}

std::vector<PlanStep> PlanFileVersions(const std::string& projectPath, const FileHistory& history) {
  std::vector<PlanStep> steps;
  steps.reserve(history.versions.size());
  for (const HistoryVersion& version : history.versions) {
    PlanStep step;
    step.versions.push_back({projectPath, version.number});
    step.comment = version.comment;
    steps.push_back(std::move(step));
  }
  return steps;
}

std::vector<PlanStep> PlanChangesets(std::vector<DatedVersion> versions, int64_t window,
                                     LeadByteTest isLead, const std::vector<int64_t>& breaks) {
  const MultibyteLess pathLess{isLead};
  // The sweep below passes versions and breaks once, so both must ascend. Within one moment the
  // versions after a break sort last, which puts the break between the two groups.
  std::sort(versions.begin(), versions.end(), [&](const DatedVersion& a, const DatedVersion& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.afterBreak != b.afterBreak) return b.afterBreak;
    if (a.projectPath != b.projectPath) return pathLess(a.projectPath, b.projectPath);
    return a.number < b.number;
  });

  struct Changeset {
    const DatedVersion* first;  ///< gives the user and the comment
    std::vector<const DatedVersion*> members;
    int64_t last;
  };
  std::vector<Changeset> changesets;
  // Indices, since growing `changesets` may move its elements. They ascend, so a walk from the
  // back meets the newest first.
  std::vector<size_t> open;  // changesets whose last version may still be within the window
  std::map<std::string, size_t, MultibyteLess> lastOfFile{pathLess};
  size_t nextBreak = 0;
  for (const DatedVersion& version : versions) {
    // No changeset spans a break: those before it are closed.
    for (; nextBreak < breaks.size() && (breaks[nextBreak] < version.time ||
                                         (breaks[nextBreak] == version.time && version.afterBreak));
         ++nextBreak) {
      open.clear();
    }
    // Times only grow, so a changeset that fell out of the window stays out.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [&](size_t i) { return changesets[i].last < version.time - window; }),
               open.end());
    auto fileAt = lastOfFile.find(version.projectPath);
    size_t chosen = changesets.size();
    // Say changeset 0 with the comment "fix" holds a.c 1, and changeset 1 holds a.c 2. Then a.c 3
    // with "fix" can join neither 0, which would put it before version 2, nor 1, and it opens
    // changeset 2.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      // No changeset at or before the file's last one can take it.
      if (fileAt != lastOfFile.end() && *it <= fileAt->second) break;
      const Changeset& candidate = changesets[*it];
      if (SameUser(candidate.first->user, version.user) &&
          candidate.first->comment == version.comment) {
        chosen = *it;
        break;
      }
    }
    if (chosen == changesets.size()) {
      changesets.push_back({&version, {}, version.time});
      open.push_back(chosen);
    }
    changesets[chosen].members.push_back(&version);
    // The window slides with each member: with a window of 60, versions at 0, 50 and 100 can form
    // one changeset, dated 100.
    changesets[chosen].last = version.time;
    lastOfFile[version.projectPath] = chosen;
  }

  std::vector<PlanStep> steps;
  steps.reserve(changesets.size());
  for (Changeset& changeset : changesets) {
    // A file occurs at most once in a changeset, so the path alone settles the order.
    std::sort(changeset.members.begin(), changeset.members.end(),
              [&](const DatedVersion* a, const DatedVersion* b) {
                return pathLess(a->projectPath, b->projectPath);
              });
    PlanStep step;
    for (const DatedVersion* member : changeset.members) {
      step.versions.push_back({member->projectPath, member->number});
    }
    step.comment = changeset.first->comment;
    step.user = changeset.first->user;
    step.date = changeset.last;
    steps.push_back(std::move(step));
  }
  return steps;
}

std::string StepMessage(const PlanStep& step, const std::string& vssProject) {
  std::vector<std::string> lines = step.events;
  const size_t eventCount = lines.size();
  for (size_t i = 0; i < step.versions.size(); ++i) {
    const FileVersion& version = step.versions[i];
    const std::string number = " (vss " + std::to_string(version.number) + ")";
    if (step.landings.empty()) {
      lines.push_back(RelativePath(version.projectPath, vssProject) + number);
      continue;
    }
    // Once `landings` is not empty it must have an entry for each version, as both are read with
    // the same index.
    for (const Landing& landing : step.landings[i]) {
      lines.push_back(RelativePath(landing.path, vssProject) + number);
    }
  }
  if (lines.size() == 1) {
    if (eventCount == 1) return step.comment + " " + lines.front();
    return step.comment + " (vss " + std::to_string(step.versions.front().number) + ")";
  }
  // Events without a comment begin the message.
  std::string message = eventCount > 0 && step.comment.empty() ? "" : step.comment + "\n";
  // The comment already ends in a line break, so the first line's own break leaves a blank line:
  // "Fix" with two files gives "Fix", an empty line, "a.c (vss 3)" and "b.c (vss 2)".
  for (const std::string& line : lines) message += (message.empty() ? "" : "\n") + line;
  return message;
}

}  // namespace tessark
