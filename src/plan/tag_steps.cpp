/*
 * Turns the labels seen in the reports into dated inputs for PlanTags, which inserts their steps
 * into the caller's plan, and then gives those new steps their authors. The plan's own check-in
 * steps must already be dated, because file labels are checked against them. A failed author
 * conversion ends the work after the plan has been changed.
 */
#include "plan/tag_steps.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/authors.h"
#include "sourcesafe/checkin_times.h"

namespace tessark {

Outcome AddTagSteps(Run& run, const std::vector<SeenLabel>& labels, DateOrder order,
                    const std::vector<std::string>* importFolders, std::vector<PlanStep>* plan,
                    TagPlan* tags, const std::vector<LabelPlace>* places) {
  TagInput input;
  input.vssProject = run.settings.vssProject;
  if (importFolders != nullptr) {
    input.importFolders = *importFolders;
  } else {
    input.importFolders.assign(run.projectDirs.begin(), run.projectDirs.end());
    // Trailing slashes go, but two characters stay, so "$/P/" becomes "$/P" while the root "$/" is
    // kept.
    for (std::string& dir : input.importFolders) {
      while (dir.size() > 2 && dir.back() == '/') dir.pop_back();
    }
  }
  // A label is never dated before the version it names.
  std::map<std::pair<std::string, int32_t>, int64_t> versionTimes;
  for (const PlanStep& step : *plan) {
    for (const FileVersion& v : step.versions) versionTimes[{v.projectPath, v.number}] = step.date;
  }
  for (const SeenLabel& seen : labels) {
    FileHistory one;
    one.versions.push_back(seen.entry);
    TagLabel label;
    label.path = seen.path;
    label.file = seen.file;
    label.name = seen.name;
    label.user = seen.entry.hasUserLine ? seen.entry.user : std::string();
    label.comment = seen.comment;
    label.version = seen.version;
    // CheckInTimes takes a whole history, so the label's entry goes in as a history of one and its
    // time is the front one.
    label.time = CheckInTimes(one, order, run.platform).front().time;
    const auto version = versionTimes.find({seen.path, seen.version});
    if (seen.file && version != versionTimes.end()) {
      // With the version's step at 1030, a label read as 1000 moves to 1030 and one at 1100 stays;
      // PlanTags then places it after that step.
      label.time = std::max(label.time, version->second);
    }
    input.labels.push_back(std::move(label));
  }
  if (places != nullptr) input.places = *places;
  TagPlan planned = PlanTags(input, plan, run.isLead);
  for (const std::string& line : planned.lines) Print(run.platform, "%s\n", line.c_str());
  std::string svnUser;
  if (!run.platform.ToUtf8(run.settings.svnUser, &svnUser)) {
    Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
          run.settings.svnUser.c_str());
    return Outcome::kFailed;
  }
  for (PlanStep& step : *plan) {
    // Check-in steps keep the author they have; the first operation tells a tag step.
    if (step.operations.empty() || !step.operations.front().inTags) continue;
    bool mapped;
    if (step.user.empty()) {
      step.author = svnUser;
    } else if (!MapAuthor(run.platform, run.settings.authors, step.user, &step.author, &mapped)) {
      Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
            step.user.c_str());
      return Outcome::kFailed;
    }
  }
  if (tags != nullptr) *tags = std::move(planned);
  return Outcome::kDone;
}

}  // namespace tessark
