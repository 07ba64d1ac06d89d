// The journal: what a run has done, recorded in WORKDIR one line at a time
// and on disk before the next step starts, so that an interrupted run can
// be continued where it stopped (RESUME=1).
//
// `WORKDIR/Journal.txt`, plain text, one record a line: a kind, then fields
// separated by tabs; a backslash, tab, CR, LF or other control byte in a
// field is written `\\`, `\t`, `\r`, `\n`, `\xHH`. Each record (or the group
// of records of one event) is one durable append, on disk before the next
// step starts; a last line without its line end was being written when the
// run stopped and does not count. A fresh run replaces the journal; a
// resumed run appends to it.
//
// The records, each with its fields and when it is written:
//   - Tessark journal: `1`, the format. Written: first.
//   - setting: key, value: `VSSPROJ`, `SVNURL`, `SVNPROJ`, `ORDER`, `CHANGESETWINDOW`,
//     `DATEFORMAT`, `TARGET`, `AUTHORS` (the file's content), `TREE` (only when `history`),
//     `TAGS` and `EXCLUDE` (only when set), in the order a resumed run compares them; never a
//     password. Written: at the start.
//   - dir: a project of the listing. Written: with the plan.
//   - file: a file of the listing, in order (default order). Written: with the plan.
//   - step: number, date (`2004-05-06T10:01:00.000000Z`), user, author, comment, then each
//     file and version (time order). Written: with the plan.
//   - folder: a step's number and a project folder it makes before its files (a sync's first
//     step). Written: with the plan.
//   - event: a step's number and one of its events' message line. Written: with the plan,
//     after its step (a tree that follows the projects' histories).
//   - operation: a step's number, the kind (`folder`, `delete`, `copy`, `replace`), the path,
//     the source path, the source's step number (`import`: the import's tree), the version a
//     replace holds, `project` or `tags` (the path lies below TAGS). Written: as `event`.
//   - landing: a step's number, a version's place in it (from 1), a path it lands at, `add`
//     or `change`. Written: as `event`.
//   - importfolder: a folder the import makes (`TREE=history`: those before any event).
//     Written: with the plan.
//   - planned: `steps=N`, `first=` (the import's date) and `dates=` (the order the dates were
//     read in, `DATEFORMAT` or the guessed one; absent from older journals), or `files=N`;
//     STATE. Written: closes the plan.
//   - imported: `revision=N` (`unread` in the default order, which runs no command to learn
//     it); STATE. Written: after the import, the checkout (and its date).
//   - added: a file the step after it added to Subversion. Written: with that step.
//   - failed: a file and version of the step after it that could not be migrated (its get
//     failed); a sync names them again. Written: with that step.
//   - landed: `step=N`, or `file=` and `version=`; `revision=N`, `none` (no bytes changed, or
//     every get failed) or `unread`; `date=` (time order: the svn:date given); `message=`
//     (default order); `stamp=` (the next modification time for a fetched file); STATE.
//     Written: after each step that went to its end.
//   - finished: STATE. Written: when the run went to its end.
//   - sync: none: a later run (`SYNC=1`) goes on after the finished one; its `dir`, `step`
//     (numbered on), `folder` and `planned` records follow in the same append, then its own
//     `landed` and `finished` records. A `sync` without its `planned` record was cut short
//     and does not count. Written: when a sync has planned something new.
//
// STATE is `outcome=` (`done` or `incomplete`), `commands=`, `files-migrated=`,
// `revisions-migrated=` and `changesets-committed=`: the outcome of everything
// recorded so far and the counters of the summary, which a resumed run takes
// up. A run in time order, or any resumed run, stops when a record cannot be
// written; a plain default-order run stops writing the journal and goes on.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "services/run.h"

namespace tessark {

/// The journal of the run, kept when the run ends.
inline constexpr const char* kJournalName = TESSARK_WORK_FILE("Journal.txt");

/// The settings that shape the plan, in the order they are compared:
/// VSSPROJ, SVNURL, SVNPROJ, ORDER, CHANGESETWINDOW, DATEFORMAT, TARGET and
/// the AUTHORS file's content. No password is among them.
std::vector<std::pair<std::string, std::string>> PlanSettings(const Settings& settings);

/// A step that went to its end, as the journal records it.
struct LandedStep {
  size_t step = 0;                  ///< time order: the step's index in the plan
  std::string file;                 ///< file order: the file's project path
  int32_t version = 0;              ///< file order: the version
  bool committed = false;           ///< it made a revision
  int32_t revision = 0;             ///< that revision; 0 when not read (file order)
  int64_t date = 0;                 ///< time order: the svn:date given to it
  std::string message;              ///< file order: its log message
  std::vector<FileVersion> failed;  ///< time order: its versions that could not be migrated
};

/// What an earlier run's journal holds.
struct JournalState {
  bool found = false;     ///< a journal was there
  bool finished = false;  ///< its run went to its end
  std::vector<std::pair<std::string, std::string>> settings;
  bool timeOrder = false;          ///< its ORDER was time
  bool planned = false;            ///< the plan below is complete
  std::vector<std::string> dirs;   ///< the listing's projects
  std::vector<std::string> files;  ///< file order: the listing's files, in order
  std::vector<PlanStep> steps;     ///< time order: the plan, a later run's steps after it
  /// TREE=history: the folders the import makes, those before any event.
  std::vector<std::string> importFolders;
  int64_t firstTime = 0;             ///< time order: the import's date
  bool imported = false;             ///< the skeleton is in Subversion and checked out
  int32_t importRevision = 0;        ///< 0 when not read (file order)
  std::vector<LandedStep> landed;    ///< in the order they landed
  std::vector<FileVersion> failed;   ///< versions of landed steps that could not be migrated
  size_t syncedFrom = 0;             ///< the first step of the latest later run (SYNC=1); 0: none
  std::set<std::string> added;       ///< files scheduled for addition and committed
  int64_t nextStamp = 0;             ///< the next modification time for a fetched file; 0: none yet
  RunCounters counters;              ///< as of the last record
  Outcome outcome = Outcome::kDone;  ///< of everything recorded
  /// Time order: the order the plan read the dates in ("dmy", ...); empty in older journals.
  std::string dateOrder;
};

/// The journal a run writes.
struct Journal {
  std::string path;
  bool writing = false;  ///< false: nothing is written (no journal, or a write failed)
  /// A failed write stops the run (time order, or any resumed run); in a
  /// plain file-order run it only ends the journal, silently.
  bool mustHold = false;
  Outcome outcome = Outcome::kDone;  ///< of everything recorded so far
};

/// The journal's place: WORKDIR's Journal.txt.
std::string JournalPath(const Settings& settings);

/// Reads the journal at `path`. False, with the number of the first line
/// that cannot be read in `badLine`, when it is damaged; a missing file
/// gives `found` false. A last line without its line end was being written
/// when the run stopped, and does not count.
bool ReadJournal(Platform& platform, const std::string& path, JournalState* state, int* badLine);

/// One line of how far the journal's run got, such as "3 of 12 changesets
/// had landed".
std::string JournalProgress(const JournalState& state);

enum class JournalCheck {
  kFresh,        ///< the run starts afresh (and replaces any journal)
  kResume,       ///< RESUME=1: the interrupted run goes on
  kRejected,     ///< RESUME=1 cannot go on: a line naming the key was printed
  kUnfinished,   ///< time order: an unfinished run is in the way (a line says so)
  kSync,         ///< SYNC=1: the finished run goes on with what is new
  kSyncRefused,  ///< SYNC=1 cannot go on: a line said why (exit status 1)
};

/// Decides how the run starts. With RESUME=1 the journal must be that of
/// an unfinished run, with the same settings that shape the plan (the
/// first that differs is named); `earlier` receives it. Without it, a
/// time-order run stops at an unfinished journal, and a fresh run gets an
/// empty `earlier`.
JournalCheck CheckJournal(Run& run, JournalState* earlier);

/// Replaces the journal with one that records the settings of this run.
bool StartJournal(Run& run, Journal* journal);

/// Continues the journal of an interrupted run; a failed write stops it.
void ContinueJournal(const Settings& settings, const JournalState& state, Journal* journal);

/// The listing and the plan, once it is complete. File order: the
/// listing's files; time order: every step (with the tree's operations,
/// landings and events where it has them), the import's date, the order
/// the plan read the dates in and, given `importFolders` (TREE=history),
/// the folders the import makes.
bool JournalPlan(Run& run, Journal* journal, const std::vector<PlanStep>* steps, int64_t firstTime,
                 DateOrder dateOrder, Outcome outcome,
                 const std::vector<std::string>* importFolders = nullptr);

/// A later run (SYNC=1) opens: the projects new since, and its steps,
/// numbered on after those of `state`'s plan, whose dates it read in
/// `dateOrder`.
bool JournalSync(Run& run, Journal* journal, const JournalState& state,
                 const std::vector<std::string>& newDirs, const std::vector<PlanStep>& steps,
                 DateOrder dateOrder);

/// The skeleton is imported and checked out (and dated, in time order).
bool JournalImport(Run& run, Journal* journal, int32_t revision);

/// A step that went to its end: its outcome, the files it added, the next
/// modification time and the counters of the summary.
bool JournalLanded(Run& run, Journal* journal, const LandedStep& landed,
                   const std::vector<std::string>& added, int64_t nextStamp, Outcome outcome);

/// The run went to its end; a later run starts afresh.
bool JournalFinished(Run& run, Journal* journal, Outcome outcome);

}  // namespace tessark
