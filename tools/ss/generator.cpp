// The generator's entry: the project and its subprojects, then the files in
// the order asked for; the time order is in time_order_generator.cpp, what
// both draw and write in generator_parts.cpp.
#include "generator.h"

#include "generator_parts.h"
#include "names.h"
#include "time_order_generator.h"

namespace {

// Subproject names; two siblings always get neighbouring entries, so they differ.
const char* const kProjectNames[] = {"src",
                                     "Docs and Notes",
                                     "lib",
                                     "R\xC3\xA9sum\xC3\xA9s",
                                     "tests",
                                     "Tools",
                                     "\xC3\x9C"
                                     "bersicht",
                                     "include"};
// Must stay above 1, or the two siblings made in GenerateProject would get the same name.
const int kProjectNameCount = sizeof kProjectNames / sizeof kProjectNames[0];

const char kFileOrderStart[] = "2003-01-06T09:00";

const std::vector<std::string> kUsers = {"Admin", "Jane", "Integration Build"};
// In time order one more, exactly as wide as the report's user column.
const std::vector<std::string> kTimeOrderUsers = {"Admin", "Jane", "Integration Build",
                                                  "Build Server"};

// Appends the names in the order of `wanted`, so the caller can rely on users[0]. A user found in
// the database is listed with the spelling stored there.
bool EnsureUsers(const Database& db, const std::vector<std::string>& wanted,
                 std::vector<std::string>* names, std::string* err) {
  for (const std::string& name : wanted) {
    const User* user = FindUser(db, name);
    if (!user && !AddUser(db, User{name, ""}, err)) return false;
    names->push_back(user ? user->name : name);
  }
  return true;
}

}  // namespace

// Creates users first, then projects, then files, and returns at the first failure without undoing
// earlier steps. Both orders share the users and the project tree; only the files differ.
bool GenerateProject(const Database& db, const std::vector<std::string>& parts,
                     const GeneratorOptions& options, GeneratorSummary* summary, std::string* err) {
  *summary = GeneratorSummary();
  std::vector<std::string> users;
  ProjectEvent created;
  ParseIsoDateTime(options.timeOrder ? kTimeOrderStart : kFileOrderStart, &created.date);
  if (!EnsureUsers(db, options.timeOrder ? kTimeOrderUsers : kUsers, &users, err)) return false;
  created.user = users[0];
  if (!CreateProject(db, parts, created, err)) return false;

  // Files go round-robin into the project and its subprojects; "Empty" stays empty.
  std::vector<std::vector<std::string>> projects = {parts};
  size_t levelStart = 0;
  for (int level = 1; level <= options.depth; ++level) {
    // Fixed before the loop, because projects grows inside it. Each pass gives every project of
    // the previous level two children: depth 2 makes 1 + 2 + 4 = 7 projects, and "Empty" is the
    // eighth.
    size_t levelEnd = projects.size();
    for (size_t k = levelStart; k < levelEnd; ++k) {
      for (size_t j = 0; j < 2; ++j) {
        std::vector<std::string> child = projects[k];
        // At level 1 the indexes are 1 and 2, "Docs and Notes" and "lib"; at level 2 the first
        // parent gets 2 and 3, the second 4 and 5.
        child.push_back(kProjectNames[(2 * (k - levelStart) + j + level) % kProjectNameCount]);
        if (!CreateProject(db, child, created, err)) return false;
        projects.push_back(child);
      }
    }
    levelStart = levelEnd;
  }
  summary->projects = static_cast<int>(projects.size());
  if (options.depth > 0) {
    std::vector<std::string> empty = parts;
    empty.push_back("Empty");
    if (!CreateProject(db, empty, created, err)) return false;
    ++summary->projects;
  }

  if (options.timeOrder) return GenerateInTimeOrder(db, projects, options, users, summary, err);

  // One random stream serves all files, so adding, removing or reordering a draw changes
  // everything generated after it for the same seed.
  RandomState random{options.seed};
  // The clock runs on from file to file, so in this order each file's entries are later than those
  // of the file before.
  DateTime clock = created.date;
  std::vector<AddedFile> added;
  int last = 0;
  if (!ReadLastSequence(db, &last, err)) return false;
  for (int index = 0; index < options.files; ++index) {
    // With 7 projects, files 0 and 7 both land in the top project.
    std::vector<std::string> fileParts = projects[static_cast<size_t>(index) % projects.size()];
    std::string name = FileName(index);
    fileParts.push_back(name);
    FileRecord record;
    record.path = JoinProjectPath(fileParts);
    std::vector<std::string> versions;
    int count = VersionCount(&random, options, index);
    for (int version = 1; version <= count; ++version) {
      HistoryEntry entry = NewEntry(&random, &clock, users);
      // The number comes from the record, not from the loop counter, so that it follows whatever
      // PlaceLabel has done to the entries.
      entry.version = LastVersion(record) + 1;
      entry.comment = VersionComment(index, version);
      record.entries.push_back(entry);
      versions.push_back(Content(&random, index, name, version, options.size));
      if (IsLabelled(index, version, count)) {
        // Drawn for every placement, so that the rest of the project stays the same.
        HistoryEntry label = NewEntry(&random, &clock, users);
        label.label = LabelName(index, version);
        label.comment = LabelComment(index, version);
        // The count of labels placed so far picks the placement, so it is raised only afterwards.
        if (!PlaceLabel(&record, label, Placement(options.labels, summary->labels), err))
          return false;
        ++summary->labels;
      }
    }
    // The project's "name added" takes the number just before the file's own entries: with last at
    // 10 it gets 11, and three entries get 12 to 14.
    int addedAt = ++last;
    NumberEntries(&record, 0, record.entries.size(), &last);
    if (!StoreNewFile(db, fileParts, record, versions, err)) return false;
    added.push_back(Added(fileParts, record, addedAt));
    ++summary->files;
    summary->versions += count;
  }
  // The events wait until all files are stored, since they are sorted by time across files. The
  // last number is saved only when they have been written.
  return WriteAddedEvents(db, added, err) && WriteLastSequence(db, last, err);
}
