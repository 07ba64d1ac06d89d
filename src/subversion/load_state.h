// The load target's shared state and the steps its files share: inside the
// load target only (load_target, load_checks, load_paths, load_changeset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/multibyte.h"
#include "base/outcome.h"
#include "plan/plan.h"
#include "services/run.h"
#include "sourcesafe/version_source.h"
#include "subversion/batch_loader.h"
#include "subversion/dump_stream.h"
#include "subversion/svn_client.h"
#include "subversion/target.h"
#include "subversion/tree_picture.h"

namespace tessark {

/// What the load target knows and holds: the repository, the batch, and
/// the steps written whose revisions have not landed yet.
struct Loader {
  Loader(Run& r, const std::vector<PlanStep>& p, const std::vector<std::string>* folders)
      : run(r),
        plan(p),
        importFolders(folders),
        batch(r, repository),
        versioned(MultibyteLess{r.isLead}),
        untrusted(MultibyteLess{r.isLead}),
        written(r.isLead) {}

  Run& run;
  const std::vector<PlanStep>& plan;
  const std::vector<std::string>* importFolders;  ///< null: every listed project
  int64_t importDate = 0;                         ///< revision 1's date, as Start is given it
  RevisionProperties repository;
  BatchLoader batch;
  std::string projectFolder;         ///< UTF-8, from the root: where VSSPROJ's content goes
  std::string tagsFolder;            ///< UTF-8, from the root: where TAGS goes
  std::vector<std::string> folders;  ///< what revision 1 makes
  int64_t lastDate = 0;              ///< the svn:date of the last revision written
  /// Files added by an earlier revision: a later one changes them.
  std::set<std::string, MultibyteLess> versioned;
  /// Files whose latest bytes in the mirror tree a resumed run cannot trust:
  /// they are taken from the repository before their next version.
  std::set<std::string, MultibyteLess> untrusted;
  bool imported = false;             ///< revision 1 is reported landed
  std::vector<StepLanding> pending;  ///< steps written whose revisions have not landed
  LandingSink* sink = nullptr;
  /// The revision each step written or landed leaves its tree in, whether
  /// its batch has loaded or not: where a copy from after it comes from.
  LandedState written;
  TreePicture shape;
};

inline bool ToUtf8(Loader& l, const std::string& text, std::string* utf8) {
  return l.run.platform.ToUtf8(text, utf8);
}

inline bool NameToUtf8(Loader& l, const std::string& text, const std::string& name,
                       std::string* utf8) {
  return NameToUtf8(l.run.platform, text, name, utf8);
}

// --- The repository checks before a load (load_checks.cpp).

/// The folders revision 1 makes, parents first, as UTF-8 paths from the
/// root: those of SVNURL that do not exist yet, those of SVNPROJ, and the
/// project folders below VSSPROJ that the import holds.
bool SkeletonFolders(Loader& l, const std::vector<std::string>& missing,
                     std::vector<std::string>* folders);

/// svnrdump sets the dates and authors after each commit, and holds a lock
/// property on revision 0 while it loads: the server's hook must allow both.
/// Revision 0's date is set to its own value, the lock set and removed.
bool CheckHook(Loader& l);

/// A killed svnrdump leaves its lock on revision 0; the journal says that it
/// was this run's.
bool RemoveOwnLock(Loader& l);

// --- Paths of the repository as the dump names them (load_paths.cpp).

std::string JoinRepositoryPath(const std::string& folder, const std::string& below);

/// The UTF-8 path from the root of `projectPath` (VSSPROJ: its folder).
std::string RepositoryPath(Loader& l, const std::string& projectPath);

/// `path` with every byte but letters, digits, "-._~" and "/" escaped, so
/// that svn reads it as UTF-8 whatever its locale.
std::string UrlEscaped(const std::string& path);

// --- The changeset writer (load_changeset.cpp).

/// One node record of a step's operations: a folder made, a delete, a copy.
struct OperationNode {
  TreeOperationKind kind = TreeOperationKind::kMakeFolder;  ///< kCopy for a replace too
  DumpCopyNode node;                                        ///< its path; for a copy everything
};

/// Puts the bytes the repository holds for `treePath` at `revision` into
/// `projectPath`'s place in the mirror tree: the version a resumed run
/// compares the next one with.
bool CatFile(Loader& l, const std::string& projectPath, const std::string& treePath,
             int32_t revision);

/// Opens revision 1 in the batch, with the folders it makes.
bool WriteSkeleton(Loader& l);

/// Carries out the operations of step `index` on the shape, and gives their
/// node records in `nodes` (null: only the shape, for steps that landed
/// before a resumed run). An operation whose path or source a failed get
/// kept out of the repository is left out, said in a line: kIncomplete.
Outcome ApplyOperations(Loader& l, int64_t index, const PlanStep& step,
                        std::vector<OperationNode>* nodes);

/// The files each version of `step` lands at, on the shape; those of a
/// version no get of which landed before a resumed run are left out.
void ApplyLandings(Loader& l, int64_t index, const PlanStep& step);

/// One changeset: its operations on the tree, its versions fetched into the
/// mirror tree, and, when the tree changes or some file's bytes changed, one
/// revision with the operations and the changed files' contents, at every
/// path each version lands at.
Outcome WriteChangeset(Loader& l, size_t index, VersionSource& source);

// --- Batching (load_target.cpp).

/// Reports revision 1 and the steps whose revisions have landed (those
/// without one once every step before them is reported). A report that
/// cannot be recorded (the journal on a full disk) stops the run, but only
/// after every landed step is reported, so that the summary counts them all.
bool Settle(Loader& l);

/// Loads the batch, settling what landed after each attempt.
bool LoadBatch(Loader& l);

}  // namespace tessark
