#include "generator.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "names.h"
#include "operations.h"

namespace {

// splitmix64: fully specified, so the same seed gives the same project everywhere.
struct RandomState {
  std::uint64_t state;
};

std::uint64_t NextRandom(RandomState* random) {
  std::uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int RandomBelow(RandomState* random, int bound) {
  return static_cast<int>(NextRandom(random) % static_cast<std::uint64_t>(bound));
}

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
const int kProjectNameCount = sizeof kProjectNames / sizeof kProjectNames[0];

const char kFileOrderStart[] = "2003-01-06T09:00";
const char kTimeOrderStart[] = "2004-03-28T01:40";

const std::vector<std::string> kUsers = {"Admin", "Jane", "Integration Build"};
// In time order one more, exactly as wide as the report's user column.
const std::vector<std::string> kTimeOrderUsers = {"Admin", "Jane", "Integration Build",
                                                  "Build Server"};

std::string Number(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

bool IsBinary(int index) {
  return index % 25 == 2;
}

// Blanks, UTF-8 letters and upper-case first letters, in turn.
std::string FileName(int index) {
  std::string number = Number(index);
  if (IsBinary(index)) return "blob " + number + ".bin";
  switch (index % 6) {
    case 0:
      return "file" + number + ".txt";
    case 1:
      return "read me " + number + ".txt";
    case 2:
      return "Gr\xC3\xB6\xC3\x9F"
             "e " +
             number + ".txt";
    case 3:
      return "main" + number + ".c";
    case 4:
      return "Makefile" + number;
    default:
      return "caf\xC3\xA9 " + number + ".h";
  }
}

std::vector<std::string> VersionComment(int index, int version) {
  std::string v = std::to_string(version);
  switch ((3 * index + version) % 8) {
    case 0:
      return {};
    case 1:
      return {"Fixed bug " + std::to_string(100 + index) + " in the parser"};
    case 2:
      return {"Reworked the reader:", "- kept the old entry point", "- version " + v};
    case 3:
      return {"Path \"C:\\Program Files\\Tool\\\" and \\\"quoted\\\" text, v" + v};
    case 4: {
      std::string text;
      while (text.size() < 1000) text += "A long comment that goes on and on, version " + v + ". ";
      text.resize(1000);
      return {text};
    }
    case 5:
      return {"Summary of change " + v, "", "Details after a blank line"};
    case 6:
      return {"Ends with a backslash \\"};
    default:
      return {
          "\xC3\x9C"
          "berarbeitet: Gr\xC3\xB6\xC3\x9F"
          "e ge\xC3\xA4ndert, Version " +
          v};
  }
}

std::vector<std::string> LabelComment(int index, int version) {
  switch ((index + version) % 3) {
    case 0:
      return {};
    case 1:
      return {"Build for QA " + std::to_string(version)};
    default:
      return {"Release candidate", "approved by \"Jane\""};
  }
}

void FitToSize(std::string* bytes, int size) {
  if (size < 0) return;
  std::string pattern = bytes->empty() ? std::string("x") : *bytes;
  while (bytes->size() < static_cast<size_t>(size)) *bytes += pattern;
  bytes->resize(static_cast<size_t>(size));
}

std::string Content(RandomState* random, int index, const std::string& name, int version,
                    int size) {
  std::string bytes;
  if (IsBinary(index)) {
    bytes = std::string("\0\r\n", 3);
    int length = size >= 0 ? size : 64 + RandomBelow(random, 449);
    while (bytes.size() < static_cast<size_t>(length))
      bytes += static_cast<char>(NextRandom(random) & 0xFF);
  } else {
    const char* eol = index % 4 == 3 ? "\n" : "\r\n";
    int lines = 1 + RandomBelow(random, 12);
    for (int line = 1; line <= lines; ++line) {
      char token[16];
      std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(NextRandom(random)));
      bytes += std::string(token) + " line " + std::to_string(line) + " of " + name + ", version " +
               std::to_string(version) + eol;
    }
  }
  FitToSize(&bytes, size);
  return bytes;
}

int VersionCount(RandomState* random, const GeneratorOptions& options, int index) {
  int low = options.minVersions;
  int high = options.maxVersions;
  if (low == high || index == 0) return high;
  if (index == 1) return low;
  return low + RandomBelow(random, high - low + 1);
}

HistoryEntry NewEntry(RandomState* random, DateTime* clock, const std::vector<std::string>& users) {
  *clock = AddMinutes(*clock, 1 + RandomBelow(random, 60));
  HistoryEntry entry;
  entry.user = users[static_cast<size_t>(RandomBelow(random, static_cast<int>(users.size())))];
  entry.date = *clock;
  return entry;
}

LabelPlacement Placement(GeneratedLabels labels, int ordinal) {
  static const LabelPlacement kInTurn[] = {LabelPlacement::kBlock, LabelPlacement::kOwnVersion,
                                           LabelPlacement::kOnCheckin};
  switch (labels) {
    case GeneratedLabels::kBlock:
      return LabelPlacement::kBlock;
    case GeneratedLabels::kOwnVersion:
      return LabelPlacement::kOwnVersion;
    case GeneratedLabels::kOnCheckin:
      return LabelPlacement::kOnCheckin;
    default:
      return kInTurn[ordinal % 3];
  }
}

// Labels stand after some versions and after the latest one of some files.
bool IsLabelled(int index, int version, int count) {
  return version < count ? (index + version) % 4 == 0 : index % 9 == 4;
}

std::string LabelName(int index, int version) {
  return "Release " + std::to_string(index) + "." + std::to_string(version);
}

// The comment that the check-ins of one changeset share.
std::vector<std::string> ChangesetComment(int number) {
  std::string n = std::to_string(number);
  switch (number % 3) {
    case 0:
      return {};
    case 1:
      return {"Changeset " + n + ": renamed the reader in every module"};
    default:
      return {"Changeset " + n + ":", "- one change across several files"};
  }
}

bool Earlier(const DateTime& a, const DateTime& b) {
  return FormatIsoDateTime(a) < FormatIsoDateTime(b);  // the ISO form sorts as time does
}

// "name added" in the projects' histories, for files stored without it.
struct AddedFile {
  std::vector<std::string> project;
  ProjectEvent event;
};

bool WriteAddedEvents(const Database& db, std::vector<AddedFile> added, std::string* err) {
  std::sort(added.begin(), added.end(), [](const AddedFile& a, const AddedFile& b) {
    return MadeAt(a.event) < MadeAt(b.event);
  });
  std::map<std::vector<std::string>, ProjectRecord> records;
  for (const AddedFile& file : added) {
    auto found = records.find(file.project);
    if (found == records.end()) {
      found = records.emplace(file.project, ProjectRecord()).first;
      if (!ReadProjectRecord(ProjectFolder(db, file.project), &found->second, err)) return false;
    }
    ProjectEvent event = file.event;
    event.version = found->second.events.empty() ? 1 : found->second.events.back().version + 1;
    found->second.events.push_back(event);
  }
  for (const auto& record : records)
    if (!WriteProjectRecord(ProjectFolder(db, record.first), record.second, err)) return false;
  return true;
}

// `sequence` numbers the entries of a file stored whole: the first of them
// has just been given to its "name added".
AddedFile Added(const std::vector<std::string>& file, const FileRecord& record, int sequence) {
  AddedFile added;
  added.project.assign(file.begin(), file.end() - 1);
  added.event.action = ProjectAction::kAdded;
  added.event.item = file.back();
  added.event.user = record.entries.front().user;
  added.event.date = record.entries.front().date;
  added.event.sequence = sequence;
  return added;
}

// Numbers the entries [begin, end) of a record, as the database numbers new entries.
void NumberEntries(FileRecord* record, size_t begin, size_t end, int* last) {
  for (size_t i = begin; i < end; ++i) record->entries[i].sequence = ++*last;
}

// A file of a project generated in time order, filled one check-in at a time.
struct PlannedFile {
  int index = 0;
  std::vector<std::string> parts;
  int count = 0;  // its check-ins
  int done = 0;
  FileRecord record;
  std::vector<std::string> versions;
};

// One check-in of the plan: the entries it added to its file's record.
struct Step {
  size_t file;
  size_t begin;
  size_t end;
};

// Check-ins interleaved across files and users, in time order: mostly one
// file at a time, a quarter of them changesets of 2 to 4 files that share
// user and comment within one minute (another user's check-in now and then
// among them). The first half begins at 01:40 on the day summer time began
// in Europe in 2004, the second at 01:40 on the day it ended, so that the
// hour skipped and the hour repeated there (TZ=Europe/Berlin) both hold
// check-ins. The first file's latest version, when it has two or more, was
// written on a clock 47 minutes behind: dated before its predecessor.
class TimeOrderGenerator {
 public:
  TimeOrderGenerator(const GeneratorOptions& options, const std::vector<std::string>& users,
                     GeneratorSummary* summary)
      : options_(options), users_(users), summary_(summary), random_{options.seed} {}

  bool Generate(const Database& db, const std::vector<std::vector<std::string>>& projects,
                std::string* err) {
    int total = 0;
    for (int index = 0; index < options_.files; ++index) {
      PlannedFile file;
      file.index = index;
      file.parts = projects[static_cast<size_t>(index) % projects.size()];
      file.parts.push_back(FileName(index));
      file.record.path = JoinProjectPath(file.parts);
      file.count = VersionCount(&random_, options_, index);
      total += file.count;
      files_.push_back(file);
    }
    DateTime clock;
    DateTime autumn;
    ParseIsoDateTime(kTimeOrderStart, &clock);
    ParseIsoDateTime("2004-10-31T01:40", &autumn);
    bool secondHalf = false;
    int changesets = 0;
    while (made_ < total) {
      if (!secondHalf && made_ * 2 >= total) {
        clock = Earlier(AddMinutes(clock, 1440), autumn) ? autumn : AddMinutes(clock, 1440);
        secondHalf = true;
      } else {
        clock = AddMinutes(clock, 1 + RandomBelow(&random_, 12));
      }
      std::vector<size_t> open = OpenFiles(false);
      if (open.size() >= 2 && RandomBelow(&random_, 4) == 0) {
        if (!Changeset(open, ++changesets, &clock, err)) return false;
        continue;
      }
      PlannedFile& file = files_[Pick(OpenFiles(true))];
      DateTime when = clock;
      if (GoesBackNext(file)) when = AddMinutes(file.record.entries.back().date, -47);
      if (!Checkin(&file, RandomUser(), when, VersionComment(file.index, file.done + 1), err))
        return false;
    }
    if (options_.operations || options_.projectLabels) return Replay(db, projects, err);
    // Every entry numbered in the order it was made, each "name added" right before its file.
    int last = 0;
    std::vector<int> addedAt(files_.size(), 0);
    if (!ReadLastSequence(db, &last, err)) return false;
    for (const Step& step : steps_) {
      if (step.begin == 0) addedAt[step.file] = ++last;
      NumberEntries(&files_[step.file].record, step.begin, step.end, &last);
    }
    std::vector<AddedFile> added;
    for (PlannedFile& file : files_) {
      if (!StoreNewFile(db, file.parts, file.record, file.versions, err)) return false;
      added.push_back(Added(file.parts, file.record, addedAt[&file - files_.data()]));
      ++summary_->files;
      summary_->versions += file.count;
    }
    return WriteAddedEvents(db, added, err) && WriteLastSequence(db, last, err);
  }

 private:
  // The next check-in is the first file's latest version, which goes back in time.
  static bool GoesBackNext(const PlannedFile& file) {
    return file.index == 0 && file.count >= 2 && file.done == file.count - 1;
  }

  // Files with check-ins to come; the one that goes back next checks in alone.
  std::vector<size_t> OpenFiles(bool withTheOneGoingBack) const {
    std::vector<size_t> open;
    for (size_t i = 0; i < files_.size(); ++i)
      if (files_[i].done < files_[i].count && (withTheOneGoingBack || !GoesBackNext(files_[i])))
        open.push_back(i);
    return open;
  }

  size_t Pick(const std::vector<size_t>& from) {
    return from[static_cast<size_t>(RandomBelow(&random_, static_cast<int>(from.size())))];
  }

  std::string RandomUser() {
    return users_[static_cast<size_t>(RandomBelow(&random_, static_cast<int>(users_.size())))];
  }

  bool Changeset(std::vector<size_t> open, int number, DateTime* clock, std::string* err) {
    // Distinct files, drawn by a partial shuffle.
    size_t size = 2 + static_cast<size_t>(RandomBelow(&random_, 3));
    if (size > open.size()) size = open.size();
    for (size_t i = 0; i < size; ++i)
      std::swap(
          open[i],
          open[i + static_cast<size_t>(RandomBelow(&random_, static_cast<int>(open.size() - i)))]);
    std::string user = RandomUser();
    std::vector<std::string> comment = ChangesetComment(number);
    DateTime when = *clock;
    bool interloper = open.size() > size && RandomBelow(&random_, 3) == 0;
    for (size_t i = 0; i < size; ++i) {
      // Within one minute: the minute may turn once.
      if (i > 0 && !Earlier(*clock, when) && RandomBelow(&random_, 2) == 0)
        when = AddMinutes(when, 1);
      if (!Checkin(&files_[open[i]], user, when, comment, err)) return false;
      if (i == 0 && interloper) {
        PlannedFile& other =
            files_[open[size + static_cast<size_t>(
                                   RandomBelow(&random_, static_cast<int>(open.size() - size)))]];
        std::string otherUser = user;
        while (otherUser == user) otherUser = RandomUser();
        if (!Checkin(&other, otherUser, when, VersionComment(other.index, other.done + 1), err))
          return false;
      }
    }
    *clock = when;
    return true;
  }

  bool Checkin(PlannedFile* file, const std::string& user, const DateTime& when,
               const std::vector<std::string>& comment, std::string* err) {
    HistoryEntry entry;
    entry.user = user;
    entry.date = when;
    entry.comment = comment;
    entry.version = LastVersion(file->record) + 1;
    steps_.push_back({static_cast<size_t>(file - files_.data()), file->record.entries.size(), 0});
    file->record.entries.push_back(entry);
    int version = ++file->done;
    ++made_;
    file->versions.push_back(
        Content(&random_, file->index, file->parts.back(), version, options_.size));
    steps_.back().end = file->record.entries.size();
    if (!IsLabelled(file->index, version, file->count)) return true;
    HistoryEntry label = entry;
    label.label = LabelName(file->index, version);
    label.comment = LabelComment(file->index, version);
    if (!PlaceLabel(&file->record, label, Placement(options_.labels, summary_->labels), err))
      return false;
    steps_.back().end = file->record.entries.size();
    ++summary_->labels;
    return true;
  }

  // What happens to the projects between two check-ins, at a share of the steps.
  enum class Operation {
    kProjectLabel,     // a label on the project
    kSubprojectLabel,  // a label on its first subproject
    kPromotion,        // a file label of the name of an earlier project label
    kRenameFile,
    kRenameFolder,
    kDelete,
    kRecover,
    kMove,  // share into another project, then delete in the first: one minute
    kShare,
    kPinnedShare,
    kUnpin,
    kBranchShare,  // shared now, branched later
    kBranch,
    // From here on drawn from extra_ (OperateMore): entries of one minute, a pin
    // in older words, names
    kPurgeAndAdd,        // delete, purge and add again of one name, in one minute
    kRenameAway,         // a rename away and an add of the old name, in one minute
    kShareThenCheckin,   // a share, and the next check-in through the new path in its minute
    kPinAsShared,        // a pin written "$/P/f;N shared"
    kAddActionWords,     // "p renamed to q.txt" added ...
    kRenameActionWords,  // ... and renamed to "r.txt"
    kAddSpecialNames,    // names with characters the client allows
  };
  struct Planned {
    int tenth;  // of the check-ins made before it
    Operation operation;
    std::string label;
  };

  // Writes the check-ins in the order they were made, with the operations among them.
  bool Replay(const Database& db, const std::vector<std::vector<std::string>>& projects,
              std::string* err) {
    std::vector<Planned> plan;
    if (options_.projectLabels) {
      plan = {
          {0, Operation::kProjectLabel, "Build 1"},    {3, Operation::kProjectLabel, "Build/7"},
          {4, Operation::kSubprojectLabel, "lib 1.0"}, {5, Operation::kProjectLabel, "Release 2.0"},
          {6, Operation::kProjectLabel, "Build_7"},    {8, Operation::kPromotion, "Release 2.0"},
          {10, Operation::kProjectLabel, "Final"}};
    }
    if (options_.operations) {
      const Planned tree[] = {{1, Operation::kRenameFile, ""},  {2, Operation::kRenameFolder, ""},
                              {3, Operation::kShare, ""},       {4, Operation::kMove, ""},
                              {4, Operation::kPinnedShare, ""}, {5, Operation::kDelete, ""},
                              {6, Operation::kBranchShare, ""}, {7, Operation::kRecover, ""},
                              {8, Operation::kBranch, ""},      {8, Operation::kUnpin, ""}};
      plan.insert(plan.end(), std::begin(tree), std::end(tree));
      const Planned more[] = {
          {2, Operation::kAddActionWords, ""},   {3, Operation::kRenameAway, ""},
          {4, Operation::kAddSpecialNames, ""},  {5, Operation::kShareThenCheckin, ""},
          {6, Operation::kPurgeAndAdd, ""},      {7, Operation::kPinAsShared, ""},
          {7, Operation::kRenameActionWords, ""}};
      plan.insert(plan.end(), std::begin(more), std::end(more));
    }
    std::stable_sort(plan.begin(), plan.end(),
                     [](const Planned& a, const Planned& b) { return a.tenth < b.tenth; });
    paths_.clear();
    for (const PlannedFile& file : files_) paths_.push_back(file.parts);
    projects_ = projects;
    stored_.assign(files_.size(), 0);
    ParseIsoDateTime(kTimeOrderStart, &latest_);
    size_t next = 0;
    for (size_t step = 0; step <= steps_.size(); ++step) {
      while (next < plan.size() &&
             static_cast<size_t>(plan[next].tenth) * steps_.size() <= step * 10)
        if (!Operate(db, plan[next++], err)) return false;
      if (step == steps_.size()) break;
      if (shareNext_ && !ShareBefore(db, steps_[step], err)) return false;
      if (!Store(db, steps_[step], err)) return false;
    }
    for (const PlannedFile& file : files_) {
      ++summary_->files;
      summary_->versions += file.count;
    }
    return true;
  }

  bool Store(const Database& db, const Step& step, std::string* err);
  bool Operate(const Database& db, const Planned& planned, std::string* err);
  bool OperateMore(const Database& db, const Planned& planned, ProjectEvent base, std::string* err);
  bool ShareBefore(const Database& db, const Step& step, std::string* err);
  // A file the operations make, with one version: counted in the summary.
  bool AddOne(const Database& db, const std::vector<std::string>& path, const ProjectEvent& base,
              std::string* err);

  // Files made and with check-ins to come (or all made), not the one whose clock goes back.
  std::vector<size_t> Candidates(bool finished) const {
    std::vector<size_t> found;
    for (size_t i = 1; i < files_.size(); ++i)
      if (stored_[i] > 0 && !gone_.count(i) && !shared_.count(i) &&
          (stored_[i] == files_[i].count) == finished)
        found.push_back(i);
    return found;
  }

  // Another project than the file's own.
  const std::vector<std::string>* OtherProject(size_t file, RandomState* random) {
    std::vector<std::string> own(paths_[file].begin(), paths_[file].end() - 1);
    std::vector<const std::vector<std::string>*> others;
    for (const std::vector<std::string>& project : projects_)
      if (project != own) others.push_back(&project);
    if (others.empty()) return nullptr;
    return others[static_cast<size_t>(RandomBelow(random, static_cast<int>(others.size())))];
  }

  const GeneratorOptions& options_;
  const std::vector<std::string>& users_;
  GeneratorSummary* summary_;
  RandomState random_;
  // Drawn apart from random_, so that the check-ins stay those of the same seed without them.
  RandomState operations_{random_.state ^ 0x6F7065726174696Full};
  // The operations added later draw apart again, so the earlier ones keep their draws.
  RandomState extra_{random_.state ^ 0x6D6F72652D6F7073ull};
  std::vector<PlannedFile> files_;
  std::vector<Step> steps_;
  std::vector<std::vector<std::string>> paths_;     // each file's path as it stands
  std::vector<std::vector<std::string>> projects_;  // as they stand
  std::vector<int> stored_;                         // check-ins of each file written
  std::set<size_t> gone_;                           // deleted, moved away
  std::set<size_t> shared_;                         // files the operations already took
  DateTime latest_;                                 // the newest date written
  size_t deleted_ = 0, branchFile_ = 0, pinnedFile_ = 0;
  std::vector<std::string> actionWords_;  // the file named "p renamed to q.txt"
  bool shareNext_ = false;                // a share waits for the next check-in it can take
  std::vector<std::string> branchPath_, pinnedPath_;
  int made_ = 0;
};

bool TimeOrderGenerator::Store(const Database& db, const Step& step, std::string* err) {
  const PlannedFile& file = files_[step.file];
  const std::vector<std::string>& path = paths_[step.file];
  for (size_t i = step.begin; i < step.end; ++i) {
    const HistoryEntry& entry = file.record.entries[i];
    if (Earlier(latest_, entry.date)) latest_ = entry.date;
    if (entry.kind == EntryKind::kLabel) {
      if (!AppendLabel(db, path, entry,
                       entry.version > 0 ? LabelPlacement::kOwnVersion : LabelPlacement::kBlock,
                       err))
        return false;
      continue;
    }
    const std::string& bytes = file.versions[static_cast<size_t>(stored_[step.file]++)];
    if (stored_[step.file] > 1) {
      if (!AppendVersion(db, path, entry, bytes, err)) return false;
      continue;
    }
    FileRecord record;
    record.path = JoinProjectPath(path);
    record.entries.push_back(entry);
    if (!AddFile(db, path, record, {bytes}, err)) return false;
  }
  return true;
}

bool TimeOrderGenerator::Operate(const Database& db, const Planned& planned, std::string* err) {
  ProjectEvent base;
  if (planned.operation >= Operation::kPurgeAndAdd) {
    base.user = users_[static_cast<size_t>(RandomBelow(&extra_, static_cast<int>(users_.size())))];
    base.date = latest_;
    return OperateMore(db, planned, base, err);
  }
  base.user =
      users_[static_cast<size_t>(RandomBelow(&operations_, static_cast<int>(users_.size())))];
  base.date = latest_;
  auto pick = [&](bool finished, size_t* file) {
    std::vector<size_t> found = Candidates(finished);
    if (found.empty()) return false;
    *file = found[static_cast<size_t>(RandomBelow(&operations_, static_cast<int>(found.size())))];
    return true;
  };
  auto in = [](const std::vector<std::string>& project, const std::string& name) {
    std::vector<std::string> path = project;
    path.push_back(name);
    return path;
  };
  size_t file = 0;
  switch (planned.operation) {
    case Operation::kProjectLabel:
    case Operation::kSubprojectLabel: {
      bool sub = planned.operation == Operation::kSubprojectLabel;
      if (sub && projects_.size() < 2) return true;
      base.comment = {"Label " + planned.label};
      ++summary_->labels;
      return LabelProject(db, projects_[sub ? 1 : 0], planned.label, base, err);
    }
    case Operation::kPromotion: {
      if (!pick(false, &file) && !pick(true, &file)) return true;
      HistoryEntry label;
      label.label = planned.label;
      label.user = base.user;
      label.date = base.date;
      label.comment = {"Promoted: this file's own " + planned.label};
      ++summary_->labels;
      return AppendLabel(db, paths_[file], label, LabelPlacement::kOwnVersion, err);
    }
    case Operation::kRenameFile: {
      if (!pick(false, &file)) return true;
      std::string name = "renamed " + paths_[file].back();
      base.comment = {"Clearer name"};
      if (!RenameItem(db, paths_[file], name, base, err)) return false;
      paths_[file].back() = name;
      return true;
    }
    case Operation::kRenameFolder: {
      if (projects_.size() < 2) return true;
      std::vector<std::string> from = projects_[1];
      std::vector<std::string> to = from;
      to.back() += " 2";
      if (!RenameItem(db, from, to.back(), base, err)) return false;
      for (auto* list : {&paths_, &projects_})
        for (std::vector<std::string>& path : *list)
          if (path.size() >= from.size() && std::equal(from.begin(), from.end(), path.begin()))
            path[from.size() - 1] = to.back();
      return true;
    }
    case Operation::kDelete:
      if (!pick(true, &file)) return true;
      deleted_ = file;
      gone_.insert(file);
      return DeleteItem(db, paths_[file], base, err);
    case Operation::kRecover:
      if (deleted_ == 0) return true;
      gone_.erase(deleted_);
      return RecoverItem(db, paths_[deleted_], base, err);
    case Operation::kMove:
    case Operation::kShare:
    case Operation::kPinnedShare:
    case Operation::kBranchShare: {
      if (!pick(false, &file)) return true;
      const std::vector<std::string>* target = OtherProject(file, &operations_);
      if (!target) return true;
      std::vector<std::string> shared = in(*target, paths_[file].back());
      int pin = 0;
      if (planned.operation == Operation::kPinnedShare) {
        FileRecord record;
        if (!ReadFileRecord(FileFolder(db, paths_[file]), &record, err)) return false;
        pin = StoredVersionOf(record, LastVersion(record))->version;
      }
      if (!ShareFile(db, paths_[file], *target, pin, base, err)) return false;
      shared_.insert(file);
      if (planned.operation == Operation::kPinnedShare) {
        pinnedFile_ = file;
        pinnedPath_ = shared;
      }
      if (planned.operation == Operation::kBranchShare) {
        branchFile_ = file;
        branchPath_ = shared;
      }
      if (planned.operation != Operation::kMove) return true;
      // A file "moved": shared there and deleted here in the same minute; it goes on there.
      if (!DeleteItem(db, paths_[file], base, err)) return false;
      paths_[file] = shared;
      return true;
    }
    case Operation::kUnpin:
      return pinnedFile_ == 0 || PinFile(db, pinnedPath_, 0, base, err);
    case Operation::kBranch:
      base.comment = {"Own copy from here on"};
      return branchFile_ == 0 || BranchFile(db, branchPath_, base, err);
    case Operation::kPurgeAndAdd:
    case Operation::kRenameAway:
    case Operation::kShareThenCheckin:
    case Operation::kPinAsShared:
    case Operation::kAddActionWords:
    case Operation::kRenameActionWords:
    case Operation::kAddSpecialNames:
      break;  // OperateMore's
  }
  return true;
}

bool TimeOrderGenerator::AddOne(const Database& db, const std::vector<std::string>& path,
                                const ProjectEvent& base, std::string* err) {
  FileRecord record;
  record.path = JoinProjectPath(path);
  HistoryEntry first;
  first.version = 1;
  first.user = base.user;
  first.date = base.date;
  first.comment = base.comment;
  record.entries.push_back(first);
  std::string bytes = Content(&extra_, 1, path.back(), 1, options_.size);
  ++summary_->files;
  ++summary_->versions;
  return AddFile(db, path, record, {bytes}, err);
}

bool TimeOrderGenerator::OperateMore(const Database& db, const Planned& planned, ProjectEvent base,
                                     std::string* err) {
  auto pick = [&](bool finished, size_t* file) {
    std::vector<size_t> found = Candidates(finished);
    if (found.empty()) return false;
    *file = found[static_cast<size_t>(RandomBelow(&extra_, static_cast<int>(found.size())))];
    shared_.insert(*file);
    return true;
  };
  auto in = [](std::vector<std::string> project, const std::string& name) {
    project.push_back(name);
    return project;
  };
  size_t file = 0;
  switch (planned.operation) {
    case Operation::kPurgeAndAdd:
      // The purged file's check-ins are all made; the new one of its name has one.
      if (!pick(true, &file)) return true;
      gone_.insert(file);
      if (!DeleteItem(db, paths_[file], base, err) ||
          !DestroyItem(db, paths_[file], true, base, err))
        return false;
      base.comment = {"Made again after the purge"};
      return AddOne(db, paths_[file], base, err);
    case Operation::kRenameAway: {
      if (!pick(false, &file)) return true;
      std::vector<std::string> old = paths_[file];
      paths_[file].back() = "old " + old.back();
      if (!RenameItem(db, old, paths_[file].back(), base, err)) return false;
      base.comment = {"A new file under the old name"};
      return AddOne(db, old, base, err);
    }
    case Operation::kShareThenCheckin:
      shareNext_ = true;
      return true;
    case Operation::kPinAsShared: {
      if (!pick(true, &file)) return true;
      FileRecord record;
      if (!ReadFileRecord(FileFolder(db, paths_[file]), &record, err)) return false;
      std::vector<int> checkins;
      for (const HistoryEntry& entry : record.entries)
        if (entry.kind == EntryKind::kVersion) checkins.push_back(entry.version);
      // The version before the newest, so that the pin holds back the path.
      int version = checkins.size() > 1 ? checkins[checkins.size() - 2] : checkins.back();
      base.sharedWording = true;
      return PinFile(db, paths_[file], version, base, err);
    }
    case Operation::kAddActionWords:
      actionWords_ = in(projects_[0], "p renamed to q.txt");
      base.comment = {"Its name holds the words of an action"};
      return AddOne(db, actionWords_, base, err);
    case Operation::kRenameActionWords:
      return actionWords_.empty() || RenameItem(db, actionWords_, "r.txt", base, err);
    case Operation::kAddSpecialNames:
      base.comment = {"A name with characters the client allows"};
      for (const char* name :
           {"Copy of plan (2).doc", "a@b;1=x%.txt", "[v2] {draft} ^x! ,y $z=1.txt"}) {
        const std::vector<std::string>& project = projects_[static_cast<size_t>(
            RandomBelow(&extra_, static_cast<int>(projects_.size())))];
        if (!AddOne(db, in(project, name), base, err)) return false;
      }
      return true;
    default:
      return true;  // Operate's
  }
}

// Shares the file of `step`, when it can take the share, into another project
// at the step's date, and sends the check-in through the new path.
bool TimeOrderGenerator::ShareBefore(const Database& db, const Step& step, std::string* err) {
  size_t file = step.file;
  const HistoryEntry& entry = files_[file].record.entries[step.begin];
  if (file == 0 || stored_[file] == 0 || gone_.count(file) || shared_.count(file) ||
      Earlier(entry.date, latest_))
    return true;
  const std::vector<std::string>* target = OtherProject(file, &extra_);
  if (!target) return true;
  ProjectEvent base;
  base.user = users_[static_cast<size_t>(RandomBelow(&extra_, static_cast<int>(users_.size())))];
  base.date = entry.date;
  if (!ShareFile(db, paths_[file], *target, 0, base, err)) return false;
  shareNext_ = false;
  shared_.insert(file);
  paths_[file] = *target;
  paths_[file].push_back(files_[file].parts.back());
  return true;
}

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
    size_t levelEnd = projects.size();
    for (size_t k = levelStart; k < levelEnd; ++k) {
      for (size_t j = 0; j < 2; ++j) {
        std::vector<std::string> child = projects[k];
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

  if (options.timeOrder)
    return TimeOrderGenerator(options, users, summary).Generate(db, projects, err);

  RandomState random{options.seed};
  DateTime clock = created.date;
  std::vector<AddedFile> added;
  int last = 0;
  if (!ReadLastSequence(db, &last, err)) return false;
  for (int index = 0; index < options.files; ++index) {
    std::vector<std::string> fileParts = projects[static_cast<size_t>(index) % projects.size()];
    std::string name = FileName(index);
    fileParts.push_back(name);
    FileRecord record;
    record.path = JoinProjectPath(fileParts);
    std::vector<std::string> versions;
    int count = VersionCount(&random, options, index);
    for (int version = 1; version <= count; ++version) {
      HistoryEntry entry = NewEntry(&random, &clock, users);
      entry.version = LastVersion(record) + 1;
      entry.comment = VersionComment(index, version);
      record.entries.push_back(entry);
      versions.push_back(Content(&random, index, name, version, options.size));
      if (IsLabelled(index, version, count)) {
        // Drawn for every placement, so that the rest of the project stays the same.
        HistoryEntry label = NewEntry(&random, &clock, users);
        label.label = LabelName(index, version);
        label.comment = LabelComment(index, version);
        if (!PlaceLabel(&record, label, Placement(options.labels, summary->labels), err))
          return false;
        ++summary->labels;
      }
    }
    int addedAt = ++last;
    NumberEntries(&record, 0, record.entries.size(), &last);
    if (!StoreNewFile(db, fileParts, record, versions, err)) return false;
    added.push_back(Added(fileParts, record, addedAt));
    ++summary->files;
    summary->versions += count;
  }
  return WriteAddedEvents(db, added, err) && WriteLastSequence(db, last, err);
}
