// The load target: the time order's plan written as Subversion dump
// revisions, in batches of whole changesets (the batch loader).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// The load target. Before anything is written: the repository root
/// (SVNURL or, when it does not exist yet, the nearest parent that does),
/// an empty repository, for svnrdump a hook that lets the load change
/// revision properties, and every name and comment converted to UTF-8.
/// Revision 1 makes the folders down to SVNPROJ and the project's own
/// (`importFolders`, parents first; null: every listed project), "Initial
/// import", author SVNUSER, dated as Start is given (the import's date). Each step in which some
/// file's bytes changed, or that changes the tree, makes one revision with
/// the working-copy target's message, author and (strictly increasing)
/// date: its operations as deletes and copies with history, then its
/// versions at each path they land at. Each is reported landed once its
/// batch has loaded.
std::unique_ptr<Target> MakeLoadTarget(Run& run, const std::vector<PlanStep>& plan,
                                       const std::vector<std::string>* importFolders);

}  // namespace tessark
