#include "database.h"

#include <algorithm>
#include <limits>

#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

const char kIniText[] =
    "; SourceSafe database of the ss stand-in; its own format lies below data/\r\n"
    "Data_Path = data\r\n";

std::string UsersPath(const std::string& root) {
  return root + "/data/users.txt";
}

std::string ContentsPath(const std::string& folder) {
  return folder + "/contents.txt";
}
std::string HistoryPath(const std::string& folder) {
  return folder + "/history.txt";
}
std::string VersionPath(const std::string& folder, int version) {
  return folder + "/v" + std::to_string(version);
}

// The lines of a record file; "\r\n" or "\n" ends a line, blank lines are skipped
// but counted so that messages can name the line.
struct RecordLine {
  int number;
  std::string text;
};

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

// Splits "key value" at the first blank; a key alone gives an empty value.
void SplitKey(const std::string& line, std::string* key, std::string* value) {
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

std::vector<std::string> ParentParts(const std::vector<std::string>& parts) {
  return std::vector<std::string>(parts.begin(), parts.end() - 1);
}

// Every name that enters the database passes here, so no folder leaves it.
bool CheckNewPath(const std::vector<std::string>& parts, bool project, std::string* err) {
  std::string why;
  if (!(project ? CheckProjectName(parts.back(), &why) : CheckItemName(parts.back(), &why))) {
    *err = "Invalid name: " + why;
    return false;
  }
  if (JoinProjectPath(parts).size() <= kMaxProjectPath) return true;
  *err = "A project path has at most 259 characters: " + JoinProjectPath(parts);
  return false;
}

const char kSequenceRule[] = "\"sequence\" takes a number above 0, once";

// A second "sequence" line of one entry finds the field set already.
bool ParseSequence(const std::string& value, int* sequence) {
  return *sequence == 0 && ParseCount(value, sequence) && *sequence > 0;
}

std::string SequencePath(const Database& db) {
  return db.root + "/data/sequence.txt";
}

bool WriteRecordFile(const std::string& folder, const FileRecord& record, std::string* err) {
  if (WriteWholeFile(HistoryPath(folder), FormatFileRecord(record))) return true;
  *err = "Cannot write " + HistoryPath(folder);
  return false;
}

}  // namespace

bool CreateDatabase(const std::string& root, std::string* err) {
  if (root.empty()) {
    *err = "SSDIR is not set";
    return false;
  }
  if (PathIsFile(root + "/srcsafe.ini")) {
    *err = root + " holds a database already";
    return false;
  }
  for (size_t i = 1; i < root.size(); ++i)
    if (root[i] == '/' || root[i] == '\\') MakeDirectory(root.substr(0, i));
  std::string projects = root + "/data/projects";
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
  db->users.clear();
  for (const RecordLine& line : RecordLines(text)) {
    size_t tab = line.text.find('\t');
    User user{line.text.substr(0, tab), tab == std::string::npos ? "" : line.text.substr(tab + 1)};
    std::string why;
    if (!CheckUserName(user.name, &why)) return Corrupt(UsersPath(root), line.number, why, err);
    db->users.push_back(user);
  }
  return true;
}

const User* FindUser(const Database& db, const std::string& name) {
  for (const User& user : db.users)
    if (EqualsIgnoringCase(user.name, name)) return &user;
  return nullptr;
}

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

std::string ProjectFolder(const Database& db, const std::vector<std::string>& parts) {
  std::string folder = db.projectsDir;
  for (const std::string& part : parts) folder += "/p-" + StoredFolderName(part);
  return folder;
}

std::string FileFolder(const Database& db, const std::vector<std::string>& parts) {
  return ProjectFolder(db, ParentParts(parts)) + "/f-" + StoredFolderName(parts.back());
}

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
    bool deleted = key.compare(0, 8, "deleted-") == 0;
    if (deleted) key = key.substr(8);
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
    for (const ContentsItem& item : contents.items)
      if (EqualsIgnoringCase(item.name, part)) found = &item;
    if (!found) {
      location->kind = ItemKind::kNone;
      return true;
    }
    location->kind = found->project ? ItemKind::kProject : ItemKind::kFile;
    location->deleted = location->deleted || found->deleted;
    location->names.push_back(found->name);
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

bool TakeSequence(const Database& db, int* sequence, std::string* err) {
  int last = 0;
  if (!ReadLastSequence(db, &last, err)) return false;
  *sequence = last + 1;
  return WriteLastSequence(db, *sequence, err);
}

int LastVersion(const FileRecord& record) {
  int last = 0;
  for (const HistoryEntry& entry : record.entries)
    if (entry.version > 0) last = entry.version;
  return last;
}

const HistoryEntry* StoredVersionOf(const FileRecord& record, int number) {
  const HistoryEntry* stored = nullptr;
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind == EntryKind::kVersion) stored = &entry;
    if (entry.version == number && number > 0)
      return entry.kind == EntryKind::kRemoved ? nullptr : stored;
  }
  return nullptr;
}

std::string FormatFileRecord(const FileRecord& record) {
  std::string text = "path " + record.path + "\r\n";
  if (record.shareGroup > 0) text += "share " + std::to_string(record.shareGroup) + "\r\n";
  if (record.pinned > 0) text += "pinned " + std::to_string(record.pinned) + "\r\n";
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind == EntryKind::kRemoved) {
      text += "\r\nremoved " + std::to_string(entry.version) + "\r\n";
      continue;
    }
    bool isVersion = entry.kind == EntryKind::kVersion;
    text += isVersion ? "\r\nversion " + std::to_string(entry.version) : "\r\nlabel " + entry.label;
    if (!isVersion && entry.version > 0) text += "\r\nnumber " + std::to_string(entry.version);
    text += "\r\nuser " + entry.user + "\r\ndate " + FormatIsoDateTime(entry.date) + "\r\n";
    if (entry.sequence > 0) text += "sequence " + std::to_string(entry.sequence) + "\r\n";
    if (entry.branchedAt > 0) text += "branched " + std::to_string(entry.branchedAt) + "\r\n";
    if (entry.rolledBackTo > 0) text += "rolledback " + std::to_string(entry.rolledBackTo) + "\r\n";
    for (const std::string& line : entry.comment) text += "comment " + line + "\r\n";
    if (isVersion && !entry.label.empty()) text += "labelled " + entry.label + "\r\n";
    for (const std::string& line : entry.labelComment) text += "label-comment " + line + "\r\n";
  }
  return text;
}

bool ParseFileRecord(const std::string& text, FileRecord* record, std::string* err) {
  static const char kNumbering[] = "versions and numbered labels are numbered 1, 2, 3, ...";
  *record = FileRecord();
  std::vector<RecordLine> lines = RecordLines(text);
  auto fail = [&](int line, const std::string& what) {
    *err = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  auto complete = [&](int line) {
    if (record->entries.empty()) return true;
    const HistoryEntry& last = record->entries.back();
    return last.kind == EntryKind::kRemoved || (!last.user.empty() && last.date.year != 0) ||
           fail(line, "an entry lacks its user or date");
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const RecordLine& line = lines[i];
    std::string key, value, why;
    SplitKey(line.text, &key, &value);
    if (i == 0) {
      std::vector<std::string> parts;
      if (key != "path" || !ParseProjectPath(value, &parts, &why) || parts.empty())
        return fail(line.number, "the first line is \"path $/...\" with the file's path");
      record->path = value;
    } else if ((key == "share" || key == "pinned") && record->entries.empty()) {
      int& field = key == "share" ? record->shareGroup : record->pinned;
      if (field != 0 || !ParseCount(value, &field) || field == 0)
        return fail(line.number, "\"" + key + "\" takes a number, once");
    } else if (key == "removed") {
      if (!complete(line.number)) return false;
      HistoryEntry entry;
      entry.kind = EntryKind::kRemoved;
      if (!ParseCount(value, &entry.version) || entry.version != LastVersion(*record) + 1)
        return fail(line.number, kNumbering);
      record->entries.push_back(entry);
    } else if (key == "version" || key == "label") {
      if (!complete(line.number)) return false;
      HistoryEntry entry;
      if (key == "version") {
        if (!ParseCount(value, &entry.version) || entry.version != LastVersion(*record) + 1)
          return fail(line.number, kNumbering);
      } else {
        if (!CheckLabelName(value, &why)) return fail(line.number, why);
        if (LastVersion(*record) == 0) return fail(line.number, "a label before the first version");
        entry.kind = EntryKind::kLabel;
        entry.label = value;
      }
      record->entries.push_back(entry);
    } else if (record->entries.empty() || record->entries.back().kind == EntryKind::kRemoved) {
      return fail(line.number, "\"" + Printable(key) + "\" outside a version or label");
    } else if (key == "user") {
      if (!CheckUserName(value, &why)) return fail(line.number, why);
      record->entries.back().user = value;
    } else if (key == "date") {
      if (!ParseIsoDateTime(value, &record->entries.back().date))
        return fail(line.number, "a date is written YYYY-MM-DDTHH:MM");
    } else if (key == "comment") {
      record->entries.back().comment.push_back(value);
    } else if (key == "sequence") {
      if (!ParseSequence(value, &record->entries.back().sequence))
        return fail(line.number, kSequenceRule);
    } else if (key == "branched" || key == "rolledback") {
      HistoryEntry& entry = record->entries.back();
      int& field = key == "branched" ? entry.branchedAt : entry.rolledBackTo;
      if (entry.kind != EntryKind::kVersion || field != 0 || !ParseCount(value, &field) ||
          field == 0 || field >= entry.version)
        return fail(line.number, "\"" + key + "\" names an earlier version, in a version");
    } else if (key == "number") {
      HistoryEntry& entry = record->entries.back();
      if (entry.kind != EntryKind::kLabel || entry.version != 0)
        return fail(line.number, "\"number\" belongs to a label, once");
      int number = 0;
      if (!ParseCount(value, &number) || number != LastVersion(*record) + 1)
        return fail(line.number, kNumbering);
      entry.version = number;
    } else if (key == "labelled") {
      HistoryEntry& entry = record->entries.back();
      if (entry.kind != EntryKind::kVersion || !entry.label.empty())
        return fail(line.number, "\"labelled\" belongs to a version, once");
      if (!CheckLabelName(value, &why)) return fail(line.number, why);
      entry.label = value;
    } else if (key == "label-comment") {
      HistoryEntry& entry = record->entries.back();
      if (entry.kind != EntryKind::kVersion || entry.label.empty())
        return fail(line.number, "\"label-comment\" follows a \"labelled\" line");
      entry.labelComment.push_back(value);
    } else {
      return fail(line.number, "\"" + Printable(key) + "\" is not understood");
    }
  }
  if (lines.empty()) return fail(1, "the file is empty");
  if (LastVersion(*record) == 0) return fail(lines.back().number, "the file has no version");
  return complete(lines.back().number);
}

bool WriteFileRecord(const std::string& folder, const FileRecord& record, std::string* err) {
  return WriteRecordFile(folder, record, err);
}

namespace {

struct ActionName {
  ProjectAction action;
  const char* name;
};

const ActionName kActionNames[] = {
    {ProjectAction::kCreated, "created"},      {ProjectAction::kAdded, "added"},
    {ProjectAction::kDeleted, "deleted"},      {ProjectAction::kRecovered, "recovered"},
    {ProjectAction::kDestroyed, "destroyed"},  {ProjectAction::kPurged, "purged"},
    {ProjectAction::kRenamed, "renamed"},      {ProjectAction::kShared, "shared"},
    {ProjectAction::kBranched, "branched"},    {ProjectAction::kMovedTo, "moved-to"},
    {ProjectAction::kMovedFrom, "moved-from"}, {ProjectAction::kPinned, "pinned"},
    {ProjectAction::kUnpinned, "unpinned"},    {ProjectAction::kLabeled, "labeled"},
    {ProjectAction::kRemoved, "removed"},
};

const char* ActionKeyword(ProjectAction action) {
  for (const ActionName& known : kActionNames)
    if (known.action == action) return known.name;
  return "";
}

std::string SharesPath(const Database& db) {
  return db.root + "/data/shares.txt";
}

struct ShareLine {
  int group;
  std::string path;
};

bool ReadShares(const Database& db, std::vector<ShareLine>* shares, std::string* err) {
  shares->clear();
  std::string text;
  if (!PathIsFile(SharesPath(db))) return true;
  if (!ReadWholeFile(SharesPath(db), &text)) {
    *err = "Cannot read " + SharesPath(db);
    return false;
  }
  for (const RecordLine& line : RecordLines(text)) {
    size_t tab = line.text.find('\t');
    ShareLine share{0, tab == std::string::npos ? "" : line.text.substr(tab + 1)};
    if (!ParseCount(line.text.substr(0, tab == std::string::npos ? 0 : tab), &share.group) ||
        share.path.compare(0, 2, "$/") != 0)
      return Corrupt(SharesPath(db), line.number, "not GROUP<TAB>$/path", err);
    shares->push_back(share);
  }
  return true;
}

bool WriteShares(const Database& db, const std::vector<ShareLine>& shares, std::string* err) {
  std::string text;
  for (const ShareLine& share : shares)
    text += std::to_string(share.group) + "\t" + share.path + "\r\n";
  if (WriteWholeFile(SharesPath(db), text)) return true;
  *err = "Cannot write " + SharesPath(db);
  return false;
}

// The paths that hold the file at `parts`: its share group, or the path alone.
bool MemberPaths(const Database& db, const std::vector<std::string>& parts,
                 const FileRecord& record, std::vector<std::vector<std::string>>* members,
                 std::string* err) {
  members->clear();
  std::vector<std::string> paths;
  if (record.shareGroup > 0 && !ReadShareGroup(db, record.shareGroup, &paths, err)) return false;
  bool self = false;
  for (const std::string& path : paths) {
    std::vector<std::string> memberParts;
    std::string why;
    if (!ParseProjectPath(path, &memberParts, &why)) continue;
    self = self || EqualsIgnoringCase(path, JoinProjectPath(parts));
    members->push_back(memberParts);
  }
  if (!self) members->push_back(parts);
  return true;
}

// Reads, changes and writes the record of every path that holds the file.
bool EditSharedFile(const Database& db, const std::vector<std::string>& parts,
                    const std::function<bool(const std::string&, FileRecord*)>& edit,
                    std::string* err) {
  FileRecord record;
  if (!ReadFileRecord(FileFolder(db, parts), &record, err)) return false;
  std::vector<std::vector<std::string>> members;
  if (!MemberPaths(db, parts, record, &members, err)) return false;
  for (const std::vector<std::string>& member : members) {
    std::string folder = FileFolder(db, member);
    FileRecord memberRecord;
    if (!ReadFileRecord(folder, &memberRecord, err) || !edit(folder, &memberRecord) ||
        !WriteRecordFile(folder, memberRecord, err))
      return false;
  }
  return true;
}

bool RemoveLabelNamed(std::vector<HistoryEntry>* entries, const std::string& name) {
  bool removed = false;
  for (HistoryEntry& entry : *entries) {
    if (entry.kind == EntryKind::kRemoved || !EqualsIgnoringCase(entry.label, name)) continue;
    if (entry.kind == EntryKind::kVersion) {
      entry.label.clear();
      entry.labelComment.clear();
    } else if (entry.version > 0) {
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

std::string FormatProjectRecord(const ProjectRecord& record) {
  std::string text = "path " + record.path + "\r\n";
  for (const ProjectEvent& event : record.events) {
    text +=
        "\r\nevent " + std::to_string(event.version) + " " + ActionKeyword(event.action) + "\r\n";
    if (event.action == ProjectAction::kRemoved) continue;
    text += "user " + event.user + "\r\ndate " + FormatIsoDateTime(event.date) + "\r\n";
    if (event.sequence > 0) text += "sequence " + std::to_string(event.sequence) + "\r\n";
    if (!event.item.empty()) text += "item " + event.item + "\r\n";
    if (!event.newName.empty()) text += "new " + event.newName + "\r\n";
    if (!event.path.empty()) text += "at " + event.path + "\r\n";
    if (event.pin > 0) text += "pin " + std::to_string(event.pin) + "\r\n";
    if (event.previousPin > 0) text += "previous " + std::to_string(event.previousPin) + "\r\n";
    if (event.sharedWording) text += "as shared\r\n";
    if (!event.label.empty()) text += "label " + event.label + "\r\n";
    for (const std::string& line : event.comment) text += "comment " + line + "\r\n";
  }
  return text;
}

bool ParseProjectRecord(const std::string& text, ProjectRecord* record, std::string* err) {
  *record = ProjectRecord();
  std::vector<RecordLine> lines = RecordLines(text);
  auto fail = [&](int line, const std::string& what) {
    *err = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  auto complete = [&](int line) {
    if (record->events.empty()) return true;
    const ProjectEvent& last = record->events.back();
    return last.action == ProjectAction::kRemoved || (!last.user.empty() && last.date.year != 0) ||
           fail(line, "an entry lacks its user or date");
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const RecordLine& line = lines[i];
    std::string key, value, why;
    SplitKey(line.text, &key, &value);
    if (i == 0) {
      if (key != "path" || value.compare(0, 2, "$/") != 0)
        return fail(line.number, "the first line is \"path $/...\" with the project's path");
      record->path = value;
      continue;
    }
    if (key == "event") {
      if (!complete(line.number)) return false;
      ProjectEvent event;
      std::string number, action;
      SplitKey(value, &number, &action);
      if (!ParseCount(number, &event.version) ||
          event.version != (record->events.empty() ? 0 : record->events.back().version) + 1)
        return fail(line.number, "entries are numbered 1, 2, 3, ...");
      bool known = false;
      for (const ActionName& name : kActionNames)
        if (action == name.name) {
          event.action = name.action;
          known = true;
        }
      if (!known) return fail(line.number, "\"" + Printable(action) + "\" is no action");
      record->events.push_back(event);
      continue;
    }
    if (record->events.empty() || record->events.back().action == ProjectAction::kRemoved)
      return fail(line.number, "\"" + Printable(key) + "\" outside an entry");
    ProjectEvent& event = record->events.back();
    if (key == "user") {
      if (!CheckUserName(value, &why)) return fail(line.number, why);
      event.user = value;
    } else if (key == "date") {
      if (!ParseIsoDateTime(value, &event.date))
        return fail(line.number, "a date is written YYYY-MM-DDTHH:MM");
    } else if (key == "item") {
      event.item = value;
    } else if (key == "new") {
      event.newName = value;
    } else if (key == "at") {
      event.path = value;
    } else if (key == "pin" || key == "previous") {
      if (!ParseCount(value, key == "pin" ? &event.pin : &event.previousPin))
        return fail(line.number, "\"" + key + "\" takes a number");
    } else if (key == "as") {
      if (value != "shared" || event.action != ProjectAction::kPinned || event.sharedWording)
        return fail(line.number, "\"as shared\" belongs to a pin, once");
      event.sharedWording = true;
    } else if (key == "label") {
      if (!CheckLabelName(value, &why)) return fail(line.number, why);
      event.label = value;
    } else if (key == "comment") {
      event.comment.push_back(value);
    } else if (key == "sequence") {
      if (!ParseSequence(value, &event.sequence)) return fail(line.number, kSequenceRule);
    } else {
      return fail(line.number, "\"" + Printable(key) + "\" is not understood");
    }
  }
  if (lines.empty()) return fail(1, "the file is empty");
  return complete(lines.back().number);
}

bool ReadProjectRecord(const std::string& folder, ProjectRecord* record, std::string* err) {
  std::string path = HistoryPath(folder);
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
  size_t next = 0;
  for (const HistoryEntry& entry : record.entries) {
    if (entry.kind != EntryKind::kVersion || next == versions.size()) continue;
    if (!WriteWholeFile(VersionPath(folder, entry.version), versions[next++])) {
      *err = "Cannot write " + VersionPath(folder, entry.version);
      return false;
    }
  }
  if (!WriteRecordFile(folder, record, err)) return false;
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
  if (!TakeSequence(db, &entry.sequence, err)) return false;
  return EditSharedFile(
      db, parts,
      [&](const std::string& folder, FileRecord* member) {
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
  RemoveLabelNamed(&record->entries, entry.label);
  if (placement == LabelPlacement::kOnCheckin || onVersion > 0) {
    HistoryEntry* target = nullptr;
    for (HistoryEntry& candidate : record->entries) {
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
  label.version = placement == LabelPlacement::kOwnVersion ? LastVersion(*record) + 1 : 0;
  label.labelComment.clear();
  record->entries.push_back(label);
  return true;
}

bool AppendLabel(const Database& db, const std::vector<std::string>& parts,
                 const HistoryEntry& entry, LabelPlacement placement, std::string* err,
                 int onVersion) {
  HistoryEntry label = entry;
  if (!TakeSequence(db, &label.sequence, err)) return false;
  return EditSharedFile(
      db, parts,
      [&](const std::string&, FileRecord* member) {
        return PlaceLabel(member, label, placement, err, onVersion);
      },
      err);
}

bool ReadShareGroup(const Database& db, int group, std::vector<std::string>* paths,
                    std::string* err) {
  std::vector<ShareLine> shares;
  if (!ReadShares(db, &shares, err)) return false;
  paths->clear();
  for (const ShareLine& share : shares)
    if (share.group == group) paths->push_back(share.path);
  return true;
}

bool EditShares(const Database& db, const std::function<void(int, std::string*)>& edit,
                std::string* err) {
  std::vector<ShareLine> shares;
  if (!ReadShares(db, &shares, err)) return false;
  if (shares.empty()) return true;
  std::vector<ShareLine> kept;
  for (ShareLine& share : shares) {
    edit(share.group, &share.path);
    if (!share.path.empty()) kept.push_back(share);
  }
  return WriteShares(db, kept, err);
}

bool AddShare(const Database& db, int group, const std::string& path, std::string* err) {
  std::vector<ShareLine> shares;
  if (!ReadShares(db, &shares, err)) return false;
  shares.push_back({group, path});
  return WriteShares(db, shares, err);
}

int NextShareGroup(const Database& db) {
  std::vector<ShareLine> shares;
  std::string err;
  int next = 1;
  if (ReadShares(db, &shares, &err))
    for (const ShareLine& share : shares) next = std::max(next, share.group + 1);
  return next;
}
