// The target seam: what every target does, in terms of the plan. The
// working copy (svn commit: the default order's target and the time
// order's) and the load target (dump streams) implement it; the replay and
// the reconcile pass above never know which one writes.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/multibyte.h"
#include "base/outcome.h"
#include "plan/plan.h"
#include "sourcesafe/version_source.h"
#include "subversion/svn_client.h"

namespace tessark {

/// What the repository holds of the migration, and so where its replay
/// goes on. The reconcile pass makes it from the journal and the
/// repository; the replay keeps it up to date as the target reports steps
/// that landed.
struct LandedState {
  explicit LandedState(LeadByteTest isLead) : versioned(MultibyteLess{isLead}) {}

  bool skeleton = false;     ///< the skeleton (the import, revision 1) has landed
  size_t next = 0;           ///< the first step of the plan that has not landed
  int32_t lastRevision = 0;  ///< the last revision the migration made; 0: none
  int64_t lastDate = 0;      ///< its svn:date (the import's date before any step)
  std::set<std::string, MultibyteLess> versioned;  ///< the files that are in Subversion
  int64_t nextStamp = kFirstStamp;                 ///< the next modification time of a fetched file
  /// The revision whose tree each landed step left (that of the step before
  /// for one that made none): where a copy from after that step comes from.
  std::vector<int32_t> treeRevisions;
  int32_t skeletonRevision = 0;  ///< the import's revision: a copy from the import's tree
};

/// The revision that holds the tree after step `step` (kImportStep: the
/// import's), as `state` knows it; a target that writes steps ahead of
/// their landing keeps its own copy up to date as it writes them.
inline int32_t TreeRevision(const LandedState& state, int64_t step) {
  if (step < 0) return state.skeletonRevision;
  const size_t at = static_cast<size_t>(step);
  return at < state.treeRevisions.size() ? state.treeRevisions[at] : state.lastRevision;
}

/// One step that went to its end and whose revision, if it made one, has
/// landed in the repository.
struct StepLanding {
  size_t step = 0;
  bool committed = false;            ///< it made a revision (some file's bytes changed)
  int32_t revision = 0;              ///< that revision
  int64_t date = 0;                  ///< its svn:date
  std::vector<std::string> added;    ///< the files it added to Subversion
  std::vector<FileVersion> failed;   ///< its versions that could not be migrated
  int64_t nextStamp = 0;             ///< the working copy's next modification time after it
  Outcome outcome = Outcome::kDone;  ///< kIncomplete: a version could not be migrated
};

/// `state` once the skeleton landed as `revision`, and once `landing`
/// landed: what every sink keeps of what landed.
void KeepSkeleton(LandedState* state, int32_t revision);
void KeepLanding(LandedState* state, const StepLanding& landing);

/// Where a target reports what landed, in plan order: the replay journals
/// and counts it. False when that could not be recorded: the run stops.
class LandingSink {
 public:
  virtual ~LandingSink() = default;
  virtual bool SkeletonLanded(int32_t revision) = 0;
  virtual bool StepLanded(const StepLanding& landing) = 0;
};

class Target {
 public:
  virtual ~Target() = default;

  /// Before any history is read, by read-only commands: the repository's
  /// root, that it can take the migration (a fresh run), that it lets the
  /// target change what it must. One line says what failed.
  virtual bool CheckRepository(bool resuming) = 0;
  /// Before anything is written: the repository's checks unless they were
  /// made, the plan's texts, the local side. One line says what failed.
  virtual bool Prepare(bool resuming) = 0;

  /// The repository root, where every revision of the migration lies, and
  /// how its revision properties are set.
  virtual const RevisionProperties& Repository() const = 0;

  /// True when the revisions carry the plan's authors and dates (the time
  /// order's); the default order's carry the committer's name and the
  /// time of the commit.
  virtual bool Dated() const = 0;

  /// True when the migration may go into a repository that holds other
  /// revisions (the working copy imports anywhere); false when it starts
  /// at revision 1 of an empty one (the load target).
  virtual bool TakesAnyRepository() const = 0;

  /// Puts the repository's bytes of `treePath` (a project path as the tree
  /// had it then; the file's listed `projectPath` unless the tree follows
  /// the projects' histories) at `revision` into `projectPath`'s place in
  /// the mirror tree, so that the next version is compared with what
  /// landed.
  virtual bool CatFile(const std::string& projectPath, const std::string& treePath,
                       int32_t revision) = 0;

  /// Takes up from `state`, reporting to `sink` from now on: the local side
  /// made to match what landed (`resumed`) or made afresh, and the skeleton
  /// written unless it has landed.
  virtual bool Start(const LandedState& state, bool resumed, LandingSink& sink) = 0;

  /// Writes one step, its versions taken from `source`. kIncomplete: a
  /// version could not be migrated; kFailed: the replay ends.
  virtual Outcome WriteStep(size_t index, const PlanStep& step, VersionSource& source) = 0;

  /// Makes everything written land and reports it: after each part of the
  /// plan the order hands the replay (the default order's: one file).
  virtual bool Flush() = 0;
};

/// The time order's target, as TARGET chooses: the load target or the
/// working copy's.
std::unique_ptr<Target> MakeTimeOrderTarget(Run& run, const std::vector<PlanStep>& plan,
                                            const std::vector<std::string>* importFolders);

/// A revision's date: its step's, or one second after the revision before
/// where that is not earlier, so that dates strictly increase.
inline int64_t StepDate(int64_t stepDate, int64_t lastDate) {
  return stepDate > lastDate ? stepDate : lastDate + 1;
}

/// `text` to UTF-8, or a line naming `name` (the path it belongs to).
bool NameToUtf8(Platform& platform, const std::string& text, const std::string& name,
                std::string* utf8);

/// Every file name and comment of `plan`, and SVNUSER, have a UTF-8 form
/// (the steps' authors are UTF-8 from the plan): the time order's targets
/// check it before anything is written, so that no text stops the replay
/// halfway. False after one line naming the first that has none.
bool CheckTexts(Run& run, const std::vector<PlanStep>& plan);

}  // namespace tessark
