// Reading a journal back: every record into the JournalState a resumed
// run or a sync starts from.
#include <algorithm>
#include <map>

#include "run/journal.h"
#include "run/journal_records.h"

namespace tessark {

using namespace journal_format;

namespace {

// Takes the outcome and the four counters from a record's named fields. All five must be present
// and well formed, while other names are left to the caller. Each call overwrites the values
// before, so after reading, the state holds those of the last such record.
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

// Appends one step. Its number must be one more than the steps already held, which reveals a lost
// or repeated line. The count runs on through a sync: after 5 steps of the first run, the sync's
// first step is number 6.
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

// Turns a step number, counted from 1, into an index from 0, and accepts steps already read and no
// others. With 3 steps held, "3" gives 2, while "0" and "4" fail and leave `index` untouched.
bool ReadStepNumber(const std::string& field, const JournalState& state, size_t* index) {
  int64_t number;
  if (!ReadNumber(field, &number) || number < 1 ||
      number > static_cast<int64_t>(state.steps.size())) {
    return false;
  }
  *index = static_cast<size_t>(number - 1);
  return true;
}

// The tree's records of a step: "event", "operation" and "landing", each
// naming the step by its number.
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
    // The landings run parallel to the versions, one list for each. In a step of 3 versions, a
    // first record for version 2 makes three lists and fills the middle one. A step without
    // landing records keeps `landings` empty, which Reconcile takes to mean the listed paths.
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
  // The position in kOperationKinds becomes the enum value, "copy" giving 2, so the table and
  // TreeOperationKind must keep the same order, and the 4 here must match the table's length.
  size_t k = 0;
  while (k < 4 && fields[2] != kOperationKinds[k]) ++k;
  if (k == 4 || !ReadInt(fields[6], &operation.version)) return false;
  operation.kind = static_cast<TreeOperationKind>(k);
  operation.path = fields[3];
  operation.fromPath = fields[4];
  // For "import" `fromStep` keeps its initial value; otherwise the source must be a step already
  // read, stored as an index from 0.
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
  // The failed records read since the last landing belong to this one. Clearing the list after the
  // move makes sure that the next landing starts with none.
  landed.failed = std::move(*failed);
  failed->clear();
  // The record's own form decides how it is read: with a "step" field it lands a step, without one
  // a version of a listed file.
  const bool timeOrder = named.count("step") != 0;
  // A missing field reads as empty text, which ReadNumber and ReadInt refuse, so required numbers
  // need no check of their own.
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
  // "none" means that nothing was committed. "unread" means a commit whose number is not known, so
  // `revision` keeps its initial value. Anything else, a missing field included, must pass as a
  // number.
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

// Reads the text line by line in the order a run writes it: header, plan, "planned", "imported",
// landings, "finished", then perhaps a "sync" with a plan of its own. The flags in `state` say
// which records may come next, and one out of place is refused like a malformed one. On false,
// `badLine` names the line and `state` holds what came before it, possibly with part of that line.
bool ReadJournal(Platform& platform, const std::string& path, JournalState* state, int* badLine) {
  *state = JournalState();
  std::string text;
  // A file that cannot be read is no error here: the result is true and `found` stays false, so
  // callers must test `found` first.
  if (platform.ReadWholeFile(path, &text) != ReadStatus::kOk) return true;
  state->found = true;
  // Records of a plan count once the record that closes the plan is read;
  // those of a later run's plan cut short are as if it never began.
  std::vector<std::string> dirs, files;
  std::vector<FileVersion> failed;  // with the landed record that follows
  JournalState beforeSync;
  int number = 0;
  size_t at = 0;
  // Text after the last line end is ignored: a record cut short when the run was killed does not
  // spoil the journal.
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    *badLine = ++number;
    std::string line = text.substr(at, end - at);
    // No data is lost with this byte, since Escape writes a carriage return within a field as an
    // escape.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
      size_t tab = line.find('\t', from);
      std::string field;
      // The line is split before its fields are unescaped, so an escaped tab within a field cannot
      // be taken for a separator. An empty line still yields one empty field, which keeps
      // `fields[0]` valid.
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
    // After "finished" nothing but a sync may follow, and only in time order. The copy keeps the
    // finished state in case the sync's plan was cut short. The old steps stay, and `syncedFrom`
    // is the index of the first new one.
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
        // The closing record repeats the number of steps, so a plan with lines missing is refused
        // rather than resumed in part.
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
      // Directories are added to those of the plans before, and were held back until now so that a
      // plan cut short leaves none behind.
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
      // The version goes into two lists: this one is handed to the next landed record, and the
      // state's own gathers the failures of the whole journal.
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

// Says in words how far a run came, for the messages of CheckJournal. `planned` is tested first
// because the totals are complete only then. In time order a sync counts along with the run before
// it: 5 landed steps, then 1 of 2 new ones, give "6 of 7".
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
  // The last landing tells the file: of a, b and c with the last one in b, the text is "file 2 of
  // 3". With no landing yet it is file 1.
  if (!state.landed.empty()) {
    while (file < state.files.size() && state.files[file] != state.landed.back().file) ++file;
  }
  return "it was at file " + std::to_string(file + 1) + " of " + total;
}

}  // namespace tessark
