// The working-copy target: carries plan steps out as ss GET into the
// checked-out working copy, svn add, svn commit and, where a step asks for
// them, the revision's author and date.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "base/outcome.h"
#include "plan/plan.h"
#include "subversion/revision_props.h"
#include "services/run.h"

namespace tessark {

/// Where one file lives in the working copy.
struct WorkingFile {
  std::string directory;  ///< the mirror path up to its last separator
  std::string name;       ///< the mirror path after it
};

WorkingFile LocateWorkingFile(const Run& run, const std::string& projectPath);

/// The modification time given to the first fetched file.
inline constexpr int64_t kFirstStamp = 946684800;  // 2000-01-01

/// The ss GET of `version` into `folder`.
std::string GetCommand(const Run& run, const std::string& folder, const PlannedVersion& version);

enum class Fetch { kFailed, kChanged, kIdentical };

/// Fetches one version with ss GET over the file's place in the mirror tree
/// (a line says why when it fails, or that it is identical). The version
/// before is kept aside meanwhile, so that a failed get leaves the file as
/// it was and an unchanged one is told apart without trusting file times.
/// `stamp`, when given, is the modification time the fetched file gets;
/// it moves on for the next one.
Fetch FetchVersion(Run& run, const WorkingFile& file, const PlannedVersion& version,
                   int64_t* stamp);

struct WorkingCopy {
  explicit WorkingCopy(Run& r) : run(r), versioned(MultibyteLess{r.isLead}) {}

  Run& run;
  /// Set when the steps carry authors and dates (time order).
  const RevisionProperties* properties = nullptr;
  /// Files scheduled for addition: each is added with its first fetched version.
  std::set<std::string, MultibyteLess> versioned;
  /// The next modification time given to a fetched file, so that a file
  /// whose size and time match the version before it still reads as changed.
  int64_t nextStamp = kFirstStamp;
  /// The svn:date of the last revision made, so that dates strictly increase.
  int64_t lastDate = 0;
};

/// What one step made of the repository.
struct StepResult {
  Outcome outcome = Outcome::kDone;  ///< kIncomplete: a get failed; kFailed: the replay ends
  bool committed = false;            ///< a revision was made (some file's bytes changed)
  int32_t revision = 0;              ///< that revision, when properties were set
};

/// Fetches every version of `step`, adds the files new to Subversion and
/// commits them as one revision; then sets its author and date when the
/// step carries them. Versions whose get failed are left out.
StepResult WriteStep(WorkingCopy& target, const PlanStep& step);

}  // namespace tessark
