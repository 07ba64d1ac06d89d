// How a run starts from what the journal holds: afresh, resumed, as a
// sync, or refused.
#include "run/journal.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// The first setting that shapes the plan and differs from the journal's,
// named in a line that ends in `why`; false when there is none.
bool SettingDiffers(Run& run, const JournalState& earlier, const char* why) {
  // Two passes are needed. This one walks the settings of the present run; the one over the
  // journal's settings further down catches a TREE, TAGS or EXCLUDE that was recorded but is now
  // current or empty.
  for (const auto& [key, value] : PlanSettings(run.settings)) {
    const std::string* recorded = nullptr;
    // The search runs on after a match, so when the journal records a key twice, the later value
    // counts.
    for (const auto& setting : earlier.settings) {
      if (setting.first == key) recorded = &setting.second;
    }
    if (recorded != nullptr && *recorded == value) continue;
    if (key == std::string("AUTHORS")) {
      Print(run.platform, "AUTHORS must name a file with the same content as in %s\n", why);
    } else {
      std::string was = recorded != nullptr ? *recorded : "";
      // A setting that is absent and one recorded as empty give the same message: without a
      // recorded TREE, the line ends in "(current)".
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
  // The order of the checks matters. ReadJournal also returns true when the file could not be read
  // at all, so `found` comes before `readable`; and `finished` and the settings can be relied on
  // once the whole text has been read without a bad line.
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

// Reads the journal once and decides from SYNC, RESUME and the state found. For kResume and kSync
// `earlier` holds the run to build on, and for kFresh it is emptied; the refusals print their
// reason and leave in it whatever was read.
JournalCheck CheckJournal(Run& run, JournalState* earlier) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string path = JournalPath(s);
  int badLine = 0;
  const bool readable = ReadJournal(platform, path, earlier, &badLine);
  // With both SYNC=1 and RESUME=1 the resume rules below apply, so an unfinished sync can be taken
  // up again.
  if (s.sync && !s.resume) return CheckSync(run, path, readable, badLine, earlier);
  if (!s.resume) {
    // An unfinished or damaged journal holds up a new run in time order alone; in another order
    // the run starts afresh whatever was found. `finished` counts together with `readable`, since
    // a bad line may follow a finished record.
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
  // A sync that stopped while planning also ends here: ReadJournal goes back to the finished state
  // before it, so SYNC=1 is the way on, not RESUME=1.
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

}  // namespace tessark
