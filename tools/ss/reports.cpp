/*
 * Builds the text of three reports: a project listing, one file's history and one project's
 * history. The listing walks the project folders and appends every block to a single Listing,
 * which also carries the running item count. The two histories turn entries into Blocks, each a
 * time with its finished text, in lists that run oldest first. Interleave then merges those lists
 * and writes them newest first, so the histories rely on their input being in order.
 */
#include "reports.h"

#include <algorithm>

#include "names.h"
#include "text.h"

namespace {

// Appends the block of the project in `folder` and, when recursive, the blocks of its subprojects
// depth first. Text and count add to what `listing` already holds, so the first caller has to pass
// a fresh one. On false the listing keeps what was built before the failure.
bool AppendBlocks(const std::string& folder, bool recursive, Listing* listing, std::string* err) {
  ProjectContents contents;
  if (!ReadProjectContents(folder, &contents, err)) return false;
  // Deleted items are kept but not listed.
  std::vector<std::string> projects, files;
  for (const ContentsItem& item : contents.items)
    if (!item.deleted) (item.project ? projects : files).push_back(item.name);
  // This order serves twice: for the names inside the block and, further down, for the order in
  // which the subprojects' own blocks follow.
  std::sort(projects.begin(), projects.end());
  std::sort(files.begin(), files.end());
  std::string& text = listing->text;
  text += contents.path + ":\r\n";
  if (projects.empty() && files.empty()) text += "No items found under " + contents.path + "\r\n";
  for (const std::string& name : projects) text += "$" + name + "\r\n";
  for (const std::string& name : files) {
    // A path pinned in its project shows its version, in the client's version syntax.
    int pinned = 0;
    // The prefixes "f-" and "p-" keep a file and a subproject of the same name in separate
    // folders.
    if (!ReadPinnedVersion(folder + "/f-" + StoredFolderName(name), &pinned, err)) return false;
    text += name + (pinned > 0 ? ";" + std::to_string(pinned) : "") + "\r\n";
  }
  // Each block counts its own project and its files. A recursive listing counts a subproject when
  // that one's block is appended, a flat one has to add them here. With 2 files and one subproject
  // of 3 files, flat gives 1 + 2 + 1 = 4 and recursive (1 + 2) + (1 + 3) = 7.
  listing->items += 1 + static_cast<int>(files.size());
  if (!recursive) {
    listing->items += static_cast<int>(projects.size());
    return true;
  }
  for (const std::string& name : projects) {
    text += "\r\n";
    if (!AppendBlocks(folder + "/p-" + StoredFolderName(name), true, listing, err)) return false;
  }
  return true;
}

// The label stands before the first line only. No lines write nothing at all, while a single empty
// line still writes the label.
void AppendComment(const char* label, const std::vector<std::string>& lines, std::string* text) {
  for (size_t i = 0; i < lines.size(); ++i)
    *text += (i == 0 ? std::string(label) : std::string()) + lines[i] + "\r\n";
}

// Entries with a number always carry the line, "Label comment: " alone when empty.
void AppendLabelComment(const std::vector<std::string>& lines, std::string* text) {
  if (lines.empty())
    *text += "Label comment: \r\n";
  else
    AppendComment("Label comment: ", lines, text);
}

// The widths keep the columns aligned: in month-first order "1/02/05" and "3:04p" are one short of
// 8 and 6 and get a leading space, where "12/31/04" and "11:40a" fill them.
std::string UserLine(const HistoryEntry& entry, DateOrder order) {
  return "User: " + PadRight(entry.user, 12) +
         " Date: " + PadLeft(FormatClientDate(entry.date, order), 8) +
         "   Time: " + PadLeft(FormatClientTime(entry.date, order), 6) + "\r\n";
}

std::string ProjectOf(const std::string& filePath) {
  // The root keeps its slash: in "$/f.txt" the last slash is at 1 and the result is "$/", in
  // "$/P/f.txt" it is at 3 and the result is "$/P".
  size_t slash = filePath.rfind('/');
  return slash <= 1 ? "$/" : filePath.substr(0, slash);
}

}  // namespace

bool BuildListing(const Database& db, const std::vector<std::string>& parts, bool recursive,
                  Listing* listing, std::string* err) {
  *listing = Listing();
  if (!AppendBlocks(ProjectFolder(db, parts), recursive, listing, err)) return false;
  // The named project itself counts as 1, so an empty one is a success with `found` false and no
  // closing count.
  listing->found = listing->items > 1;
  if (listing->found) listing->text += "\r\n" + std::to_string(listing->items) + " item(s)\r\n";
  return true;
}

namespace {

// The action of a version entry and what follows it.
std::string VersionBody(const HistoryEntry& entry, const std::string& filePath, DateOrder order) {
  std::string text;
  if (!entry.label.empty()) text += "Label: \"" + entry.label + "\"\r\n";
  text += UserLine(entry, order);
  if (entry.kind == EntryKind::kVersion) {
    // A branch goes before a rollback and both before the version number, so a version 1 that
    // began as a branch is not reported as created.
    if (entry.branchedAt > 0)
      text += "Branched at version " + std::to_string(entry.branchedAt) + "\r\n";
    else if (entry.rolledBackTo > 0)
      text += "Rolled back to version " + std::to_string(entry.rolledBackTo) + "\r\n";
    else
      text += entry.version == 1 ? "Created\r\n" : "Checked in " + ProjectOf(filePath) + "\r\n";
    AppendComment("Comment: ", entry.comment, &text);
    // A labelled check-in has two comments, its own in `comment` and the label's in
    // `labelComment`. In a label entry `comment` is the label's.
    if (!entry.label.empty()) AppendLabelComment(entry.labelComment, &text);
  } else {
    text += "Labeled\r\n";
    // A label block without number shows no comment line when it has none.
    if (entry.version > 0)
      AppendLabelComment(entry.comment, &text);
    else
      AppendComment("Label comment: ", entry.comment, &text);
  }
  return text + "\r\n";
}

// Padding to 4 keeps the right-hand stars in one column for numbers up to 9999.
std::string VersionHeader(int version) {
  return "*****************  Version " + PadRight(std::to_string(version), 4) +
         "*****************\r\n";
}

const char kLabelHeader[] = "**********************\r\n";

// Copies a project's label into a HistoryEntry so that VersionBody prints it like a file's own.
// The path can stay empty because only the check-in line of a version uses it.
std::string InheritedLabel(const ProjectEvent& label, DateOrder order) {
  HistoryEntry entry;
  entry.kind = EntryKind::kLabel;
  entry.label = label.label;
  entry.user = label.user;
  entry.date = label.date;
  entry.comment = label.comment;
  return kLabelHeader + VersionBody(entry, "", order);
}

// Shares its name with the enum. Before "::" the name means the enum, since lookup there passes
// over functions; ProjectAction(event) calls this function.
std::string ProjectAction(const ProjectEvent& event) {
  std::string item = event.item;
  switch (event.action) {
    case ProjectAction::kCreated:
      return "Created";
    case ProjectAction::kAdded:
      return item + " added";
    case ProjectAction::kDeleted:
      return item + " deleted";
    case ProjectAction::kRecovered:
      return item + " recovered";
    case ProjectAction::kDestroyed:
      return item + " destroyed";
    case ProjectAction::kPurged:
      return item + " purged";
    case ProjectAction::kRenamed:
      return item + " renamed to " + event.newName;
    case ProjectAction::kShared:
      return event.path + (event.pin > 0 ? ";" + std::to_string(event.pin) : "") + " shared";
    case ProjectAction::kBranched:
      return item + " branched";
    case ProjectAction::kMovedTo:
      return item + " moved to " + event.path;
    case ProjectAction::kMovedFrom:
      return item + " moved from " + event.path;
    case ProjectAction::kPinned:
      // The same pin can read in two ways: with `sharedWording` as "$/P/a.c;3 shared", without it
      // as "$/P/a.c pinned to version 3".
      if (event.sharedWording) return event.path + ";" + std::to_string(event.pin) + " shared";
      return event.path + " pinned to version " + std::to_string(event.pin);
    case ProjectAction::kUnpinned:
      return event.path + " unpinned";
    default:
      return "Labeled";
  }
}

// The HistoryEntry only carries user and date into UserLine. A label puts its name above that
// line, other actions put their sentence below it.
std::string OwnEntry(const ProjectEvent& event, DateOrder order) {
  HistoryEntry entry;
  entry.user = event.user;
  entry.date = event.date;
  std::string text = VersionHeader(event.version);
  if (event.action == ProjectAction::kLabeled) {
    text += "Label: \"" + event.label + "\"\r\n" + UserLine(entry, order) + "Labeled\r\n";
    AppendLabelComment(event.comment, &text);
    return text + "\r\n";
  }
  text += UserLine(entry, order) + ProjectAction(event) + "\r\n";
  AppendComment("Comment: ", event.comment, &text);
  return text + "\r\n";
}

// One entry of a report and when it was made.
struct Block {
  Moment made;
  std::string text;
};

// Merges sources that each run oldest first into one report, newest first, by
// when the entries were made; where that leaves two equal (one minute, no
// sequences) an earlier source counts as older.
std::string Interleave(const std::vector<std::vector<Block>>& sources) {
  // next[i] is the first block of source i not merged yet. Only these heads are compared, so a
  // block out of order would hold back the ones behind it.
  std::vector<size_t> next(sources.size(), 0);
  std::vector<const Block*> merged;
  for (;;) {
    int best = -1;
    // The strict comparison leaves a tie with the earlier source. From A at 15:03 and 15:05 and B
    // at 15:04 and 15:05 the merge is A, B, A, B, and the report, written backwards, starts with
    // B's 15:05.
    for (size_t i = 0; i < sources.size(); ++i)
      if (next[i] < sources[i].size() &&
          (best < 0 ||
           sources[i][next[i]].made <
               sources[static_cast<size_t>(best)][next[static_cast<size_t>(best)]].made))
        best = static_cast<int>(i);
    if (best < 0) break;
    merged.push_back(&sources[static_cast<size_t>(best)][next[static_cast<size_t>(best)]++]);
  }
  std::string text;
  for (auto block = merged.rbegin(); block != merged.rend(); ++block) text += (*block)->text;
  return text;
}

std::vector<Block> LabelBlocks(const std::vector<ProjectEvent>& labels, DateOrder order) {
  std::vector<Block> blocks;
  for (const ProjectEvent& label : labels)
    blocks.push_back({MadeAt(label), InheritedLabel(label, order)});
  return blocks;
}

}  // namespace

std::string FormatHistory(const FileRecord& record, DateOrder order,
                          const std::vector<ProjectEvent>& inherited) {
  std::string text = "History of " + record.path + " ...\r\n\r\n";
  std::vector<Block> own;
  for (const HistoryEntry& entry : record.entries) {
    // Removed entries are left out without renumbering, so the report can show a gap in the
    // versions.
    if (entry.kind == EntryKind::kRemoved) continue;
    own.push_back(
        {MadeAt(entry), (entry.version > 0 ? VersionHeader(entry.version) : kLabelHeader) +
                            VersionBody(entry, record.path, order)});
  }
  // The file's own entries come first as a source, so at equal times an inherited label stands
  // above them.
  return text + Interleave({own, LabelBlocks(inherited, order)});
}

std::string FormatProjectHistory(const ProjectRecord& project, const std::vector<FileRecord>& files,
                                 DateOrder order, const std::vector<ProjectEvent>& inherited) {
  // One dot for the project and one for each file: two files give "...".
  std::string text =
      "Building list for " + project.path + std::string(files.size() + 1, '.') + "\r\n\r\n";
  // Source 0 holds the project's own events, then come the files in the order given and last the
  // inherited labels. This order settles equal times.
  std::vector<std::vector<Block>> sources(1);
  for (const ProjectEvent& event : project.events)
    if (event.action != ProjectAction::kRemoved)
      sources[0].push_back({MadeAt(event), OwnEntry(event, order)});
  for (const FileRecord& file : files) {
    std::string name = file.path.substr(file.path.rfind('/') + 1);
    std::vector<Block> blocks;
    for (const HistoryEntry& entry : file.entries) {
      if (entry.kind == EntryKind::kRemoved) continue;
      std::string header = "*****  " + name + "  *****\r\n";
      if (entry.version > 0) header += "Version " + std::to_string(entry.version) + "\r\n";
      blocks.push_back({MadeAt(entry), header + VersionBody(entry, file.path, order)});
    }
    sources.push_back(blocks);
  }
  sources.push_back(LabelBlocks(inherited, order));
  return text + Interleave(sources);
}
