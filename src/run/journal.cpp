// Writing the journal: each record one durable append.
#include "run/journal.h"

#include "base/dates.h"
#include "run/journal_records.h"
#include "services/command_runner.h"

namespace tessark {

using namespace journal_format;

// Turns a run's progress into journal text. StartJournal opens a new journal with the settings
// listed here, and ContinueJournal takes up an existing one; JournalPlan or JournalSync then
// records the steps, and JournalImport, JournalLanded and JournalFinished record how far the run
// got. Each of the writing functions builds its records as one string and hands it to Append, so
// records that belong together share one write. The Journal object carries the path, the worst
// outcome so far and whether a failed write must stop the run.
std::vector<std::pair<std::string, std::string>> PlanSettings(const Settings& s) {
  std::vector<std::pair<std::string, std::string>> settings = {
      {"VSSPROJ", s.vssProject},
      {"SVNURL", s.svnUrl},
      {"SVNPROJ", s.svnProject},
      {"ORDER", s.order == MigrationOrder::kTime ? "time" : "file"},
      {"CHANGESETWINDOW", std::to_string(s.changesetWindow)},
      {"DATEFORMAT", s.hasDateOrder ? DateOrderName(s.dateOrder) : ""},
      {"TARGET", s.target == MigrationTarget::kLoad ? "load" : "workingcopy"},
      {"AUTHORS", s.authorsText},
  };
  // Today's tree is what a journal without TREE had.
  if (s.tree == TreeShape::kHistory) settings.push_back({"TREE", "history"});
  if (!s.tags.empty()) settings.push_back({"TAGS", s.tags});
  if (!s.exclude.empty()) settings.push_back({"EXCLUDE", s.exclude.text});
  return settings;
}

std::string JournalPath(const Settings& settings) {
  return (settings.journalDir.empty() ? settings.workDir : settings.journalDir) + kJournalName;
}

namespace {

// Appends `text`; a failure ends the journal, and stops the run where the
// journal must hold.
bool Append(Run& run, Journal* journal, const std::string& text) {
  // After a failed write in a run that may go on without its journal, later calls end here and
  // still report success.
  if (!journal->writing) return true;
  if (run.platform.AppendDurably(journal->path, text)) return true;
  // Switched off before mustHold is looked at, so no later record can follow the lost one and
  // leave a gap.
  journal->writing = false;
  if (!journal->mustHold) return true;
  Print(run.platform, "Failed to write the journal %s; the run stops here\n",
        journal->path.c_str());
  return false;
}

}  // namespace

bool StartJournal(Run& run, Journal* journal) {
  journal->path = JournalPath(run.settings);
  journal->writing = true;
  // In file order a failed write, even of this first record, still returns true.
  journal->mustHold = run.settings.order == MigrationOrder::kTime;
  journal->outcome = Outcome::kDone;
  std::string text = Record({kHeader, kFormat});
  for (const auto& [key, value] : PlanSettings(run.settings))
    text += Record({"setting", key, value});
  // Append adds to the end of what is there, so the old journal has to go first.
  run.platform.RemoveFile(journal->path);
  return Append(run, journal, text);
}

// Writes nothing itself. Taking up the recorded outcome keeps an earlier kIncomplete from turning
// into done when the resumed part goes well.
void ContinueJournal(const Settings& settings, const JournalState& state, Journal* journal) {
  journal->path = JournalPath(settings);
  journal->writing = true;
  journal->mustHold = true;
  journal->outcome = state.outcome;
}

namespace {

// What step `number` does to the tree: a plan of today's tree has none of it.
std::string TreeRecords(const PlanStep& step, size_t number) {
  const std::string at = std::to_string(number);
  std::string text;
  for (const std::string& event : step.events) text += Record({"event", at, event});
  for (const TreeOperation& o : step.operations) {
    // The kind's enum value indexes kOperationKinds, so the two must keep the same order.
    // `fromStep` is an index from 0 and negative for the import's tree: 4 is written as 5, -1 as
    // "import".
    text += Record({"operation", at, kOperationKinds[static_cast<size_t>(o.kind)], o.path,
                    o.fromPath, o.fromStep < 0 ? "import" : std::to_string(o.fromStep + 1),
                    std::to_string(o.version), o.inTags ? "tags" : "project"});
  }
  // `landings` runs parallel to `versions`, so i + 1 is the version's place in the step; with no
  // landings nothing is written.
  for (size_t i = 0; i < step.landings.size(); ++i) {
    for (const Landing& landing : step.landings[i]) {
      text += Record(
          {"landing", at, std::to_string(i + 1), landing.path, landing.adds ? "add" : "change"});
    }
  }
  return text;
}

// The records of `steps`, numbered from `first` + 1, with what they do to
// the tree, and of the folders they make.
std::string StepRecords(const std::vector<PlanStep>& steps, size_t first) {
  // Folder records are gathered apart and follow the last step's records.
  std::string text, folders;
  size_t number = first;
  for (const PlanStep& step : steps) {
    std::string line = Record({"step", std::to_string(++number), DateField(step.date), step.user,
                               step.author, step.comment});
    // Drops the line end Record put there, so that the file and version pairs join the same line;
    // they bypass Record, hence the Escape on the path.
    line.pop_back();
    for (const FileVersion& version : step.versions) {
      line += "\t" + Escape(version.projectPath) + "\t" + std::to_string(version.number);
    }
    text += line + "\n" + TreeRecords(step, number);
    for (const std::string& folder : step.folders) {
      folders += Record({"folder", std::to_string(number), folder});
    }
  }
  return text + folders;
}

// Left open after a tab: the caller appends StateFields to the same line.
std::string PlannedRecord(size_t steps, int64_t firstTime, DateOrder dateOrder) {
  return "planned\tsteps=" + std::to_string(steps) + "\tfirst=" + DateField(firstTime) +
         "\tdates=" + DateOrderName(dateOrder) + "\t";
}

}  // namespace

// Null `steps` means file order, where the listing's files stand in for the plan. The planned
// record comes last, so an append cut short lacks it.
bool JournalPlan(Run& run, Journal* journal, const std::vector<PlanStep>* steps, int64_t firstTime,
                 DateOrder dateOrder, Outcome outcome,
                 const std::vector<std::string>* importFolders) {
  journal->outcome = Worse(journal->outcome, outcome);
  std::string text;
  for (const std::string& dir : run.projectDirs) text += Record({"dir", dir});
  if (importFolders != nullptr) {
    for (const std::string& folder : *importFolders) text += Record({"importfolder", folder});
  }
  if (steps == nullptr) {
    for (const std::string& file : run.projectFiles) text += Record({"file", file});
    text += "planned\tfiles=" + std::to_string(run.projectFiles.size()) + "\t";
  } else {
    text += StepRecords(*steps, 0) + PlannedRecord(steps->size(), firstTime, dateOrder);
  }
  return Append(run, journal, text + StateFields(run, journal->outcome));
}

bool JournalSync(Run& run, Journal* journal, const JournalState& state,
                 const std::vector<std::string>& newDirs, const std::vector<PlanStep>& steps,
                 DateOrder dateOrder) {
  std::string text = "sync\n";
  for (const std::string& dir : newDirs) text += Record({"dir", dir});
  // Numbers go on from the earlier plan: with 12 steps there and 3 new ones, the records are 13 to
  // 15 and the planned record says steps=15.
  text += StepRecords(steps, state.steps.size()) +
          PlannedRecord(state.steps.size() + steps.size(), state.firstTime, dateOrder);
  return Append(run, journal, text + StateFields(run, journal->outcome));
}

bool JournalImport(Run& run, Journal* journal, int32_t revision) {
  return Append(run, journal,
                "imported\trevision=" + (revision > 0 ? std::to_string(revision) : "unread") +
                    "\t" + StateFields(run, journal->outcome));
}

// The added and failed records precede the landed one in the same append, so they belong to the
// landed record that follows them.
bool JournalLanded(Run& run, Journal* journal, const LandedStep& landed,
                   const std::vector<std::string>& added, int64_t nextStamp, Outcome outcome) {
  journal->outcome = Worse(journal->outcome, outcome);
  std::string text;
  for (const std::string& file : added) text += Record({"added", file});
  for (const FileVersion& version : landed.failed) {
    text += Record({"failed", version.projectPath, std::to_string(version.number)});
  }
  text += "landed\t";
  // An empty `file` marks a time-order step; its index 11 is written as step=12.
  if (landed.file.empty()) {
    text += "step=" + std::to_string(landed.step + 1);
  } else {
    text += Escape("file=" + landed.file) + "\tversion=" + std::to_string(landed.version);
  }
  text += "\trevision=";
  // A commit whose revision was not read is "unread", which keeps it apart from "none", where no
  // commit was made.
  text += !landed.committed     ? "none"
          : landed.revision > 0 ? std::to_string(landed.revision)
                                : "unread";
  if (landed.file.empty() && landed.committed) text += "\tdate=" + DateField(landed.date);
  // Written in file order even when nothing was committed. Escaping the whole field keeps a
  // message of several lines on one line.
  if (!landed.file.empty()) text += "\t" + Escape("message=" + landed.message);
  text += "\tstamp=" + std::to_string(nextStamp) + "\t";
  return Append(run, journal, text + StateFields(run, journal->outcome));
}

// Goes through Worse, so a clean ending cannot hide an incomplete step recorded earlier.
bool JournalFinished(Run& run, Journal* journal, Outcome outcome) {
  journal->outcome = Worse(journal->outcome, outcome);
  return Append(run, journal, "finished\t" + StateFields(run, journal->outcome));
}

}  // namespace tessark
