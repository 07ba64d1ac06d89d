// The working-copy target: carries plan steps out as ss GET into the
// checked-out working copy, svn add, svn commit and, where a step asks for
// them, the revision's author and date.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/outcome.h"
#include "plan/plan.h"
#include "services/run.h"
#include "sourcesafe/version_source.h"
#include "subversion/svn_client.h"
#include "subversion/target.h"

namespace tessark {

/// The files of a commit of several, for `svn commit --targets`.
inline constexpr const char* kCommitTargetsName = TESSARK_WORK_FILE("CommitTargets.txt");
/// The time order's commit message, which may outgrow a command line.
inline constexpr const char* kCommitMessageName = TESSARK_WORK_FILE("CommitMessage.txt");

struct WorkingCopy {
  explicit WorkingCopy(Run& r) : run(r), versioned(MultibyteLess{r.isLead}) {}

  Run& run;
  VersionSource* source = nullptr;  ///< where the versions come from
  /// Set when the steps carry authors and dates (time order).
  const RevisionProperties* properties = nullptr;
  /// Files scheduled for addition: each is added with its first fetched version.
  std::set<std::string, MultibyteLess> versioned;
  /// The next modification time given to a fetched file, so that a file
  /// whose size and time match the version before it still reads as changed.
  int64_t nextStamp = kFirstStamp;
  /// The svn:date of the last revision made, so that dates strictly increase.
  int64_t lastDate = 0;
  /// What has landed, kept up to date as each step lands: where copies
  /// come from. Needed by steps with operations.
  const LandedState* landed = nullptr;
  /// With TREE=history, after an interruption: files whose bytes in the
  /// mirror tree may be a version that never landed. Before its next
  /// version each takes the working copy's bytes, which are what landed.
  std::set<std::string> untrusted;
  /// Paths where a file was to be added with a version whose get failed:
  /// the next version that lands there adds it.
  std::set<std::string> unadded;
};

/// The URL of `projectPath` (as the tree has it then) in the repository.
std::string ProjectPathUrl(const Run& run, const std::string& projectPath);

/// What one step made of the repository.
struct StepResult {
  Outcome outcome = Outcome::kDone;  ///< kIncomplete: a get failed; kFailed: the replay ends
  bool committed = false;            ///< a revision was made (some file's bytes changed)
  int32_t revision = 0;              ///< that revision, when properties were set
  std::vector<std::string> added;    ///< the files it added to Subversion
  std::vector<FileVersion> failed;   ///< the versions whose get failed
};

/// Fetches every version of `step`, adds the files new to Subversion and
/// commits them as one revision; then sets its author and date when the
/// step carries them. Versions whose get failed are left out.
///
/// A step with operations first brings the working copy up to date (a
/// folder moved or deleted in a mixed-revision working copy is refused),
/// carries them out in order (copies from the revision of the step they
/// name), puts each fetched version's bytes at its landing paths and
/// commits every path it touched as one revision. A step in the tags
/// (TAGS) is a server-side copy, or a commit of a shallow checkout when it
/// must change what a tag holds.
StepResult WriteStep(WorkingCopy& target, const PlanStep& step);

/// Reports step `index`, which WriteStep took to its end, to `sink` at
/// once: the working copy's revisions have landed when its commit returns.
/// Its date is the working copy's last when the steps carry dates. False
/// when the sink could not record it.
bool ReportLanded(const WorkingCopy& target, size_t index, StepResult result, LandingSink& sink);

}  // namespace tessark
