// The stand-in's database below SSDIR: plain text records and version files,
// laid out so that a project path maps straight to a folder. Implemented by
// database.cpp (layout, reading), records.cpp (the text formats),
// shares.cpp (the share index) and entries.cpp (new entries).
//
//   srcsafe.ini                 marks the folder as a database
//   faults.state                call counts of the fault switch (see faults.h)
//   faults.lock                 locked while a call counts
//   data/users.txt              one user a line: NAME or NAME<TAB>PASSWORD
//   data/projects/              the root project $/
//     contents.txt              "path $/...", then "project NAME" / "file NAME" lines
//     p-<folder name>/          a subproject, laid out the same way
//     history.txt               the project's own entries (see ProjectRecord)
//     f-<folder name>/          a file: history.txt and v1, v2, ... (the bytes of each version)
//   data/shares.txt             "GROUP<TAB>$/path": the paths that share one file
//   data/sequence.txt           the last number given to a new entry (see Moment)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dates.h"

struct User {
  std::string name;
  std::string password;  // empty: the user has none
};

struct Database {
  std::string root;         // SSDIR
  std::string projectsDir;  // root + "/data/projects"
  std::vector<User> users;
};

// kRemoved keeps the number of a label entry that a moved label took away.
enum class EntryKind { kVersion, kLabel, kRemoved };

/// One entry of a file's history: a version or a label put on the file.
/// Versions and numbered labels share one sequence of numbers: 1, 2, 3, ...
struct HistoryEntry {
  EntryKind kind = EntryKind::kVersion;
  int version = 0;    // versions: their number; labels: 0, or the number of their own entry
  std::string label;  // labels: the label's name; versions: a label put on them in their entry
  std::string user;
  DateTime date;
  std::vector<std::string> comment;       // the lines as typed; none for no comment
  std::vector<std::string> labelComment;  // versions with a label: that label's comment
  int branchedAt = 0;    // versions: "Branched at version N" in place of "Checked in"
  int rolledBackTo = 0;  // versions: "Rolled back to version N"
  int sequence = 0;      // see Moment
};

/// Where a new label goes in the file's history.
enum class LabelPlacement {
  kBlock,       // an entry of its own without a number (the 22-asterisk block)
  kOwnVersion,  // an entry of its own with the next version number
  kOnCheckin,   // into the entry of the latest version, which must be the newest entry
};

/// A file's history, oldest entry first.
struct FileRecord {
  std::string path;    // project path of the file, letter case as created
  int shareGroup = 0;  // not 0: the paths of data/shares.txt with this number hold the same file
  int pinned = 0;      // not 0: this path holds that version
  std::vector<HistoryEntry> entries;
};

struct ContentsItem {
  bool project = false;
  bool deleted = false;  // kept, recoverable, but not reachable by name
  std::string name;
};

struct ProjectContents {
  std::string path;                 // project path, letter case as created
  std::vector<ContentsItem> items;  // in the order they were made
};

enum class ProjectAction {
  kCreated,
  kAdded,
  kDeleted,
  kRecovered,
  kDestroyed,
  kPurged,
  kRenamed,
  kShared,
  kBranched,
  kMovedTo,
  kMovedFrom,
  kPinned,
  kUnpinned,
  kLabeled,
  kRemoved,  // the number of a label entry that a moved label took away
};

/// One entry of a project's own history. Every entry has a number of its own.
struct ProjectEvent {
  int version = 0;
  ProjectAction action = ProjectAction::kCreated;
  std::string item;     // the name as this project shows it, "$name" for a subproject
  std::string newName;  // renamed: the new name
  // shared: the source; pinned, unpinned: the file's path here; moved: the
  // subproject's current path (kept current as it moves on, as the client shows it)
  std::string path;
  int pin = 0;          // shared at a version, pinned: N; unpinned: the version it was held at
  int previousPin = 0;  // pinned: the version held before, 0 for none
  bool sharedWording = false;  // pinned: written "$/path;N shared", as older clients do
  std::string label;           // labeled
  std::string user;
  DateTime date;
  std::vector<std::string> comment;  // labeled: the label comment
  int sequence = 0;                  // see Moment
};

struct ProjectRecord {
  std::string path;
  std::vector<ProjectEvent> events;  // oldest first
};

/// When an entry was made. The client keeps an entry's time to the second but
/// shows the minute; the database keeps the minute and numbers every new entry
/// in the order it was made (`sequence`), so entries of one minute keep their
/// true order. Records written before the database numbered its entries have
/// 0 there: they were made before every numbered one.
struct Moment {
  std::string minute;  // ISO, sorts as time does
  int sequence = 0;
};
Moment MadeAt(const HistoryEntry& entry);
Moment MadeAt(const ProjectEvent& event);
/// After every entry of that minute.
Moment EndOfMinute(const DateTime& date);
/// By minute, then by sequence. Entries of one minute that both lack a
/// sequence compare equal: their callers keep an order of their own.
bool operator<(const Moment& a, const Moment& b);

enum class ItemKind { kNone, kProject, kFile };

/// Where a project path leads, found through the projects' contents.
struct Location {
  ItemKind kind = ItemKind::kNone;
  bool deleted = false;            // the item or a project above it is deleted
  std::vector<std::string> names;  // the names as stored (letter case as created)
};

bool CreateDatabase(const std::string& root, std::string* err);
bool OpenDatabase(const std::string& root, Database* db, std::string* err);

/// Ignores ASCII letter case, as the client does for user names.
const User* FindUser(const Database& db, const std::string& name);
bool AddUser(const Database& db, const User& user, std::string* err);

std::string ProjectFolder(const Database& db, const std::vector<std::string>& parts);
std::string FileFolder(const Database& db, const std::vector<std::string>& parts);
bool ProjectExists(const Database& db, const std::vector<std::string>& parts);
bool FileExists(const Database& db, const std::vector<std::string>& parts);

bool ReadProjectContents(const std::string& folder, ProjectContents* contents, std::string* err);
bool ReadFileRecord(const std::string& folder, FileRecord* record, std::string* err);
bool ReadVersionBytes(const std::string& folder, int version, std::string* bytes, std::string* err);
/// The `pinned` of a file's record, read from its head alone (the listing reads every file's).
bool ReadPinnedVersion(const std::string& folder, int* pinned, std::string* err);
/// Follows the contents from the root; kNone when a name is not there.
bool LocateItem(const Database& db, const std::vector<std::string>& parts, Location* location,
                std::string* err);
bool WriteProjectContents(const std::string& folder, const ProjectContents& contents,
                          std::string* err);
/// A project without a history file has no entries yet.
bool ReadProjectRecord(const std::string& folder, ProjectRecord* record, std::string* err);
bool WriteProjectRecord(const std::string& folder, const ProjectRecord& record, std::string* err);
bool WriteFileRecord(const std::string& folder, const FileRecord& record, std::string* err);
std::string FormatProjectRecord(const ProjectRecord& record);
bool ParseProjectRecord(const std::string& text, ProjectRecord* record, std::string* err);
/// Gives the next number of data/sequence.txt to a new entry.
bool TakeSequence(const Database& db, int* sequence, std::string* err);
/// The last number given (0 for none), and setting it, for a caller that numbers many entries.
bool ReadLastSequence(const Database& db, int* last, std::string* err);
bool WriteLastSequence(const Database& db, int last, std::string* err);

/// Numbers the event and appends it to the project's history; an event
/// without a sequence takes the next one.
bool AppendProjectEvent(const Database& db, const std::vector<std::string>& parts,
                        ProjectEvent event, std::string* err);

/// The highest number of a version or numbered label; 0 for none.
int LastVersion(const FileRecord& record);

/// The version whose bytes number `number` holds: the version itself, or for
/// a numbered label the version before it. Null when no entry has the number.
const HistoryEntry* StoredVersionOf(const FileRecord& record, int number);

std::string FormatFileRecord(const FileRecord& record);
bool ParseFileRecord(const std::string& text, FileRecord* record, std::string* err);

/// Creates the project and its missing parents; fails when it exists already.
/// Each new project gets its "Created" entry and its parent "$name added",
/// with the user, date and comment of `base`.
bool CreateProject(const Database& db, const std::vector<std::string>& parts,
                   const ProjectEvent& base, std::string* err);

/// Stores a file that is new to its (existing) project, with all its versions:
/// versions[i] holds the bytes of the record's (i + 1)-th version entry. The
/// entries keep the sequences they carry.
bool StoreNewFile(const Database& db, const std::vector<std::string>& parts,
                  const FileRecord& record, const std::vector<std::string>& versions,
                  std::string* err);

/// Adds the next version (its number and sequence are assigned here) to an
/// existing file, and to every path that shares it.
bool AppendVersion(const Database& db, const std::vector<std::string>& parts, HistoryEntry entry,
                   const std::string& bytes, std::string* err);
/// `entry` gives the label's name, comment, user and date; with kOnCheckin
/// the version's own user, date and sequence stay, else the label takes the
/// next sequence. Every path that shares the file gets it.
bool AppendLabel(const Database& db, const std::vector<std::string>& parts,
                 const HistoryEntry& entry, LabelPlacement placement, std::string* err,
                 int onVersion = 0);

/// Applies the label to the record as AppendLabel does, in memory. A name
/// that an older entry carries moves: that label entry is removed (its
/// number stays taken), or that check-in loses the label. With `onVersion`
/// set, the label goes into that check-in's entry (placement is ignored).
bool PlaceLabel(FileRecord* record, const HistoryEntry& entry, LabelPlacement placement,
                std::string* err, int onVersion = 0);

/// The paths (stored case) that share the file of group `group`.
bool ReadShareGroup(const Database& db, int group, std::vector<std::string>* paths,
                    std::string* err);
/// Rewrites data/shares.txt: `edit` gets each "group, path" line and may change
/// the path or clear it (the line goes).
bool EditShares(const Database& db, const std::function<void(int, std::string*)>& edit,
                std::string* err);
bool AddShare(const Database& db, int group, const std::string& path, std::string* err);
int NextShareGroup(const Database& db);
