// The stand-in's database below SSDIR: plain text records and version files,
// laid out so that a project path maps straight to a folder.
//
//   srcsafe.ini                 marks the folder as a database
//   faults.state                call counts of the fault switch (see faults.h)
//   faults.lock                 locked while a call counts
//   data/users.txt              one user a line: NAME or NAME<TAB>PASSWORD
//   data/projects/              the root project $/
//     contents.txt              "path $/...", then "project NAME" / "file NAME" lines
//     p-<folder name>/          a subproject, laid out the same way
//     f-<folder name>/          a file: history.txt and v1, v2, ... (the bytes of each version)
#pragma once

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

enum class EntryKind { kVersion, kLabel };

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
};

/// Where a new label goes in the file's history.
enum class LabelPlacement {
  kBlock,       // an entry of its own without a number (the 22-asterisk block)
  kOwnVersion,  // an entry of its own with the next version number
  kOnCheckin,   // into the entry of the latest version, which must be the newest entry
};

/// A file's history, oldest entry first.
struct FileRecord {
  std::string path;  // project path of the file, letter case as created
  std::vector<HistoryEntry> entries;
};

struct ProjectContents {
  std::string path;  // project path, letter case as created
  std::vector<std::string> projects;
  std::vector<std::string> files;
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
/// The highest number of a version or numbered label; 0 for none.
int LastVersion(const FileRecord& record);

/// The version whose bytes number `number` holds: the version itself, or for
/// a numbered label the version before it. Null when no entry has the number.
const HistoryEntry* StoredVersionOf(const FileRecord& record, int number);

std::string FormatFileRecord(const FileRecord& record);
bool ParseFileRecord(const std::string& text, FileRecord* record, std::string* err);

/// Creates the project and its missing parents; fails when it exists already.
bool CreateProject(const Database& db, const std::vector<std::string>& parts, std::string* err);

/// Stores a file that is new to its (existing) project, with all its versions:
/// versions[i] holds the bytes of the record's (i + 1)-th version entry.
bool StoreNewFile(const Database& db, const std::vector<std::string>& parts,
                  const FileRecord& record, const std::vector<std::string>& versions,
                  std::string* err);

/// Adds the next version (its number is assigned here) or a label to an existing file.
bool AppendVersion(const Database& db, const std::vector<std::string>& parts, HistoryEntry entry,
                   const std::string& bytes, std::string* err);
/// `entry` gives the label's name, comment, user and date; with kOnCheckin
/// the version's own user and date stay.
bool AppendLabel(const Database& db, const std::vector<std::string>& parts,
                 const HistoryEntry& entry, LabelPlacement placement, std::string* err);

/// Applies the label to the record as AppendLabel does, in memory.
bool PlaceLabel(FileRecord* record, const HistoryEntry& entry, LabelPlacement placement,
                std::string* err);
