#include "database.h"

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
bool CheckNewPath(const std::vector<std::string>& parts, std::string* err) {
  std::string why;
  if (!CheckItemName(parts.back(), &why)) {
    *err = "Invalid name: " + why;
    return false;
  }
  if (JoinProjectPath(parts).size() <= kMaxProjectPath) return true;
  *err = "A project path has at most 259 characters: " + JoinProjectPath(parts);
  return false;
}

bool WriteRecord(const std::string& folder, const FileRecord& record, std::string* err) {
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
    if (i == 0 && key == "path")
      contents->path = value;
    else if (i > 0 && key == "project")
      contents->projects.push_back(value);
    else if (i > 0 && key == "file")
      contents->files.push_back(value);
    else
      return Corrupt(path, lines[i].number, "not understood", err);
  }
  if (contents->path.empty()) return Corrupt(path, 1, "no path line", err);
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

bool ReadVersionBytes(const std::string& folder, int version, std::string* bytes,
                      std::string* err) {
  if (ReadWholeFile(VersionPath(folder, version), bytes)) return true;
  *err = "Cannot read " + VersionPath(folder, version);
  return false;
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
    if (entry.version == number && number > 0) return stored;
  }
  return nullptr;
}

std::string FormatFileRecord(const FileRecord& record) {
  std::string text = "path " + record.path + "\r\n";
  for (const HistoryEntry& entry : record.entries) {
    bool isVersion = entry.kind == EntryKind::kVersion;
    text += isVersion ? "\r\nversion " + std::to_string(entry.version) : "\r\nlabel " + entry.label;
    if (!isVersion && entry.version > 0) text += "\r\nnumber " + std::to_string(entry.version);
    text += "\r\nuser " + entry.user + "\r\ndate " + FormatIsoDateTime(entry.date) + "\r\n";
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
    return (!last.user.empty() && last.date.year != 0) ||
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
    } else if (record->entries.empty()) {
      return fail(line.number, "\"" + Printable(key) + "\" outside a version or label");
    } else if (key == "user") {
      if (!CheckUserName(value, &why)) return fail(line.number, why);
      record->entries.back().user = value;
    } else if (key == "date") {
      if (!ParseIsoDateTime(value, &record->entries.back().date))
        return fail(line.number, "a date is written YYYY-MM-DDTHH:MM");
    } else if (key == "comment") {
      record->entries.back().comment.push_back(value);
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

bool CreateProject(const Database& db, const std::vector<std::string>& parts, std::string* err) {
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
    if (!CheckNewPath(prefix, err)) return false;
    std::string folder = ProjectFolder(db, prefix);
    std::string parentContents = ContentsPath(ProjectFolder(db, ParentParts(prefix)));
    if (!MakeDirectory(folder) ||
        !WriteWholeFile(ContentsPath(folder), FormatContentsHeader(path)) ||
        !AppendToFile(parentContents, "project " + prefix.back() + "\r\n")) {
      *err = "Cannot create " + folder;
      return false;
    }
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
  if (!CheckNewPath(parts, err)) return false;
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
  if (!WriteRecord(folder, record, err)) return false;
  std::string parentContents = ContentsPath(ProjectFolder(db, parent));
  if (AppendToFile(parentContents, "file " + parts.back() + "\r\n")) return true;
  *err = "Cannot write " + parentContents;
  return false;
}

bool AppendVersion(const Database& db, const std::vector<std::string>& parts, HistoryEntry entry,
                   const std::string& bytes, std::string* err) {
  std::string folder = FileFolder(db, parts);
  FileRecord record;
  if (!ReadFileRecord(folder, &record, err)) return false;
  entry.kind = EntryKind::kVersion;
  entry.version = LastVersion(record) + 1;
  if (!WriteWholeFile(VersionPath(folder, entry.version), bytes)) {
    *err = "Cannot write " + VersionPath(folder, entry.version);
    return false;
  }
  record.entries.push_back(entry);
  return WriteRecord(folder, record, err);
}

bool PlaceLabel(FileRecord* record, const HistoryEntry& entry, LabelPlacement placement,
                std::string* err) {
  if (placement == LabelPlacement::kOnCheckin) {
    HistoryEntry* newest = record->entries.empty() ? nullptr : &record->entries.back();
    if (!newest || newest->kind != EntryKind::kVersion || !newest->label.empty()) {
      *err = "the newest entry of " + record->path + " is not a check-in without a label";
      return false;
    }
    newest->label = entry.label;
    newest->labelComment = entry.comment;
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
                 const HistoryEntry& entry, LabelPlacement placement, std::string* err) {
  std::string folder = FileFolder(db, parts);
  FileRecord record;
  return ReadFileRecord(folder, &record, err) && PlaceLabel(&record, entry, placement, err) &&
         WriteRecord(folder, record, err);
}
