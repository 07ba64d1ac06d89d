#include "run/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/dates.h"
#include "platform/local_time.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

constexpr const char* kHeader = "Tessark journal";
constexpr const char* kFormat = "1";

// A field with the bytes that would break the line or its fields written
// as escapes, so that a record stays one line and the text stays legible.
std::string Escape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::string* text) {
  text->clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      *text += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\':
        *text += '\\';
        break;
      case 't':
        *text += '\t';
        break;
      case 'n':
        *text += '\n';
        break;
      case 'r':
        *text += '\r';
        break;
      case 'x': {
        int high = i + 2 < field.size() ? HexDigit(field[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(field[i + 2]) : -1;
        if (low < 0) return false;
        *text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// One record: its kind and fields, tab-separated, ending in a line end.
std::string Record(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    if (!line.empty()) line += '\t';
    line += Escape(field);
  }
  return line + "\n";
}

const char* OutcomeName(Outcome outcome) {
  return outcome == Outcome::kDone ? "done" : "incomplete";
}

// The fields every state record ends with: the outcome so far and the
// counters of the summary.
std::string StateFields(const Run& run, Outcome outcome) {
  const RunCounters& c = run.counters;
  return Escape(std::string("outcome=") + OutcomeName(outcome)) +
         "\tcommands=" + std::to_string(c.commandsRun) +
         "\tfiles-migrated=" + std::to_string(c.filesMigrated) +
         "\trevisions-migrated=" + std::to_string(c.revisionsMigrated) +
         "\tchangesets-committed=" + std::to_string(c.changesetsCommitted) + "\n";
}

std::string DateField(int64_t seconds) {
  return SvnDate(seconds);
}

// Subversion's date form back to seconds since 1970.
bool ReadDateField(const std::string& text, int64_t* seconds) {
  CivilTime t{};
  int second = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d.%*dZ%c", &t.year, &t.month, &t.day, &t.hour,
                  &t.minute, &second, &tail) != 6) {
    return false;
  }
  *seconds = CivilSeconds(t.year, t.month, t.day, t.hour, t.minute, second);
  return true;
}

bool ReadNumber(const std::string& text, int64_t* number) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *number = std::atoll(text.c_str());
  return true;
}

bool ReadInt(const std::string& text, int32_t* number) {
  int64_t wide;
  if (!ReadNumber(text, &wide) || wide > 0x7fffffff) return false;
  *number = static_cast<int32_t>(wide);
  return true;
}

// The named fields of a state record, after its kind.
using Named = std::map<std::string, std::string>;

bool ReadNamed(const std::vector<std::string>& fields, Named* named) {
  for (size_t i = 1; i < fields.size(); ++i) {
    size_t equals = fields[i].find('=');
    if (equals == std::string::npos) return false;
    (*named)[fields[i].substr(0, equals)] = fields[i].substr(equals + 1);
  }
  return true;
}

bool ReadState(const Named& named, JournalState* state) {
  auto number = [&](const char* name, int32_t* value) {
    auto it = named.find(name);
    return it != named.end() && ReadInt(it->second, value);
  };
  auto outcome = named.find("outcome");
  if (outcome == named.end() || (outcome->second != "done" && outcome->second != "incomplete"))
    return false;
  state->outcome = outcome->second == "done" ? Outcome::kDone : Outcome::kIncomplete;
  RunCounters& c = state->counters;
  return number("commands", &c.commandsRun) && number("files-migrated", &c.filesMigrated) &&
         number("revisions-migrated", &c.revisionsMigrated) &&
         number("changesets-committed", &c.changesetsCommitted);
}

bool ReadStep(const std::vector<std::string>& fields, JournalState* state) {
  // step, number, date, user, author, comment, then path and version pairs
  // (none for a step of the tree's events alone).
  if (fields.size() < 6 || fields.size() % 2 != 0) return false;
  int64_t number;
  PlanStep step;
  if (!ReadNumber(fields[1], &number) || number != static_cast<int64_t>(state->steps.size()) + 1 ||
      !ReadDateField(fields[2], &step.date)) {
    return false;
  }
  step.user = fields[3];
  step.author = fields[4];
  step.comment = fields[5];
  for (size_t i = 6; i < fields.size(); i += 2) {
    FileVersion version;
    version.projectPath = fields[i];
    if (!ReadInt(fields[i + 1], &version.number)) return false;
    step.versions.push_back(std::move(version));
  }
  state->steps.push_back(std::move(step));
  return true;
}

// The tree's records of a step: "event", "operation" and "landing", each
// naming the step by its number.
constexpr const char* kOperationKinds[] = {"folder", "delete", "copy", "replace"};

bool ReadStepNumber(const std::string& field, const JournalState& state, size_t* index) {
  int64_t number;
  if (!ReadNumber(field, &number) || number < 1 ||
      number > static_cast<int64_t>(state.steps.size())) {
    return false;
  }
  *index = static_cast<size_t>(number - 1);
  return true;
}

bool ReadTreeRecord(const std::vector<std::string>& fields, JournalState* state) {
  const std::string& kind = fields[0];
  size_t index;
  if (fields.size() < 3 || !ReadStepNumber(fields[1], *state, &index)) return false;
  PlanStep& step = state->steps[index];
  if (kind == "event") {
    if (fields.size() != 3) return false;
    step.events.push_back(fields[2]);
    return true;
  }
  if (kind == "landing") {
    // landing, step, the version's place in the step (from 1), path, add or change.
    int64_t version;
    if (fields.size() != 5 || !ReadNumber(fields[2], &version) || version < 1 ||
        version > static_cast<int64_t>(step.versions.size()) ||
        (fields[4] != "add" && fields[4] != "change")) {
      return false;
    }
    step.landings.resize(step.versions.size());
    step.landings[static_cast<size_t>(version - 1)].push_back({fields[3], fields[4] == "add"});
    return true;
  }
  // operation, step, kind, path, from, from step (or "import"), version, project or tags.
  if (kind != "operation" || fields.size() != 8 ||
      (fields[7] != "project" && fields[7] != "tags")) {
    return false;
  }
  TreeOperation operation;
  size_t k = 0;
  while (k < 4 && fields[2] != kOperationKinds[k]) ++k;
  if (k == 4 || !ReadInt(fields[6], &operation.version)) return false;
  operation.kind = static_cast<TreeOperationKind>(k);
  operation.path = fields[3];
  operation.fromPath = fields[4];
  if (fields[5] != "import") {
    size_t from;
    if (!ReadStepNumber(fields[5], *state, &from)) return false;
    operation.fromStep = static_cast<int64_t>(from);
  }
  operation.inTags = fields[7] == "tags";
  step.operations.push_back(std::move(operation));
  return true;
}

bool ReadLanded(const Named& named, JournalState* state, std::vector<FileVersion>* failed) {
  LandedStep landed;
  landed.failed = std::move(*failed);
  failed->clear();
  const bool timeOrder = named.count("step") != 0;
  auto at = [&](const char* name) {
    auto it = named.find(name);
    return it == named.end() ? std::string() : it->second;
  };
  if (timeOrder) {
    int64_t step;
    if (!ReadNumber(at("step"), &step) || step < 1 ||
        step > static_cast<int64_t>(state->steps.size())) {
      return false;
    }
    landed.step = static_cast<size_t>(step - 1);
  } else {
    landed.file = at("file");
    landed.message = at("message");
    if (std::find(state->files.begin(), state->files.end(), landed.file) == state->files.end() ||
        !ReadInt(at("version"), &landed.version)) {
      return false;
    }
  }
  const std::string revision = at("revision");
  landed.committed = revision != "none";
  if (landed.committed && revision != "unread" && !ReadInt(revision, &landed.revision)) {
    return false;
  }
  if (timeOrder && landed.committed && !ReadDateField(at("date"), &landed.date)) return false;
  if (!ReadNumber(at("stamp"), &state->nextStamp)) return false;
  state->landed.push_back(std::move(landed));
  return true;
}

}  // namespace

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

bool ReadJournal(Platform& platform, const std::string& path, JournalState* state, int* badLine) {
  *state = JournalState();
  std::string text;
  if (platform.ReadWholeFile(path, &text) != ReadStatus::kOk) return true;
  state->found = true;
  // Records of a plan count once the record that closes the plan is read;
  // those of a later run's plan cut short are as if it never began.
  std::vector<std::string> dirs, files;
  std::vector<FileVersion> failed;  // with the landed record that follows
  JournalState beforeSync;
  int number = 0;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    *badLine = ++number;
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      size_t tab = line.find('\t', from);
      std::string field;
      if (!Unescape(line.substr(from, tab == std::string::npos ? tab : tab - from), &field)) {
        return false;
      }
      fields.push_back(std::move(field));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    const std::string& kind = fields[0];
    if (number == 1) {
      if (kind != kHeader || fields.size() != 2 || fields[1] != kFormat) return false;
      continue;
    }
    Named named;
    if (state->finished) {
      if (kind != "sync" || !state->timeOrder) return false;
      beforeSync = *state;
      state->finished = false;
      state->planned = false;
      state->syncedFrom = state->steps.size();
      continue;
    }
    if (kind == "setting" && fields.size() == 3 && !state->planned) {
      state->settings.emplace_back(fields[1], fields[2]);
      if (fields[1] == "ORDER") state->timeOrder = fields[2] == "time";
    } else if (kind == "dir" && fields.size() == 2 && !state->planned) {
      dirs.push_back(fields[1]);
    } else if (kind == "file" && fields.size() == 2 && !state->planned) {
      files.push_back(fields[1]);
    } else if (kind == "step" && !state->planned) {
      if (!ReadStep(fields, state)) return false;
    } else if (kind == "folder" && fields.size() == 3 && !state->planned) {
      int64_t step;
      if (!ReadNumber(fields[1], &step) || step < 1 ||
          step > static_cast<int64_t>(state->steps.size())) {
        return false;
      }
      state->steps[static_cast<size_t>(step - 1)].folders.push_back(fields[2]);
    } else if ((kind == "event" || kind == "operation" || kind == "landing") && !state->planned) {
      if (!ReadTreeRecord(fields, state)) return false;
    } else if (kind == "importfolder" && fields.size() == 2 && !state->planned) {
      state->importFolders.push_back(fields[1]);
    } else if (kind == "planned" && !state->planned) {
      if (!ReadNamed(fields, &named) || !ReadState(named, state)) return false;
      int64_t count;
      if (named.count("steps") != 0) {
        if (!ReadNumber(named["steps"], &count) ||
            count != static_cast<int64_t>(state->steps.size()) ||
            !ReadDateField(named["first"], &state->firstTime)) {
          return false;
        }
        state->dateOrder = named["dates"];  // absent from older journals
      } else if (!ReadNumber(named["files"], &count) ||
                 count != static_cast<int64_t>(files.size())) {
        return false;
      }
      state->planned = true;
      state->dirs.insert(state->dirs.end(), dirs.begin(), dirs.end());
      dirs.clear();
      state->files = std::move(files);
    } else if (kind == "imported" && state->planned && !state->imported) {
      if (!ReadNamed(fields, &named) || !ReadState(named, state)) return false;
      const std::string& revision = named["revision"];
      if (revision != "unread" && !ReadInt(revision, &state->importRevision)) return false;
      state->imported = true;
    } else if (kind == "added" && fields.size() == 2 && state->imported) {
      state->added.insert(fields[1]);
    } else if (kind == "failed" && fields.size() == 3 && state->imported) {
      FileVersion version;
      version.projectPath = fields[1];
      if (!ReadInt(fields[2], &version.number)) return false;
      failed.push_back(version);
      state->failed.push_back(std::move(version));
    } else if (kind == "landed" && state->imported) {
      if (!ReadNamed(fields, &named) || !ReadLanded(named, state, &failed) ||
          !ReadState(named, state)) {
        return false;
      }
    } else if (kind == "finished") {
      if (!ReadNamed(fields, &named) || !ReadState(named, state)) return false;
      state->finished = true;
    } else {
      return false;
    }
  }
  if (state->syncedFrom > 0 && !state->planned) *state = beforeSync;
  // Not even the first record was written whole.
  *badLine = 1;
  return number > 0;
}

std::string JournalProgress(const JournalState& state) {
  if (!state.planned) return "it stopped while it was planning";
  if (state.timeOrder) {
    const std::string total = std::to_string(state.steps.size());
    if (!state.imported) return "it had planned " + total + " changesets, none had landed";
    return std::to_string(state.landed.size()) + " of " + total + " changesets had landed";
  }
  const std::string total = std::to_string(state.files.size());
  if (!state.imported) return "it had listed " + total + " files, none had landed";
  size_t file = 0;
  if (!state.landed.empty()) {
    while (file < state.files.size() && state.files[file] != state.landed.back().file) ++file;
  }
  return "it was at file " + std::to_string(file + 1) + " of " + total;
}

namespace {

// The first setting that shapes the plan and differs from the journal's,
// named in a line that ends in `why`; false when there is none.
bool SettingDiffers(Run& run, const JournalState& earlier, const char* why) {
  for (const auto& [key, value] : PlanSettings(run.settings)) {
    const std::string* recorded = nullptr;
    for (const auto& setting : earlier.settings) {
      if (setting.first == key) recorded = &setting.second;
    }
    if (recorded != nullptr && *recorded == value) continue;
    if (key == std::string("AUTHORS")) {
      Print(run.platform, "AUTHORS must name a file with the same content as in %s\n", why);
    } else {
      std::string was = recorded != nullptr ? *recorded : "";
      if (was.empty()) was = key == std::string("TREE") ? "current" : "empty";
      // Without DATEFORMAT the run before read the dates in the order they fit.
      if (key == std::string("DATEFORMAT") && was == "empty" && !earlier.dateOrder.empty()) {
        was += ": the interrupted run read the dates as " + earlier.dateOrder;
      }
      Print(run.platform, "%s must be as in %s (%s)\n", key.c_str(), why, was.c_str());
    }
    return true;
  }
  for (const auto& setting : earlier.settings) {
    if (setting.first == "TREE" && run.settings.tree == TreeShape::kCurrent) {
      Print(run.platform, "TREE must be as in %s (%s)\n", why, setting.second.c_str());
      return true;
    }
    if (setting.first == "TAGS" && run.settings.tags.empty()) {
      Print(run.platform, "TAGS must be as in %s (%s)\n", why, setting.second.c_str());
      return true;
    }
    if (setting.first == "EXCLUDE" && run.settings.exclude.empty()) {
      Print(run.platform, "EXCLUDE must be as in %s (%s)\n", why, setting.second.c_str());
      return true;
    }
  }
  return false;
}

// SYNC=1: the journal of a finished run with the same settings.
JournalCheck CheckSync(Run& run, const std::string& path, bool readable, int badLine,
                       JournalState* earlier) {
  Platform& platform = run.platform;
  if (!earlier->found) {
    Print(platform,
          "SYNC=1 needs the journal of a finished migration (%s does not exist); nothing was "
          "written\n",
          path.c_str());
    return JournalCheck::kSyncRefused;
  }
  if (!readable) {
    Print(platform,
          "SYNC=1 needs a journal that can be read (line %d of %s cannot); nothing was written\n",
          badLine, path.c_str());
    return JournalCheck::kSyncRefused;
  }
  if (!earlier->finished) {
    Print(platform,
          "The run of %s did not finish (%s): RESUME=1 continues it, then SYNC=1 adds what is new; "
          "nothing was written\n",
          path.c_str(), JournalProgress(*earlier).c_str());
    return JournalCheck::kSyncRefused;
  }
  if (SettingDiffers(run, *earlier, "the migration to synchronise it")) {
    return JournalCheck::kSyncRefused;
  }
  return JournalCheck::kSync;
}

}  // namespace

JournalCheck CheckJournal(Run& run, JournalState* earlier) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string path = JournalPath(s);
  int badLine = 0;
  const bool readable = ReadJournal(platform, path, earlier, &badLine);
  if (s.sync && !s.resume) return CheckSync(run, path, readable, badLine, earlier);
  if (!s.resume) {
    if (s.order != MigrationOrder::kTime || !earlier->found || (readable && earlier->finished)) {
      *earlier = JournalState();
      return JournalCheck::kFresh;
    }
    const std::string progress =
        readable ? JournalProgress(*earlier) : "line " + std::to_string(badLine) + " is damaged";
    Print(platform,
          "An unfinished run was found in %s (%s): RESUME=1 continues it, removing the journal "
          "starts afresh\n",
          path.c_str(), progress.c_str());
    return JournalCheck::kUnfinished;
  }
  if (!earlier->found) {
    Print(platform, "RESUME=1 needs the journal of an interrupted run (%s does not exist)\n",
          path.c_str());
    return JournalCheck::kRejected;
  }
  if (!readable) {
    Print(platform, "RESUME=1 needs a journal that can be read (line %d of %s cannot)\n", badLine,
          path.c_str());
    return JournalCheck::kRejected;
  }
  if (earlier->finished) {
    Print(platform, "RESUME=1 needs the journal of an interrupted run (the run of %s finished)\n",
          path.c_str());
    return JournalCheck::kRejected;
  }
  if (SettingDiffers(run, *earlier, "the interrupted run to resume it")) {
    return JournalCheck::kRejected;
  }
  return JournalCheck::kResume;
}

namespace {

// Appends `text`; a failure ends the journal, and stops the run where the
// journal must hold.
bool Append(Run& run, Journal* journal, const std::string& text) {
  if (!journal->writing) return true;
  if (run.platform.AppendDurably(journal->path, text)) return true;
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
  journal->mustHold = run.settings.order == MigrationOrder::kTime;
  journal->outcome = Outcome::kDone;
  std::string text = Record({kHeader, kFormat});
  for (const auto& [key, value] : PlanSettings(run.settings))
    text += Record({"setting", key, value});
  run.platform.RemoveFile(journal->path);
  return Append(run, journal, text);
}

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
    text += Record({"operation", at, kOperationKinds[static_cast<size_t>(o.kind)], o.path,
                    o.fromPath, o.fromStep < 0 ? "import" : std::to_string(o.fromStep + 1),
                    std::to_string(o.version), o.inTags ? "tags" : "project"});
  }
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
  std::string text, folders;
  size_t number = first;
  for (const PlanStep& step : steps) {
    std::string line = Record({"step", std::to_string(++number), DateField(step.date), step.user,
                               step.author, step.comment});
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

std::string PlannedRecord(size_t steps, int64_t firstTime, DateOrder dateOrder) {
  return "planned\tsteps=" + std::to_string(steps) + "\tfirst=" + DateField(firstTime) +
         "\tdates=" + DateOrderName(dateOrder) + "\t";
}

}  // namespace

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
  text += StepRecords(steps, state.steps.size()) +
          PlannedRecord(state.steps.size() + steps.size(), state.firstTime, dateOrder);
  return Append(run, journal, text + StateFields(run, journal->outcome));
}

bool JournalImport(Run& run, Journal* journal, int32_t revision) {
  return Append(run, journal,
                "imported\trevision=" + (revision > 0 ? std::to_string(revision) : "unread") +
                    "\t" + StateFields(run, journal->outcome));
}

bool JournalLanded(Run& run, Journal* journal, const LandedStep& landed,
                   const std::vector<std::string>& added, int64_t nextStamp, Outcome outcome) {
  journal->outcome = Worse(journal->outcome, outcome);
  std::string text;
  for (const std::string& file : added) text += Record({"added", file});
  for (const FileVersion& version : landed.failed) {
    text += Record({"failed", version.projectPath, std::to_string(version.number)});
  }
  text += "landed\t";
  if (landed.file.empty()) {
    text += "step=" + std::to_string(landed.step + 1);
  } else {
    text += Escape("file=" + landed.file) + "\tversion=" + std::to_string(landed.version);
  }
  text += "\trevision=";
  text += !landed.committed     ? "none"
          : landed.revision > 0 ? std::to_string(landed.revision)
                                : "unread";
  if (landed.file.empty() && landed.committed) text += "\tdate=" + DateField(landed.date);
  if (!landed.file.empty()) text += "\t" + Escape("message=" + landed.message);
  text += "\tstamp=" + std::to_string(nextStamp) + "\t";
  return Append(run, journal, text + StateFields(run, journal->outcome));
}

bool JournalFinished(Run& run, Journal* journal, Outcome outcome) {
  journal->outcome = Worse(journal->outcome, outcome);
  return Append(run, journal, "finished\t" + StateFields(run, journal->outcome));
}

}  // namespace tessark
