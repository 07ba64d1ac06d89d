// One file: every operation on a project's contents, over the same item
// lookup, name checks and rewriting of paths after a rename or a move.
#include "operations.h"

#include <functional>

#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

// An item of a project as its parent's contents show it.
struct Item {
  // Spelling as LocateItem returns it, which can differ in letter case from what the user typed;
  // messages, events and new paths are built from it.
  std::vector<std::string> names;   // stored case
  std::vector<std::string> parent;  // stored case
  // Where the item's own data lies when it is looked up. RenameItem and MoveProject move that
  // folder later without updating this field.
  std::string folder;
  std::string parentFolder;
  // A copy in memory. A change to it counts only once WriteProjectContents has stored it in
  // parentFolder.
  ProjectContents parentContents;
  size_t index = 0;  // in parentContents.items
  bool project = false;
};

// The state the caller needs the item to be in; FindItem turns the other state away with its own
// message.
enum class Want { kLive, kDeleted };

// Resolves `parts` in two steps: LocateItem gives the stored spelling, then the parent's contents
// are read to find the entry that carries the project and deleted flags. The operations change
// that entry through `index` and write the contents back. On failure `item` may be partly filled.
bool FindItem(const Database& db, const std::vector<std::string>& parts, Want want, Item* item,
              std::string* err) {
  std::string path = JoinProjectPath(parts);
  // The root has no parent whose contents could list it. Stopping here also keeps `parts.back()`
  // and `end() - 1` below valid.
  if (parts.empty()) {
    *err = "$/ cannot be changed so";
    return false;
  }
  Location location;
  if (!LocateItem(db, parts, &location, err)) return false;
  if (location.kind == ItemKind::kNone) {
    *err = path + " is not an existing filename or project";
    return false;
  }
  item->names = location.names;
  item->parent.assign(location.names.begin(), location.names.end() - 1);
  Location parent;
  if (!LocateItem(db, item->parent, &parent, err)) return false;
  // Holds for both wanted states: an item in a deleted project can be neither recovered nor purged
  // by itself while that project stays deleted.
  if (parent.deleted) {
    *err = path + " has been deleted.";
    return false;
  }
  item->parentFolder = ProjectFolder(db, item->parent);
  if (!ReadProjectContents(item->parentFolder, &item->parentContents, err)) return false;
  // `parts` holds the name as typed, so the comparison must ignore letter case.
  for (size_t i = 0; i < item->parentContents.items.size(); ++i)
    if (EqualsIgnoringCase(item->parentContents.items[i].name, parts.back())) item->index = i;
  const ContentsItem& entry = item->parentContents.items[item->index];
  item->project = entry.project;
  // The contents entry decides the kind, and the kind decides which folder function applies.
  item->folder = item->project ? ProjectFolder(db, item->names) : FileFolder(db, item->names);
  if (want == Want::kLive && entry.deleted) {
    *err = path + " has been deleted.";
    return false;
  }
  if (want == Want::kDeleted && !entry.deleted) {
    *err = path + " is not deleted";
    return false;
  }
  return true;
}

// FindItem for the operations that make sense for one kind only: share, branch, pin and roll back
// want a file, a move wants a project. A deleted item fails in FindItem, before its kind is looked
// at.
bool FindLiveKind(const Database& db, const std::vector<std::string>& parts, bool project,
                  Item* item, std::string* err) {
  if (!FindItem(db, parts, Want::kLive, item, err)) return false;
  if (item->project == project) return true;
  *err = JoinProjectPath(item->names) +
         (project ? " is a file, not a project" : " is a project, not a file");
  return false;
}

// Project entries mark a subproject with a leading "$": project Lib gives "$Lib", file a.c gives
// "a.c".
std::string ShownName(const Item& item) {
  return (item.project ? "$" : "") + item.names.back();
}

// Starts from a copy of `base`, so user, date and comment carry over and the caller adds only what
// its action needs, such as a path or a pin.
ProjectEvent Event(const ProjectEvent& base, ProjectAction action, const std::string& item) {
  ProjectEvent event = base;
  event.action = action;
  event.item = item;
  return event;
}

// Deleted items count as well: their entry stays in the contents until a purge, and a second entry
// of that name would make a later recovery ambiguous. `except` is the index of an entry to leave
// out, or null to check the whole list.
bool NameTaken(const ProjectContents& contents, const std::string& name, const size_t* except) {
  // RenameItem leaves out the item's own entry, so a change of letter case alone, readme to
  // README, is not taken for a clash.
  for (size_t i = 0; i < contents.items.size(); ++i)
    if ((!except || i != *except) && EqualsIgnoringCase(contents.items[i].name, name)) return true;
  return false;
}

// The rules differ for projects and items, hence the flag. Only the form and length of the name
// are judged here; whether it is free is NameTaken's question.
bool CheckNewName(const std::vector<std::string>& parent, const std::string& name, bool project,
                  std::string* err) {
  std::string why;
  if (!(project ? CheckProjectName(name, &why) : CheckItemName(name, &why))) {
    *err = "Invalid name: " + why;
    return false;
  }
  std::vector<std::string> parts = parent;
  parts.push_back(name);
  // The whole path is measured, so a short name can still be refused deep in the tree.
  if (JoinProjectPath(parts).size() <= kMaxProjectPath) return true;
  *err = "A project path has at most 259 characters: " + JoinProjectPath(parts);
  return false;
}

// `prefix` itself or a path below it, letter case ignored.
bool Reprefix(std::string* path, const std::string& from, const std::string& to) {
  // The character after the prefix must be a slash. With `from` "$/A/Lib", 7 characters,
  // "$/a/lib/x.c" matches, but "$/A/Library" does not, because its character at index 7 is "r".
  // With `to` "$/A/Core" the first becomes "$/A/Core/x.c".
  if (path->size() < from.size() || !EqualsIgnoringCase(path->substr(0, from.size()), from) ||
      (path->size() > from.size() && (*path)[from.size()] != '/'))
    return false;
  *path = to + path->substr(from.size());
  // True means that the path matched, even when `from` equals `to` and the text stays the same;
  // DestroyItem and MoveProject use it as a plain test that way.
  return true;
}

// Every project folder below `folder` (deleted ones too), `folder` first.
bool ForEachProject(const std::string& folder,
                    const std::function<bool(const std::string&, const ProjectContents&)>& visit,
                    std::string* err) {
  // The contents are read before `visit` runs and the walk goes on from this copy, so a visitor
  // may rewrite the contents file of the project it is given. A false from `visit` or a failed
  // read ends the whole walk.
  ProjectContents contents;
  if (!ReadProjectContents(folder, &contents, err) || !visit(folder, contents)) return false;
  // The deleted flag is not looked at, so deleted subprojects get their paths rewritten too and
  // are still right when they are recovered.
  for (const ContentsItem& item : contents.items)
    if (item.project && !ForEachProject(folder + "/p-" + StoredFolderName(item.name), visit, err))
      return false;
  return true;
}

// `folder` is where the file lies now, after the rename or move; only the path inside its record
// is still the old one.
bool RewriteFile(const std::string& folder, const std::string& from, const std::string& to,
                 std::string* err) {
  FileRecord record;
  if (!ReadFileRecord(folder, &record, err)) return false;
  Reprefix(&record.path, from, to);
  return WriteFileRecord(folder, record, err);
}

// After a rename or a move every record below keeps its path, the share index
// its paths, and the "moved" entries the subproject's current path.
bool RewritePaths(const Database& db, const Item& item, const std::string& to, std::string* err) {
  // Must run after the folder itself has been renamed: `item.names` still gives the old path,
  // while the records are opened under the new one. Called earlier, it would look for records in a
  // folder that does not exist yet.
  std::string from = JoinProjectPath(item.names);
  std::vector<std::string> toParts;
  ParseProjectPath(to, &toParts, err);
  std::string folder = item.project ? ProjectFolder(db, toParts) : FileFolder(db, toParts);
  bool ok =
      item.project
          ? ForEachProject(
                folder,
                [&](const std::string& project, const ProjectContents& contents) {
                  // A copy, because the walk still needs `contents` to find the subprojects after
                  // this visitor returns.
                  ProjectContents moved = contents;
                  ProjectRecord record;
                  Reprefix(&moved.path, from, to);
                  if (!WriteProjectContents(project, moved, err) ||
                      !ReadProjectRecord(project, &record, err))
                    return false;
                  // A project record without entries is not written back.
                  if (Reprefix(&record.path, from, to) && !record.events.empty() &&
                      !WriteProjectRecord(project, record, err))
                    return false;
                  // Only the files directly in this project; the subprojects come as later visits
                  // of the same walk.
                  for (const ContentsItem& child : contents.items)
                    if (!child.project &&
                        !RewriteFile(project + "/f-" + StoredFolderName(child.name), from, to, err))
                      return false;
                  return true;
                },
                err)
          : RewriteFile(folder, from, to, err);
  // The share index lies outside the item's folder, so it needs its own pass. Paths that do not
  // match `from` pass through as they are.
  if (!ok || !EditShares(
                 db, [&](int, std::string* path) { Reprefix(path, from, to); }, err))
    return false;
  // A "moved" entry names a project, so the rename of a file leaves them alone.
  if (!item.project) return true;
  // Starts from the top of the database: entries about this project stand in the histories of its
  // former and present parents, which can be anywhere in the tree.
  return ForEachProject(
      db.projectsDir,
      [&](const std::string& project, const ProjectContents&) {
        ProjectRecord record;
        if (!ReadProjectRecord(project, &record, err)) return false;
        bool changed = false;
        // Reprefix stands to the left of `||` on purpose. The other way round, the first change
        // would short-circuit the call and later entries would keep the old path.
        for (ProjectEvent& event : record.events)
          if (event.action == ProjectAction::kMovedTo || event.action == ProjectAction::kMovedFrom)
            changed = Reprefix(&event.path, from, to) || changed;
        return !changed || WriteProjectRecord(project, record, err);
      },
      err);
}

bool ReadRecord(const Item& item, FileRecord* record, std::string* err) {
  return ReadFileRecord(item.folder, record, err);
}

// Only version entries have a "vN" file with bytes; labels and removed entries are passed over.
// The first failure stops the copy and leaves the files written so far.
bool CopyVersions(const std::string& from, const std::string& to, const FileRecord& record,
                  std::string* err) {
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind != EntryKind::kVersion) continue;
    std::string bytes;
    if (!ReadVersionBytes(from, entry.version, &bytes, err)) return false;
    if (!WriteWholeFile(to + "/v" + std::to_string(entry.version), bytes)) {
      *err = "Cannot write " + to + "/v" + std::to_string(entry.version);
      return false;
    }
  }
  return true;
}

// Takes the entries after `version` away (the labels that followed it too), with their bytes.
void DropEntriesAbove(const std::string& folder, int version, FileRecord* record) {
  // Relies on numbers that rise along the entries. With version 1, version 2, a label numbered 3
  // and version 4, a call with 2 stops at keep = 2; the label and version 4 go, and the file v4 is
  // removed.
  size_t keep = 0;
  while (keep < record->entries.size() && record->entries[keep].version <= version) ++keep;
  // The byte files go at once, but the shortened record exists only in memory until the caller
  // writes it.
  for (size_t i = keep; i < record->entries.size(); ++i)
    if (record->entries[i].kind == EntryKind::kVersion)
      RemoveFile(folder + "/v" + std::to_string(record->entries[i].version));
  record->entries.resize(keep);
}

// Accepts a number only when a check-in carries exactly it. StoredVersionOf may answer with an
// entry of another number, hence the second comparison. `text` serves the message only.
bool CheckinNumber(const FileRecord& record, const std::string& text, int version,
                   std::string* err) {
  const HistoryEntry* stored = StoredVersionOf(record, version);
  if (stored && stored->version == version) return true;
  *err = "version " + text + " of " + record.path + " is not a check-in";
  return false;
}

}  // namespace

// Checks the parent and the name first, then stores the file and last writes the "added" entry in
// the parent. `record` needs at least one entry, since user and date of the "added" entry come
// from the first.
bool AddFile(const Database& db, const std::vector<std::string>& parts, const FileRecord& record,
             const std::vector<std::string>& versions, std::string* err) {
  // Must come first, as `parts.end() - 1` and `parts.back()` need at least one part.
  if (parts.empty()) {
    *err = "$/ is a project, not a file";
    return false;
  }
  std::vector<std::string> parent(parts.begin(), parts.end() - 1);
  Location location;
  if (!LocateItem(db, parent, &location, err)) return false;
  if (location.kind == ItemKind::kProject && location.deleted) {
    *err = JoinProjectPath(parent) + " has been deleted.";
    return false;
  }
  Location existing;
  if (!LocateItem(db, parts, &existing, err)) return false;
  // A deleted item still holds its name, so it blocks the new file until it is recovered or
  // purged; the message tells the two cases apart.
  if (existing.kind != ItemKind::kNone) {
    *err = record.path + (existing.deleted ? " exists already, deleted (recover or purge it)"
                                           : " exists already");
    return false;
  }
  const HistoryEntry& first = record.entries.front();
  ProjectEvent added;
  added.action = ProjectAction::kAdded;
  added.item = parts.back();
  added.user = first.user;
  added.date = first.date;
  // The project's entry counts as made first: its report shows it below the file's "Created".
  FileRecord stored = record;
  // The chain stops at the first failure: without a stored file no "added" entry appears, though
  // the sequence numbers taken are used up.
  return TakeSequence(db, &added.sequence, err) &&
         TakeSequence(db, &stored.entries.front().sequence, err) &&
         StoreNewFile(db, parts, stored, versions, err) &&
         AppendProjectEvent(db, parent, added, err);
}

// Only the flag in the parent's contents changes. The item's own folder stays untouched, which is
// what lets RecoverItem bring it back whole.
bool DeleteItem(const Database& db, const std::vector<std::string>& parts, const ProjectEvent& base,
                std::string* err) {
  Item item;
  if (!FindItem(db, parts, Want::kLive, &item, err)) return false;
  item.parentContents.items[item.index].deleted = true;
  return WriteProjectContents(item.parentFolder, item.parentContents, err) &&
         AppendProjectEvent(db, item.parent, Event(base, ProjectAction::kDeleted, ShownName(item)),
                            err);
}

// The mirror of DeleteItem. Items below a recovered project keep their own deleted flags, as only
// this one entry is changed.
bool RecoverItem(const Database& db, const std::vector<std::string>& parts,
                 const ProjectEvent& base, std::string* err) {
  Item item;
  if (!FindItem(db, parts, Want::kDeleted, &item, err)) return false;
  item.parentContents.items[item.index].deleted = false;
  return WriteProjectContents(item.parentFolder, item.parentContents, err) &&
         AppendProjectEvent(db, item.parent,
                            Event(base, ProjectAction::kRecovered, ShownName(item)), err);
}

// `purge` chooses both the state the item must be in and the action recorded: a purge takes a
// deleted item, a destroy a live one.
bool DestroyItem(const Database& db, const std::vector<std::string>& parts, bool purge,
                 const ProjectEvent& base, std::string* err) {
  Item item;
  if (!FindItem(db, parts, purge ? Want::kDeleted : Want::kLive, &item, err)) return false;
  std::string path = JoinProjectPath(item.names);
  // The entry leaves the contents before the folder is removed. Should RemoveTree fail, the
  // project no longer lists an item whose data may be half gone.
  item.parentContents.items.erase(item.parentContents.items.begin() +
                                  static_cast<std::ptrdiff_t>(item.index));
  if (!WriteProjectContents(item.parentFolder, item.parentContents, err)) return false;
  if (!RemoveTree(item.folder)) {
    *err = "Cannot remove " + item.folder;
    return false;
  }
  // Takes the item's paths out of the share index. Files shared elsewhere keep their bytes, since
  // ShareFile gave each path a folder with its own copy.
  if (!EditShares(
          db,
          [&](int, std::string* share) {
            // Replacing the path by itself makes Reprefix a test for the item or anything below
            // it, so one pass serves a file and a whole project alike.
            if (Reprefix(share, path, path)) share->clear();
          },
          err))
    return false;
  ProjectAction action = purge ? ProjectAction::kPurged : ProjectAction::kDestroyed;
  // ShownName reads the item's names and kind, not its contents entry, so it still works after the
  // erase above.
  return AppendProjectEvent(db, item.parent, Event(base, action, ShownName(item)), err);
}

// The order matters: folder, parent's contents, paths in the records, then the event. RewritePaths
// opens the records in the renamed folder and takes the old path from `item`, whose names must
// therefore stay unchanged here.
bool RenameItem(const Database& db, const std::vector<std::string>& parts,
                const std::string& newName, const ProjectEvent& base, std::string* err) {
  Item item;
  if (!FindItem(db, parts, Want::kLive, &item, err) ||
      !CheckNewName(item.parent, newName, item.project, err))
    return false;
  if (NameTaken(item.parentContents, newName, &item.index)) {
    *err = JoinProjectPath(item.parent) + " holds " + newName + " already";
    return false;
  }
  std::string oldShown = ShownName(item);
  std::vector<std::string> renamed = item.parent;
  renamed.push_back(newName);
  std::string target = item.project ? ProjectFolder(db, renamed) : FileFolder(db, renamed);
  // RenamePath wants a target that does not exist. When the new name leads to the same folder
  // there is nothing to rename on disk, and the call would be refused.
  if (target != item.folder && !RenamePath(item.folder, target)) {
    *err = "Cannot rename " + item.folder;
    return false;
  }
  item.parentContents.items[item.index].name = newName;
  ProjectEvent event = Event(base, ProjectAction::kRenamed, oldShown);
  // The old and the new name carry the same "$" mark, so the entry reads alike on both sides.
  event.newName = (item.project ? "$" : "") + newName;
  return WriteProjectContents(item.parentFolder, item.parentContents, err) &&
         RewritePaths(db, item, JoinProjectPath(renamed), err) &&
         AppendProjectEvent(db, item.parent, event, err);
}

// Sharing makes a full second copy of the history and the bytes; the common share group number
// ties the copies together. `version` 0 shares unpinned, a number above 0 pins the new path there
// and leaves the source's pin as it is.
bool ShareFile(const Database& db, const std::vector<std::string>& source,
               const std::vector<std::string>& project, int version, const ProjectEvent& base,
               std::string* err) {
  Item file;
  Location target;
  // The target is located directly because FindItem refuses the root, which may well receive a
  // shared file.
  if (!FindLiveKind(db, source, false, &file, err) || !LocateItem(db, project, &target, err))
    return false;
  if (target.kind != ItemKind::kProject || target.deleted) {
    *err = JoinProjectPath(project) + " is not an existing project";
    return false;
  }
  ProjectContents contents;
  std::string projectFolder = ProjectFolder(db, target.names);
  if (!ReadProjectContents(projectFolder, &contents, err)) return false;
  const std::string& name = file.names.back();
  // This also turns away a share into the file's own project, where the name is already listed.
  if (NameTaken(contents, name, nullptr)) {
    *err = contents.path + " holds " + name + " already";
    return false;
  }
  FileRecord record;
  if (!ReadRecord(file, &record, err)) return false;
  if (version > 0 && !CheckinNumber(record, std::to_string(version), version, err)) return false;
  std::string sourcePath = record.path;
  // Group 0 means not shared yet. On the first share the source itself needs a number and an index
  // entry, otherwise the group would hold the new path only.
  if (record.shareGroup == 0) {
    record.shareGroup = NextShareGroup(db);
    if (!WriteFileRecord(file.folder, record, err) ||
        !AddShare(db, record.shareGroup, sourcePath, err))
      return false;
  }
  std::vector<std::string> shared = target.names;
  shared.push_back(name);
  std::string folder = FileFolder(db, shared);
  // Takes over entries and group from the source. Path and pin belong to one place and are set
  // anew, so a pin at the source does not travel along.
  FileRecord copy = record;
  copy.path = JoinProjectPath(shared);
  copy.pinned = version;
  contents.items.push_back({false, false, name});
  if (!MakeDirectory(folder)) {
    *err = "Cannot create " + folder;
    return false;
  }
  ProjectEvent event = Event(base, ProjectAction::kShared, name);
  event.path = sourcePath;
  event.pin = version;
  // The bytes and the record come before the contents, so the project lists the file only once its
  // folder is complete.
  return CopyVersions(file.folder, folder, record, err) && WriteFileRecord(folder, copy, err) &&
         WriteProjectContents(projectFolder, contents, err) &&
         AddShare(db, record.shareGroup, copy.path, err) &&
         AppendProjectEvent(db, target.names, event, err);
}

// Takes one path out of its share group and gives it a new version with the bytes it shows now.
// Pinned at 2 of versions 1 to 4, it loses 3 and 4 and gets a version 3 branched at 2. The other
// paths keep their history.
bool BranchFile(const Database& db, const std::vector<std::string>& parts, const ProjectEvent& base,
                std::string* err) {
  Item file;
  FileRecord record;
  if (!FindLiveKind(db, parts, false, &file, err) || !ReadRecord(file, &record, err)) return false;
  if (record.shareGroup == 0) {
    *err = record.path + " is not shared";
    return false;
  }
  if (record.pinned > 0) DropEntriesAbove(file.folder, record.pinned, &record);
  record.pinned = 0;
  // The last number need not be a check-in, as labels can be numbered too, so the version with
  // bytes is asked for.
  const HistoryEntry* latest = StoredVersionOf(record, LastVersion(record));
  std::string bytes;
  if (!latest || !ReadVersionBytes(file.folder, latest->version, &bytes, err)) return false;
  // The project's "branched" counts as made first, below the file's own entry.
  ProjectEvent event = Event(base, ProjectAction::kBranched, ShownName(file));
  HistoryEntry branched;
  if (!TakeSequence(db, &event.sequence, err) || !TakeSequence(db, &branched.sequence, err))
    return false;
  branched.user = base.user;
  branched.date = base.date;
  branched.comment = base.comment;
  // `latest` points into `record.entries`. Its number is taken here because the push_back below
  // may move the entries and leave the pointer dangling.
  branched.branchedAt = latest->version;
  branched.version = LastVersion(record) + 1;
  std::string own = record.path;
  record.shareGroup = 0;
  record.entries.push_back(branched);
  if (!WriteWholeFile(file.folder + "/v" + std::to_string(branched.version), bytes)) {
    *err = "Cannot write " + file.folder + "/v" + std::to_string(branched.version);
    return false;
  }
  return WriteFileRecord(file.folder, record, err) &&
         EditShares(
             db,
             [&](int, std::string* path) {
               // Compares the whole path, so the other members stay in the group.
               if (EqualsIgnoringCase(*path, own)) path->clear();
             },
             err) &&
         AppendProjectEvent(db, file.parent, event, err);
}

// Changes the pin in this path's record alone; other paths of the same share group keep theirs.
// `version` must be 0 or a check-in of the file.
bool PinFile(const Database& db, const std::vector<std::string>& parts, int version,
             const ProjectEvent& base, std::string* err) {
  Item file;
  FileRecord record;
  if (!FindLiveKind(db, parts, false, &file, err) || !ReadRecord(file, &record, err)) return false;
  ProjectEvent event =
      Event(base, version > 0 ? ProjectAction::kPinned : ProjectAction::kUnpinned, ShownName(file));
  event.path = record.path;
  if (version == 0) {
    if (record.pinned == 0) {
      *err = record.path + " is not pinned";
      return false;
    }
    // With the pin gone from the record, this entry is what still tells where the file was pinned.
    event.pin = record.pinned;
  } else {
    if (!CheckinNumber(record, std::to_string(version), version, err)) return false;
    event.pin = version;
    // A pinned file may be pinned again without unpinning. The entry then holds both numbers; 0
    // means there was no pin before.
    event.previousPin = record.pinned;
  }
  record.pinned = version;
  return WriteFileRecord(file.folder, record, err) &&
         AppendProjectEvent(db, file.parent, event, err);
}

// Checks everything that can be refused before anything on disk changes, then goes folder, both
// contents, stored paths and the two entries.
bool MoveProject(const Database& db, const std::vector<std::string>& parts,
                 const std::vector<std::string>& newParent, const ProjectEvent& base,
                 std::string* err) {
  Item project;
  Location target;
  if (!FindLiveKind(db, parts, true, &project, err) || !LocateItem(db, newParent, &target, err))
    return false;
  std::string from = JoinProjectPath(project.names);
  std::string parentPath = JoinProjectPath(target.names);
  if (target.kind != ItemKind::kProject || target.deleted) {
    *err = JoinProjectPath(newParent) + " is not an existing project";
    return false;
  }
  // Refuses a target that is the project itself or lies below it, since a folder cannot move into
  // itself: $/A cannot go to $/A/B. The second test refuses the parent it already has.
  if (Reprefix(&parentPath, from, from) ||
      EqualsIgnoringCase(parentPath, JoinProjectPath(project.parent))) {
    *err = "$" + project.names.back() + " cannot move to " + parentPath;
    return false;
  }
  ProjectContents contents;
  std::string targetFolder = ProjectFolder(db, target.names);
  const std::string& name = project.names.back();
  if (!ReadProjectContents(targetFolder, &contents, err) ||
      !CheckNewName(target.names, name, true, err))
    return false;
  if (NameTaken(contents, name, nullptr)) {
    *err = contents.path + " holds " + name + " already";
    return false;
  }
  std::vector<std::string> moved = target.names;
  moved.push_back(name);
  // The folder goes first, because RewritePaths later reads the records at the new place.
  if (!RenamePath(project.folder, ProjectFolder(db, moved))) {
    *err = "Cannot move " + project.folder;
    return false;
  }
  project.parentContents.items.erase(project.parentContents.items.begin() +
                                     static_cast<std::ptrdiff_t>(project.index));
  contents.items.push_back({true, false, name});
  ProjectEvent to = Event(base, ProjectAction::kMovedTo, "$" + name);
  to.path = JoinProjectPath(moved);
  // Both entries carry the project's new path; they differ in the action. The "moved to" half goes
  // to the old parent, the "moved from" half to the new one.
  ProjectEvent fromEvent = to;
  fromEvent.action = ProjectAction::kMovedFrom;
  // The two halves take neighbouring numbers: the tree pairs them so.
  return WriteProjectContents(project.parentFolder, project.parentContents, err) &&
         WriteProjectContents(targetFolder, contents, err) &&
         RewritePaths(db, project, to.path, err) &&
         AppendProjectEvent(db, project.parent, to, err) &&
         AppendProjectEvent(db, target.names, fromEvent, err);
}

// The record is changed in memory, for the old and the new label entry together, and written once
// at the end.
bool LabelProject(const Database& db, const std::vector<std::string>& parts,
                  const std::string& label, const ProjectEvent& base, std::string* err) {
  Location location;
  if (!LocateItem(db, parts, &location, err)) return false;
  if (location.kind != ItemKind::kProject || location.deleted) {
    *err = JoinProjectPath(parts) + " is not an existing project";
    return false;
  }
  std::string folder = ProjectFolder(db, location.names);
  ProjectRecord record;
  if (!ReadProjectRecord(folder, &record, err)) return false;
  for (ProjectEvent& event : record.events) {
    if (event.action == ProjectAction::kLabeled && EqualsIgnoringCase(event.label, label)) {
      int number = event.version;
      // Clears user, date and label but keeps the number. Taking the entry out instead would leave
      // a gap, which ParseProjectRecord refuses.
      event = ProjectEvent();
      event.version = number;
      event.action = ProjectAction::kRemoved;
    }
  }
  ProjectEvent event = Event(base, ProjectAction::kLabeled, "");
  event.label = label;
  // Counts on from the last entry, removed ones included: with entries 1 to 3 and the label on 2,
  // entry 2 turns into "removed" and the new one gets 4.
  event.version = record.events.empty() ? 1 : record.events.back().version + 1;
  if (!TakeSequence(db, &event.sequence, err)) return false;
  record.events.push_back(event);
  return WriteProjectRecord(folder, record, err);
}

// Every path of a share group has its own copy of the history, so the same change is made at each.
// User, date and comment of `base` go into the file's entry; no project entry is written.
bool RollBackFile(const Database& db, const std::vector<std::string>& parts, int version,
                  const ProjectEvent& base, std::string* err) {
  Item file;
  FileRecord record;
  if (!FindLiveKind(db, parts, false, &file, err) || !ReadRecord(file, &record, err) ||
      !CheckinNumber(record, std::to_string(version), version, err))
    return false;
  // Compares with the newest check-in rather than the last number, which may belong to a label.
  if (StoredVersionOf(record, LastVersion(record))->version == version) {
    *err = "version " + std::to_string(version) + " is the latest of " + record.path;
    return false;
  }
  std::vector<std::string> members;
  int sequence = 0;  // one entry, written at every path
  if ((record.shareGroup > 0 && !ReadShareGroup(db, record.shareGroup, &members, err)) ||
      !TakeSequence(db, &sequence, err))
    return false;
  // An unshared file goes through the same loop as a group of one.
  if (members.empty()) members.push_back(record.path);
  for (const std::string& member : members) {
    std::vector<std::string> memberParts;
    if (!ParseProjectPath(member, &memberParts, err)) return false;
    std::string folder = FileFolder(db, memberParts);
    FileRecord own;
    std::string bytes;
    if (!ReadFileRecord(folder, &own, err) || !ReadVersionBytes(folder, version, &bytes, err))
      return false;
    // Must come before the new version is written: the old file of number version + 1 is among
    // those removed, and would otherwise take the new bytes with it.
    DropEntriesAbove(folder, version, &own);
    // A pin above `version` would name an entry that is gone: pinned at 5 and rolled back to 3,
    // the path is pinned at 3. An unpinned 0 stays 0.
    if (own.pinned > version) own.pinned = version;
    HistoryEntry entry;
    entry.user = base.user;
    entry.date = base.date;
    entry.comment = base.comment;
    entry.rolledBackTo = version;
    // The rollback reuses the first freed number: versions 1 to 5 rolled back to 3 leave 1 to 3
    // and a new 4 with the bytes of 3.
    entry.version = version + 1;
    entry.sequence = sequence;
    own.entries.push_back(entry);
    if (!WriteWholeFile(folder + "/v" + std::to_string(entry.version), bytes)) {
      *err = "Cannot write " + folder + "/v" + std::to_string(entry.version);
      return false;
    }
    if (!WriteFileRecord(folder, own, err)) return false;
  }
  return true;
}
