// The project report reader: the report `ss HISTORY "<project>"` (without
// -R) writes for one project, into the project's own events.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "sourcesafe/history.h"

namespace tessark {

/// What a project's own entry says happened, by its action line.
enum class ProjectAction {
  kCreated,       ///< "Created": the project itself
  kAdded,         ///< "name added", "$sub added"
  kDeleted,       ///< "name deleted"
  kRecovered,     ///< "name recovered"
  kDestroyed,     ///< "name destroyed"
  kPurged,        ///< "name purged"
  kRenamed,       ///< "old renamed to new", "$old renamed to $new"
  kShared,        ///< "$/path shared"
  kSharedPinned,  ///< "$/path;N shared": the share holds version N
  kBranched,      ///< "name branched"
  kMovedFrom,     ///< "$sub moved from $/path"
  kMovedTo,       ///< "$sub moved to $/path"
  kPinned,        ///< "$/path pinned to version N"
  kUnpinned,      ///< "$/path unpinned"
  kLabeled,       ///< "Labeled": a label on the project, or on one above it
  kOther,         ///< any other action line, kept as written
};

/// One entry of the project's own.
struct ProjectEvent {
  int32_t number = 0;  ///< the entry's number; 0 for a label from above
  ProjectAction action = ProjectAction::kOther;
  bool subproject = false;  ///< the item is a project (its name has a leading "$")
  /// The item's bare name, without "$": the old name of a rename, the last
  /// part of the path of a path line; empty for "Created" and labels.
  std::string name;
  std::string newName;     ///< the new name of a rename
  std::string path;        ///< the "$/..." of a share, pin, unpin or move
  int32_t version = 0;     ///< the N of ";N shared" and "pinned to version N"
  std::string actionLine;  ///< the action line as written
  bool hasUserLine = false;
  std::string user, date, time;  ///< the user line's fields as written
  std::string comment;           ///< as a version's comment
  std::string labelName;         ///< kLabeled: from `Label: "name"`
  std::string labelComment;      ///< kLabeled: from "Label comment:" on
  /// A label block without a number: a label put on a project above.
  bool fromAbove = false;
  /// The other ways the action line can be read, where its names hold the
  /// report's own words ("old added renamed to new deleted"): each as an
  /// event of its own; empty for most lines.
  std::vector<ProjectEvent> otherReadings;
  /// The entry's place in the report, oldest first, counting the items'
  /// entries too: inside one report that is the true order of its entries.
  int32_t position = 0;
};

/// An entry of a file directly in the project: its contents are the file's
/// own report's, but its place orders it among the project's events.
struct ItemEntry {
  std::string name;     ///< the bare name of its header
  int32_t version = 0;  ///< its number; 0 for a label block of the item
  std::string label;    ///< the name of its `Label:` line: a file label here
  std::string action;   ///< "Checked in $/P", "Branched at version 2", ...
  int32_t position = 0;
  bool hasUserLine = false;
  std::string user, date, time;  ///< the user line's fields as written
};

struct ProjectHistory {
  std::vector<ProjectEvent> events;  ///< oldest first
  std::vector<ItemEntry> items;      ///< oldest first
  /// Entry numbers lost from the report, as FileHistory::missing.
  std::vector<int32_t> missing;
  int32_t missingCount = 0;
  bool damaged = false;  ///< the report holds a NUL byte
};

/// Reads the project report `text`: the project's own entries (version
/// headers) and label blocks, in the file report's rules of position, cut
/// entries and lost numbers (ParseHistory); of the entries of the items
/// below it (five-asterisk headers) only the name, number, action and place
/// are kept. Names in action lines are
/// bare and may hold blanks and dots, so the action's keywords are matched
/// at the line's end. Prints nothing.
ProjectHistory ParseProjectHistory(std::string_view text, LeadByteTest isLead);

}  // namespace tessark
