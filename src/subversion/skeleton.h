// The skeleton phase: the mirror directory tree, its import into
// Subversion in one commit, and the checkout that replaces it.
#pragma once

#include <string>

#include "services/run.h"
#include "subversion/svn_client.h"

namespace tessark {

/// SVNURL joined with SVNPROJ: the project's folder in the repository.
std::string ProjectUrl(const Run& run);

/// The local directory that mirrors VSSPROJ: the working copy's root.
std::string LocalProjectRoot(const Run& run);

/// Creates one directory below `migrateDir` per entry of ProjectDirs.
bool CreateDirectories(Run& run);

/// Imports the mirror tree as "Initial import", deletes it, and checks the
/// Subversion project out in its place. False when either command failed.
bool ImportDirectories(Run& run);

/// Gives the import at `revision` the time order's author and date: dated
/// `date`, and without SVNUSER no author, as the load target's revision 1.
bool SignImport(Run& run, const RevisionProperties& properties, int32_t revision, int64_t date);

/// Deletes the mirror tree and checks the Subversion project out in its
/// place. False when the checkout failed.
bool CheckOutProject(Run& run);

/// The working copy of an interrupted run brought back to what landed:
/// cleaned, reverted and updated, or checked out afresh when that fails.
bool BringBackWorkingCopy(Run& run);

}  // namespace tessark
