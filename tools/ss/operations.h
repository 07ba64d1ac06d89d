// What a SourceSafe user does to projects: add, delete, recover, destroy,
// rename, share, branch, pin, move, label and roll back. Each writes the
// project entry the real client writes (see ProjectEvent); `base` gives the
// user, date and comment of that entry.
#pragma once

#include <string>
#include <vector>

#include "database.h"

/// Stores a new file (record and versions as for StoreNewFile) and writes
/// "name added" in its project, dated as its first version.
bool AddFile(const Database& db, const std::vector<std::string>& parts, const FileRecord& record,
             const std::vector<std::string>& versions, std::string* err);

/// "name deleted": kept, recoverable, no longer reachable by name.
bool DeleteItem(const Database& db, const std::vector<std::string>& parts, const ProjectEvent& base,
                std::string* err);
bool RecoverItem(const Database& db, const std::vector<std::string>& parts,
                 const ProjectEvent& base, std::string* err);
/// Gone for good: "name destroyed" for a live item, "name purged" for a deleted one.
bool DestroyItem(const Database& db, const std::vector<std::string>& parts, bool purge,
                 const ProjectEvent& base, std::string* err);
bool RenameItem(const Database& db, const std::vector<std::string>& parts,
                const std::string& newName, const ProjectEvent& base, std::string* err);
/// The file at `source` appears in `project` too, the same file; with
/// `version` set the share is pinned there at that version.
bool ShareFile(const Database& db, const std::vector<std::string>& source,
               const std::vector<std::string>& project, int version, const ProjectEvent& base,
               std::string* err);
/// The shared file at `parts` becomes a file of its own ("Branched at version N").
bool BranchFile(const Database& db, const std::vector<std::string>& parts, const ProjectEvent& base,
                std::string* err);
/// version 0 unpins; with `base.sharedWording` the pin's entry reads "$/P/f;N shared".
bool PinFile(const Database& db, const std::vector<std::string>& parts, int version,
             const ProjectEvent& base, std::string* err);
bool MoveProject(const Database& db, const std::vector<std::string>& parts,
                 const std::vector<std::string>& newParent, const ProjectEvent& base,
                 std::string* err);
/// The project's numbered "Labeled" entry; a name an older entry carries moves.
bool LabelProject(const Database& db, const std::vector<std::string>& parts,
                  const std::string& label, const ProjectEvent& base, std::string* err);
/// Removes the versions above `version` (at every path that shares the file)
/// and writes "Rolled back to version N" as the next entry.
bool RollBackFile(const Database& db, const std::vector<std::string>& parts, int version,
                  const ProjectEvent& base, std::string* err);
