// The skeleton phase: the mirror directory tree, its import into
// Subversion in one commit, and the checkout that replaces it.
#pragma once

#include <string>
#include <vector>

#include "services/run.h"
#include "subversion/svn_client.h"

namespace tessark {

/// Deleted as the import starts; nothing writes it.
inline constexpr const char* kImportDirsName = TESSARK_WORK_FILE("ImportDirs.txt");

/// SVNURL joined with SVNPROJ: the project's folder in the repository.
std::string ProjectUrl(const Run& run);

/// The local directory that mirrors VSSPROJ: the working copy's root
/// unless the tree follows the projects' histories.
std::string LocalProjectRoot(const Run& run);

/// The working copy's root: the mirror tree's VSSPROJ, or with TREE=history
/// a folder of its own in WORKDIR, since a version's listed place in the
/// mirror tree (where ss GET writes it) need not exist in the tree of its
/// moment.
std::string WorkingCopyRoot(const Run& run);

/// Where the project path `projectPath` (as the tree has it then) lies in
/// the working copy.
std::string WorkingCopyPath(const Run& run, const std::string& projectPath);

/// Creates one directory below `migrateDir` per entry of ProjectDirs.
bool CreateDirectories(Run& run);

/// Imports the mirror tree as "Initial import", deletes it, and checks the
/// Subversion project out in its place. With TREE=history the import is
/// made in the working copy's own folder and holds VSSPROJ's root and
/// `folders` (null: every listed project), and the mirror tree stays.
/// False when either command failed.
bool ImportDirectories(Run& run, const std::vector<std::string>* folders = nullptr);

/// Gives the import at `revision` the time order's author and date: dated
/// `date`, and without SVNUSER no author, as the load target's revision 1.
bool SignImport(Run& run, const RevisionProperties& properties, int32_t revision, int64_t date);

/// Deletes the mirror tree (with TREE=history the working copy's folder)
/// and checks the Subversion project out in its place. False when the
/// checkout failed.
bool CheckOutProject(Run& run);

/// The working copy of an interrupted run brought back to what landed:
/// cleaned, reverted and updated, or checked out afresh when that fails.
bool BringBackWorkingCopy(Run& run);

}  // namespace tessark
