// One file: a single generator whose random numbers are drawn in one
// order over the check-ins and the operations; the same seed must give the
// same database, so its steps stay together.
#include "time_order_generator.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "generator_parts.h"
#include "names.h"
#include "operations.h"

namespace {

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

}  // namespace

bool GenerateInTimeOrder(const Database& db, const std::vector<std::vector<std::string>>& projects,
                         const GeneratorOptions& options, const std::vector<std::string>& users,
                         GeneratorSummary* summary, std::string* err) {
  return TimeOrderGenerator(options, users, summary).Generate(db, projects, err);
}
