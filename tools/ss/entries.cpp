// New entries in the database: projects, files, versions, labels and
// project events, each numbered, at every path that shares the file.
#include <algorithm>

#include "database.h"
#include "database_files.h"
#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

// Every name that enters the database passes here, so no folder leaves it.
bool CheckNewPath(const std::vector<std::string>& parts, bool project, std::string* err) {
  std::string why;
  // Looks at the last part alone. CreateProject calls this for each level it makes, and
  // StoreNewFile requires an existing parent, so the parts above need no check here.
  if (!(project ? CheckProjectName(parts.back(), &why) : CheckItemName(parts.back(), &why))) {
    *err = "Invalid name: " + why;
    return false;
  }
  if (JoinProjectPath(parts).size() <= kMaxProjectPath) return true;
  *err = "A project path has at most 259 characters: " + JoinProjectPath(parts);
  return false;
}

// A check-in stays and loses only its label, a numbered label becomes a kRemoved entry, and an
// unnumbered one goes. The erase can move entries, so pointers into the vector don't survive the
// call.
bool RemoveLabelNamed(std::vector<HistoryEntry>* entries, const std::string& name) {
  bool removed = false;
  for (HistoryEntry& entry : *entries) {
    if (entry.kind == EntryKind::kRemoved || !EqualsIgnoringCase(entry.label, name)) continue;
    if (entry.kind == EntryKind::kVersion) {
      entry.label.clear();
      entry.labelComment.clear();
    } else if (entry.version > 0) {
      // The fresh entry drops name, user, date and comment and keeps just the number. LastVersion
      // still counts it, so after a removed 3 the next number is 4.
      HistoryEntry removed;
      removed.kind = EntryKind::kRemoved;
      removed.version = entry.version;
      entry = removed;
    } else {
      entry.kind = EntryKind::kRemoved;  // an unnumbered block leaves no trace
    }
    removed = true;
  }
  // Unnumbered removed blocks carry no number to keep.
  entries->erase(std::remove_if(entries->begin(), entries->end(),
                                [](const HistoryEntry& e) {
                                  return e.kind == EntryKind::kRemoved && e.version == 0;
                                }),
                 entries->end());
  return removed;
}

}  // namespace

// Reads the whole history, adds the event and writes it back. event is a copy, so the caller
// doesn't see the numbers given here.
bool AppendProjectEvent(const Database& db, const std::vector<std::string>& parts,
                        ProjectEvent event, std::string* err) {
  std::string folder = ProjectFolder(db, parts);
  ProjectRecord record;
  if (!ReadProjectRecord(folder, &record, err)) return false;
  event.version = record.events.empty() ? 1 : record.events.back().version + 1;
  if (event.sequence == 0 && !TakeSequence(db, &event.sequence, err)) return false;
  record.events.push_back(event);
  return WriteProjectRecord(folder, record, err);
}

// Works from the top down and finishes each level, events included, before the next. For A/B/C
// where A exists, it makes B, then C; a failure at C leaves B in place.
bool CreateProject(const Database& db, const std::vector<std::string>& parts,
                   const ProjectEvent& base, std::string* err) {
  if (parts.empty()) {
    *err = "$/ exists already";
    return false;
  }
  for (size_t depth = 1; depth <= parts.size(); ++depth) {
    std::vector<std::string> prefix(parts.begin(), parts.begin() + depth);
    std::string path = JoinProjectPath(prefix);
    if (ProjectExists(db, prefix)) {
      if (depth < parts.size()) continue;
      *err = path + " exists already";
      return false;
    }
    if (FileExists(db, prefix)) {
      *err = path + " exists already as a file";
      return false;
    }
    if (!CheckNewPath(prefix, true, err)) return false;
    std::string folder = ProjectFolder(db, prefix);
    std::string parentContents = ContentsPath(ProjectFolder(db, ParentParts(prefix)));
    // The parent's line comes last, so the parent doesn't list a project whose folder or contents
    // couldn't be made.
    if (!MakeDirectory(folder) ||
        !WriteWholeFile(ContentsPath(folder), FormatContentsHeader(path)) ||
        !AppendToFile(parentContents, "project " + prefix.back() + "\r\n")) {
      *err = "Cannot create " + folder;
      return false;
    }
    ProjectEvent created = base;
    created.action = ProjectAction::kCreated;
    ProjectEvent added = base;
    added.action = ProjectAction::kAdded;
    added.item = "$" + prefix.back();
    // The comment stays on the created event alone.
    added.comment.clear();
    if (!AppendProjectEvent(db, prefix, created, err) ||
        !AppendProjectEvent(db, ParentParts(prefix), added, err))
      return false;
  }
  return true;
}

bool StoreNewFile(const Database& db, const std::vector<std::string>& parts,
                  const FileRecord& record, const std::vector<std::string>& versions,
                  std::string* err) {
  if (parts.empty()) {
    *err = "$/ is a project, not a file";
    return false;
  }
  if (!CheckNewPath(parts, false, err)) return false;
  std::vector<std::string> parent = ParentParts(parts);
  if (!ProjectExists(db, parent)) {
    *err = JoinProjectPath(parent) + " is not an existing project";
    return false;
  }
  if (FileExists(db, parts) || ProjectExists(db, parts)) {
    *err = record.path + " exists already";
    return false;
  }
  std::string folder = FileFolder(db, parts);
  if (!MakeDirectory(folder)) {
    *err = "Cannot create " + folder;
    return false;
  }
  // Counts check-ins only, passing over labels: version 1, label 2 and version 3 with two byte
  // strings give v1 and v3.
  size_t next = 0;
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind != EntryKind::kVersion || next == versions.size()) continue;
    if (!WriteWholeFile(VersionPath(folder, entry.version), versions[next++])) {
      *err = "Cannot write " + VersionPath(folder, entry.version);
      return false;
    }
  }
  // FileExists looks for this history, so it is written after the bytes: if those fail, no file
  // counts as existing. The parent's line follows last.
  if (!WriteFileRecord(folder, record, err)) return false;
  std::string parentContents = ContentsPath(ProjectFolder(db, parent));
  if (AppendToFile(parentContents, "file " + parts.back() + "\r\n")) return true;
  *err = "Cannot write " + parentContents;
  return false;
}

bool AppendVersion(const Database& db, const std::vector<std::string>& parts, HistoryEntry entry,
                   const std::string& bytes, std::string* err) {
  FileRecord record;
  if (!ReadFileRecord(FileFolder(db, parts), &record, err)) return false;
  if (record.pinned > 0) {
    *err = record.path + " is pinned to version " + std::to_string(record.pinned) +
           ": unpin it to check in";
    return false;
  }
  entry.kind = EntryKind::kVersion;
  // Taken once, outside the edit, so the check-in has the same sequence at every path that shares
  // the file.
  if (!TakeSequence(db, &entry.sequence, err)) return false;
  return EditSharedFile(
      db, parts,
      [&](const std::string& folder, FileRecord* member) {
        // Each path gets its own copy, numbered after its own last entry. The bytes are written
        // before the record names them.
        HistoryEntry own = entry;
        own.version = LastVersion(*member) + 1;
        if (!WriteWholeFile(VersionPath(folder, own.version), bytes)) {
          *err = "Cannot write " + VersionPath(folder, own.version);
          return false;
        }
        member->entries.push_back(own);
        return true;
      },
      err);
}

bool PlaceLabel(FileRecord* record, const HistoryEntry& entry, LabelPlacement placement,
                std::string* err, int onVersion) {
  // Must come before a pointer into entries is taken and before LastVersion is read. It also lets
  // a check-in that already has this label take it again. If placing fails below, the record in
  // memory has already lost the old label.
  RemoveLabelNamed(&record->entries, entry.label);
  if (placement == LabelPlacement::kOnCheckin || onVersion > 0) {
    HistoryEntry* target = nullptr;
    for (HistoryEntry& candidate : record->entries) {
      // There is no break, so without onVersion the last entry that isn't removed becomes the
      // target; if that is a label, the test below refuses it.
      if (onVersion > 0 ? candidate.version == onVersion : candidate.kind != EntryKind::kRemoved)
        target = &candidate;
    }
    if (!target || target->kind != EntryKind::kVersion || !target->label.empty()) {
      *err = (onVersion > 0 ? "version " + std::to_string(onVersion)
                            : std::string("the newest entry")) +
             " of " + record->path + " is not a check-in without a label";
      return false;
    }
    target->label = entry.label;
    target->labelComment = entry.comment;
    return true;
  }
  HistoryEntry label = entry;
  label.kind = EntryKind::kLabel;
  // With versions 1 and 2 and the moved label at 3, the removed 3 still counts and the label gets
  // 4. kBlock gives 0.
  label.version = placement == LabelPlacement::kOwnVersion ? LastVersion(*record) + 1 : 0;
  label.labelComment.clear();
  record->entries.push_back(label);
  return true;
}

bool AppendLabel(const Database& db, const std::vector<std::string>& parts,
                 const HistoryEntry& entry, LabelPlacement placement, std::string* err,
                 int onVersion) {
  HistoryEntry label = entry;
  // One sequence serves every path. PlaceLabel leaves it unused when the label goes into a
  // check-in.
  if (!TakeSequence(db, &label.sequence, err)) return false;
  return EditSharedFile(
      db, parts,
      [&](const std::string&, FileRecord* member) {
        return PlaceLabel(member, label, placement, err, onVersion);
      },
      err);
}
