// The working-copy target: the skeleton imported and checked out, each step
// committed from the working copy. The time order's revisions are given
// their authors and dates as revision properties; the default order's are
// the committer's, and its local copies go once their file is done.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// The time order's working-copy target; the import is dated as Start is
/// given (the import's date).
/// Before anything is written, every name and comment of `plan` is checked
/// to have a UTF-8 form (CheckTexts), as the load target checks them.
/// With TREE=history the working copy is a folder of its own in WORKDIR,
/// the versions are fetched into the mirror tree and copied to where they
/// land, and the import holds VSSPROJ's root and `importFolders` (null:
/// every listed project).
std::unique_ptr<Target> MakeWorkingCopyTarget(Run& run, const std::vector<PlanStep>& plan,
                                              const std::vector<std::string>* importFolders);

/// The default order's: no checks before the import, no author or date, no
/// command to learn a revision's number; after each file (a flush) its
/// local copy is removed, the file staying versioned in Subversion.
std::unique_ptr<Target> MakeFileOrderTarget(Run& run);

}  // namespace tessark
