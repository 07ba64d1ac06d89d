// data/shares.txt, the paths that share one file, and the change of every
// path that holds a shared file.
#include <algorithm>

#include "database.h"
#include "database_files.h"
#include "names.h"
#include "platform.h"
#include "text.h"

namespace {

std::string SharesPath(const Database& db) {
  return db.root + "/data/shares.txt";
}

// One line of the file. Paths with the same group number hold the same shared file.
struct ShareLine {
  int group;
  std::string path;
};

bool ReadShares(const Database& db, std::vector<ShareLine>* shares, std::string* err) {
  shares->clear();
  std::string text;
  // A missing file means that nothing is shared yet, which is a success with an empty list.
  if (!PathIsFile(SharesPath(db))) return true;
  if (!ReadWholeFile(SharesPath(db), &text)) {
    *err = "Cannot read " + SharesPath(db);
    return false;
  }
  for (const RecordLine& line : RecordLines(text)) {
    size_t tab = line.text.find('\t');
    // A line without a tab gets an empty path, which the "$/" test below refuses. One bad line
    // fails the whole read.
    ShareLine share{0, tab == std::string::npos ? "" : line.text.substr(tab + 1)};
    if (!ParseCount(line.text.substr(0, tab == std::string::npos ? 0 : tab), &share.group) ||
        share.path.compare(0, 2, "$/") != 0)
      return Corrupt(SharesPath(db), line.number, "not GROUP<TAB>$/path", err);
    shares->push_back(share);
  }
  return true;
}

// Replaces the whole file, so a caller has to pass every line that is to stay, not just the
// changed ones.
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
  // Group 0 marks a file that is not shared; the list stays empty and the path itself is added at
  // the end.
  if (record.shareGroup > 0 && !ReadShareGroup(db, record.shareGroup, &paths, err)) return false;
  bool self = false;
  for (const std::string& path : paths) {
    std::vector<std::string> memberParts;
    std::string why;
    if (!ParseProjectPath(path, &memberParts, &why)) continue;
    // Case is ignored because stored folder names fold it: two spellings lead to the same record,
    // which must not be edited twice.
    self = self || EqualsIgnoringCase(path, JoinProjectPath(parts));
    members->push_back(memberParts);
  }
  if (!self) members->push_back(parts);
  return true;
}

}  // namespace

// Reads, changes and writes the record of every path that holds the file.
bool EditSharedFile(const Database& db, const std::vector<std::string>& parts,
                    const std::function<bool(const std::string&, FileRecord*)>& edit,
                    std::string* err) {
  // This first read only finds the share group. The loop reads each member's record again, the one
  // at `parts` included, because every path has a record of its own.
  FileRecord record;
  if (!ReadFileRecord(FileFolder(db, parts), &record, err)) return false;
  std::vector<std::vector<std::string>> members;
  if (!MemberPaths(db, parts, record, &members, err)) return false;
  for (const std::vector<std::string>& member : members) {
    std::string folder = FileFolder(db, member);
    FileRecord memberRecord;
    // The order matters: when `edit` returns false, that member's record is not written and the
    // loop ends. Members handled earlier have been written by then.
    if (!ReadFileRecord(folder, &memberRecord, err) || !edit(folder, &memberRecord) ||
        !WriteFileRecord(folder, memberRecord, err))
      return false;
  }
  return true;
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
  // Without shares there is nothing to edit, and no file is created.
  if (shares.empty()) return true;
  std::vector<ShareLine> kept;
  for (ShareLine& share : shares) {
    // `edit` sees every line with its group and may change the path in place. Emptying the path
    // drops the line from the file.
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

// One above the highest group in use, so gaps are not filled: groups 1 and 4 give 5. Counting
// starts at 1 because 0 means not shared.
int NextShareGroup(const Database& db) {
  std::vector<ShareLine> shares;
  std::string err;
  int next = 1;
  if (ReadShares(db, &shares, &err))
    for (const ShareLine& share : shares) next = std::max(next, share.group + 1);
  return next;
}
