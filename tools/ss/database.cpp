// The database's layout and its reading: creating and opening it, users,
// folders, contents, finding an item, reading records and versions, the
// sequence of new entries. Its text formats are in records.cpp, the share
// index in shares.cpp, new entries in entries.cpp.
#include "database.h"

#include <limits>

#include "database_files.h"
#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

// Maps project paths to folders on disk and turns the text files there into structs and back.
// OpenDatabase fills a Database, from which the other functions build folder names; apart from its
// user list nothing is cached, so each read goes to disk. Readers take in a whole file, cut it
// with RecordLines and SplitKey, and report bad lines through Corrupt. LocateItem walks the
// contents files from the root, while ProjectExists and FileExists only test for a file.
const char kIniText[] =
    "; SourceSafe database of the ss stand-in; its own format lies below data/\r\n"
    "Data_Path = data\r\n";

std::string UsersPath(const std::string& root) {
  return root + "/data/users.txt";
}

std::string SequencePath(const Database& db) {
  return db.root + "/data/sequence.txt";
}

}  // namespace

std::string ContentsPath(const std::string& folder) {
  return folder + "/contents.txt";
}

std::string HistoryPath(const std::string& folder) {
  return folder + "/history.txt";
}

std::string VersionPath(const std::string& folder, int version) {
  return folder + "/v" + std::to_string(version);
}

// A last line without a line end still counts, and blank lines raise the number: "a\r\n\r\nb"
// gives {1, "a"} and {3, "b"}. Empty text gives no lines.
std::vector<RecordLine> RecordLines(const std::string& text) {
  std::vector<RecordLine> lines;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++number;
    if (!line.empty()) lines.push_back({number, line});
    start = end + 1;
  }
  return lines;
}

void SplitKey(const std::string& line, std::string* key, std::string* value) {
  // Later blanks stay in the value, so "file my notes.txt" gives "file" and "my notes.txt".
  size_t blank = line.find(' ');
  *key = line.substr(0, blank);
  *value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
}

bool Corrupt(const std::string& file, int line, const std::string& what, std::string* err) {
  *err = "Damaged database file " + file + " (line " + std::to_string(line) + "): " + what;
  return false;
}

std::string FormatContentsHeader(const std::string& path) {
  return "path " + path + "\r\n";
}

// Needs at least one part, as end() - 1 is undefined on an empty vector; callers must rule out $/
// first.
std::vector<std::string> ParentParts(const std::vector<std::string>& parts) {
  return std::vector<std::string>(parts.begin(), parts.end() - 1);
}

bool CreateDatabase(const std::string& root, std::string* err) {
  if (root.empty()) {
    *err = "SSDIR is not set";
    return false;
  }
  if (PathIsFile(root + "/srcsafe.ini")) {
    *err = root + " holds a database already";
    return false;
  }
  // Tries the parent folders from the top down: for "/a/b" it makes "/a". Results are ignored
  // because the checked MakeDirectory(root) below decides. Starting at 1 avoids an empty name for
  // a leading slash.
  for (size_t i = 1; i < root.size(); ++i)
    if (root[i] == '/' || root[i] == '\\') MakeDirectory(root.substr(0, i));
  std::string projects = root + "/data/projects";
  // The chain stops at the first failure, so folders come before the files in them and srcsafe.ini
  // comes last. A run that fails earlier leaves no srcsafe.ini to block a new try.
  if (!MakeDirectory(root) || !MakeDirectory(root + "/data") || !MakeDirectory(projects) ||
      !WriteWholeFile(ContentsPath(projects), FormatContentsHeader("$/")) ||
      !WriteWholeFile(UsersPath(root), "Admin\r\n") ||
      !WriteWholeFile(root + "/srcsafe.ini", kIniText)) {
    *err = "Cannot create a database in " + root;
    return false;
  }
  return true;
}

bool OpenDatabase(const std::string& root, Database* db, std::string* err) {
  if (root.empty()) {
    *err = "SSDIR is not set: it names the folder of the SourceSafe database";
    return false;
  }
  const char* missing = nullptr;
  if (!PathIsFile(root + "/srcsafe.ini"))
    missing = "srcsafe.ini";
  else if (!PathIsDirectory(root + "/data"))
    missing = "the data folder";
  else if (!PathIsFile(UsersPath(root)))
    missing = "data/users.txt";
  else if (!PathIsFile(ContentsPath(root + "/data/projects")))
    missing = "data/projects/contents.txt";
  if (missing) {
    *err = "No SourceSafe database in " + root + ": " + missing + " is missing";
    return false;
  }
  std::string text;
  if (!ReadWholeFile(UsersPath(root), &text)) {
    *err = "Cannot read " + UsersPath(root);
    return false;
  }
  db->root = root;
  db->projectsDir = root + "/data/projects";
  // Opening the same Database again must not keep old users. If a line below fails, db stays
  // partly filled, so use it only after a true result.
  db->users.clear();
  for (const RecordLine& line : RecordLines(text)) {
    size_t tab = line.text.find('\t');
    // Without a tab the whole line is the name. Otherwise everything after the first tab is the
    // password: "Guest\tabc" gives Guest and abc.
    User user{line.text.substr(0, tab), tab == std::string::npos ? "" : line.text.substr(tab + 1)};
    std::string why;
    if (!CheckUserName(user.name, &why)) return Corrupt(UsersPath(root), line.number, why, err);
    db->users.push_back(user);
  }
  return true;
}

// The pointer leads into db.users and lasts only while that vector is unchanged. Of names
// differing only in case, the first wins.
const User* FindUser(const Database& db, const std::string& name) {
  for (const User& user : db.users)
    if (EqualsIgnoringCase(user.name, name)) return &user;
  return nullptr;
}

// Compares with the list that OpenDatabase read and appends to users.txt only. db.users stays as
// it was, so FindUser sees the new user after the next opening.
bool AddUser(const Database& db, const User& user, std::string* err) {
  if (FindUser(db, user.name)) {
    *err = "User " + user.name + " exists already";
    return false;
  }
  std::string line = user.name + (user.password.empty() ? "" : "\t" + user.password) + "\r\n";
  if (AppendToFile(UsersPath(db.root), line)) return true;
  *err = "Cannot write " + UsersPath(db.root);
  return false;
}

// Adds one folder for each part; no parts give the root project. The p- and f- prefixes let a
// project and a file of the same name lie side by side.
std::string ProjectFolder(const Database& db, const std::vector<std::string>& parts) {
  std::string folder = db.projectsDir;
  for (const std::string& part : parts) folder += "/p-" + StoredFolderName(part);
  return folder;
}

std::string FileFolder(const Database& db, const std::vector<std::string>& parts) {
  return ProjectFolder(db, ParentParts(parts)) + "/f-" + StoredFolderName(parts.back());
}

// Tests the disk only, so a project marked deleted in its parent's contents still exists here
// while its contents.txt remains. LocateItem reports the mark.
bool ProjectExists(const Database& db, const std::vector<std::string>& parts) {
  return PathIsFile(ContentsPath(ProjectFolder(db, parts)));
}

bool FileExists(const Database& db, const std::vector<std::string>& parts) {
  return !parts.empty() && PathIsFile(HistoryPath(FileFolder(db, parts)));
}

bool ReadProjectContents(const std::string& folder, ProjectContents* contents, std::string* err) {
  std::string path = ContentsPath(folder);
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *err = "Cannot read " + path;
    return false;
  }
  *contents = ProjectContents();
  std::vector<RecordLine> lines = RecordLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string key, value;
    SplitKey(lines[i].text, &key, &value);
    // "deleted-" has 8 characters; cutting it off turns "deleted-file a.c" into a file item a.c
    // with deleted set.
    bool deleted = key.compare(0, 8, "deleted-") == 0;
    if (deleted) key = key.substr(8);
    // The path must be the first line that isn't blank. An unknown key fails the whole read, so a
    // later rewrite can't silently drop a line.
    if (i == 0 && key == "path" && !deleted)
      contents->path = value;
    else if (i > 0 && (key == "project" || key == "file"))
      contents->items.push_back({key == "project", deleted, value});
    else
      return Corrupt(path, lines[i].number, "not understood", err);
  }
  if (contents->path.empty()) return Corrupt(path, 1, "no path line", err);
  return true;
}

bool WriteProjectContents(const std::string& folder, const ProjectContents& contents,
                          std::string* err) {
  std::string text = FormatContentsHeader(contents.path);
  for (const ContentsItem& item : contents.items)
    text += std::string(item.deleted ? "deleted-" : "") + (item.project ? "project " : "file ") +
            item.name + "\r\n";
  if (WriteWholeFile(ContentsPath(folder), text)) return true;
  *err = "Cannot write " + ContentsPath(folder);
  return false;
}

// Opens one contents file for each part. A missing name is still a true result, with kNone; false
// means a contents file was unreadable or damaged. No parts give the root.
bool LocateItem(const Database& db, const std::vector<std::string>& parts, Location* location,
                std::string* err) {
  *location = Location();
  location->kind = ItemKind::kProject;
  std::string folder = db.projectsDir;
  for (const std::string& part : parts) {
    if (location->kind != ItemKind::kProject) {
      location->kind = ItemKind::kNone;
      return true;
    }
    ProjectContents contents;
    if (!ReadProjectContents(folder, &contents, err)) return false;
    const ContentsItem* found = nullptr;
    // There is no break, so the last match wins: after "deleted-file a.c", a later "file a.c" is
    // the one found.
    for (const ContentsItem& item : contents.items)
      if (EqualsIgnoringCase(item.name, part)) found = &item;
    if (!found) {
      location->kind = ItemKind::kNone;
      return true;
    }
    location->kind = found->project ? ItemKind::kProject : ItemKind::kFile;
    // Once set it stays set, so a live file below a deleted project is reported as deleted.
    location->deleted = location->deleted || found->deleted;
    location->names.push_back(found->name);
    // Uses the stored spelling rather than the one asked for, since the folder was named from it.
    folder += (found->project ? "/p-" : "/f-") + StoredFolderName(found->name);
  }
  return true;
}

bool ReadFileRecord(const std::string& folder, FileRecord* record, std::string* err) {
  std::string text;
  if (!ReadWholeFile(HistoryPath(folder), &text)) {
    *err = "Cannot read " + HistoryPath(folder);
    return false;
  }
  if (ParseFileRecord(text, record, err)) return true;
  *err = HistoryPath(folder) + ": " + *err;
  return false;
}

bool ReadPinnedVersion(const std::string& folder, int* pinned, std::string* err) {
  std::string text;
  if (!ReadWholeFile(HistoryPath(folder), &text)) {
    *err = "Cannot read " + HistoryPath(folder);
    return false;
  }
  *pinned = 0;
  // The head ends before the first entry; the blank line before it saves reading them all.
  size_t blank = text.find("\n\r\n");
  // If no such blank line is found, blank is npos and the whole text is taken; the break at the
  // first entry's key then ends the head.
  for (const RecordLine& line : RecordLines(text.substr(0, blank))) {
    std::string key, value;
    SplitKey(line.text, &key, &value);
    if (key == "version" || key == "label" || key == "removed") break;
    if (key == "pinned" && !ParseCount(value, pinned))
      return Corrupt(HistoryPath(folder), line.number, "\"pinned\" takes a number", err);
  }
  return true;
}

bool ReadVersionBytes(const std::string& folder, int version, std::string* bytes,
                      std::string* err) {
  if (ReadWholeFile(VersionPath(folder, version), bytes)) return true;
  *err = "Cannot read " + VersionPath(folder, version);
  return false;
}

Moment MadeAt(const HistoryEntry& entry) {
  return {FormatIsoDateTime(entry.date), entry.sequence};
}

Moment MadeAt(const ProjectEvent& event) {
  return {FormatIsoDateTime(event.date), event.sequence};
}

Moment EndOfMinute(const DateTime& date) {
  return {FormatIsoDateTime(date), std::numeric_limits<int>::max()};
}

// Within 10:05, sequence 7 sorts before 9, and both sort before sequence 1 of 10:06. An unnumbered
// entry comes first in its minute.
bool operator<(const Moment& a, const Moment& b) {
  return a.minute != b.minute ? a.minute < b.minute : a.sequence < b.sequence;
}

bool ReadLastSequence(const Database& db, int* last, std::string* err) {
  *last = 0;
  std::string text;
  if (!PathIsFile(SequencePath(db))) return true;
  if (!ReadWholeFile(SequencePath(db), &text)) {
    *err = "Cannot read " + SequencePath(db);
    return false;
  }
  std::vector<RecordLine> lines = RecordLines(text);
  if (lines.size() == 1 && ParseCount(lines[0].text, last)) return true;
  return Corrupt(SequencePath(db), lines.empty() ? 1 : lines[0].number, "not one number", err);
}

bool WriteLastSequence(const Database& db, int last, std::string* err) {
  if (WriteWholeFile(SequencePath(db), std::to_string(last) + "\r\n")) return true;
  *err = "Cannot write " + SequencePath(db);
  return false;
}

// The number is stored before the caller writes its entry. If that write fails, the number stays
// used and leaves a gap, rather than going to the next entry.
bool TakeSequence(const Database& db, int* sequence, std::string* err) {
  int last = 0;
  if (!ReadLastSequence(db, &last, err)) return false;
  *sequence = last + 1;
  return WriteLastSequence(db, *sequence, err);
}

// Takes the last positive number, which is the highest because entries run oldest first. kRemoved
// entries count too: 1, 2 and a removed 3 give 3, so 3 isn't given out again.
int LastVersion(const FileRecord& record) {
  int last = 0;
  for (const HistoryEntry& entry : record.entries)
    if (entry.version > 0) last = entry.version;
  return last;
}

// Remembers the latest check-in passed on the way. With version 1 and then a label numbered 2,
// asking for 2 gives version 1's entry; a removed number gives null. The pointer leads into
// record.entries.
const HistoryEntry* StoredVersionOf(const FileRecord& record, int number) {
  const HistoryEntry* stored = nullptr;
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind == EntryKind::kVersion) stored = &entry;
    if (entry.version == number && number > 0)
      return entry.kind == EntryKind::kRemoved ? nullptr : stored;
  }
  return nullptr;
}

bool WriteFileRecord(const std::string& folder, const FileRecord& record, std::string* err) {
  if (WriteWholeFile(HistoryPath(folder), FormatFileRecord(record))) return true;
  *err = "Cannot write " + HistoryPath(folder);
  return false;
}

bool ReadProjectRecord(const std::string& folder, ProjectRecord* record, std::string* err) {
  std::string path = HistoryPath(folder);
  // The path then comes from contents.txt, so AppendProjectEvent can add the first event to the
  // empty record and write it.
  if (!PathIsFile(path)) {
    ProjectContents contents;
    if (!ReadProjectContents(folder, &contents, err)) return false;
    *record = ProjectRecord();
    record->path = contents.path;
    return true;
  }
  std::string text;
  if (!ReadWholeFile(path, &text)) {
    *err = "Cannot read " + path;
    return false;
  }
  if (ParseProjectRecord(text, record, err)) return true;
  *err = path + ": " + *err;
  return false;
}

bool WriteProjectRecord(const std::string& folder, const ProjectRecord& record, std::string* err) {
  if (WriteWholeFile(HistoryPath(folder), FormatProjectRecord(record))) return true;
  *err = "Cannot write " + HistoryPath(folder);
  return false;
}
