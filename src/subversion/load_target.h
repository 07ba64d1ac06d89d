// The load target: the time order's plan written as Subversion dump
// revisions, in batches of whole changesets (the batch loader).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// Every file name and comment of `plan`, and SVNUSER, have a UTF-8 form
/// (the steps' authors are UTF-8 from the plan): both targets check it
/// before anything is written, so that no text stops the replay halfway.
/// False after one line naming the first that has none.
bool CheckTexts(Run& run, const std::vector<PlanStep>& plan);

/// The load target. Before anything is written: the repository root
/// (SVNURL or, when it does not exist yet, the nearest parent that does),
/// an empty repository, for svnrdump a hook that lets the load change
/// revision properties, and every name and comment converted to UTF-8.
/// Revision 1 makes the folders down to SVNPROJ and the project's own
/// ("Initial import", author SVNUSER, dated `importDate`), and each step in
/// which some file's bytes changed makes one revision with the working-copy
/// target's message, author and (strictly increasing) date; each is
/// reported landed once its batch has loaded.
std::unique_ptr<Target> MakeLoadTarget(Run& run, const std::vector<PlanStep>& plan,
                                       const std::vector<std::string>* importFolders,
                                       int64_t importDate);

}  // namespace tessark
