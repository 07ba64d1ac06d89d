#include "run/tessark.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "base/dates.h"
#include "plan/later_plan.h"
#include "plan/planning.h"
#include "run/dry_run.h"
#include "run/journal.h"
#include "run/replay.h"
#include "run/step_source.h"
#include "run/sync.h"
#include "run/workdir_lock.h"
#include "services/command_runner.h"
#include "services/progress.h"
#include "services/run.h"
#include "services/settings.h"
#include "sourcesafe/fetcher.h"
#include "sourcesafe/listing.h"
#include "subversion/svn_client.h"
#include "subversion/working_copy_target.h"

namespace tessark {

namespace {

constexpr const char* kUsage[] = {
    "Usage: Tessark <full path to config.ini>\n\n",
    "The configuration INI file should contain:\n",
    "[Settings]\n",
    "VSSWIN32=<dir> # VSS\\Win32 directory which contains ss.exe\n",
    "VSSDIR=<dir> #VSS repository directory (contains srcsafe.ini)\n",
    "VSSPROJ=<proj> #VSS project to start at (ie $/Product)\n",
    "VSSUSER=<user> #User to use for VSS commands, use blank for none\n",
    "VSSPASSWORD=<password> #password to use for VSS commands, blank is OK\n\n",
    "SVNWIN32=<dir> # SVN\\bin directory which contains svn.exe\n",
    "SVNUSER=<user> #User to use for SVN commands, use blank for none\n",
    "SVNPASSWORD=<password> #password to use for SVN commands, blank is OK\n",
    "SVNURL=<dir> #URL to use for the root of the check in\n\n",
    "SVNPROJ=<proj> #SVN project to start at (ie $/Product)\n",
    "WORKDIR=<dir> #Directory under which files and directories will be created as work "
    "progresses\n",
    "DEBUG=1 #turn on debug output, blank is OK\n",
    "AUTORETRY=1 #if a command fails to run, it will be run automatically 1 time before failing\n",
};

// The start and end times share one buffer of 100 characters.
std::string TimeText(Platform& platform) {
  std::string text = platform.LocalTimeText();
  if (text.size() > 99) text.resize(99);
  return text;
}

// Every run's output goes to this file in its work folder as well.
constexpr const char* kLogName = "Tessark.log";

// The log's heading: when the run started, and its settings as read, each
// password as asterisks.
std::string LogHeading(Platform& platform, const std::string& iniPath, const std::string& start) {
  std::string text = "##### Run started " + start + ", settings from " + iniPath + "\n";
  for (const std::string& key : platform.ReadProfileKeys("Settings", iniPath)) {
    std::string value = platform.ReadProfileString("Settings", key, "", iniPath);
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((upper == "VSSPASSWORD" || upper == "SVNPASSWORD") && !value.empty()) value = "********";
    text += key + "=" + value + "\n";
  }
  return text;
}

// What an interrupt says: how far the status line's count had come, and
// whether the journal holds the run for RESUME=1 to continue.
std::string InterruptedLine(const Progress& progress, bool resumable) {
  const char* unit = progress.unit;
  const std::string at = unit == nullptr ? std::string()
                                         : " at " + std::to_string(progress.done) + " of " +
                                               std::to_string(progress.total) + " " + unit;
  return "Interrupted" + at +
         (resumable ? ": RESUME=1 continues the run\n" : ": nothing was written to Subversion\n");
}

// While it lives, an interrupt ends the run with that line; once the run
// is over, interrupts are the system's again.
class Interruptible {
 public:
  Interruptible(Platform& platform, const Progress& progress) : platform_(platform) {
    platform.OnInterrupt([this, &progress] { return InterruptedLine(progress, resumable); });
  }
  ~Interruptible() { End(); }
  Interruptible(const Interruptible&) = delete;
  Interruptible& operator=(const Interruptible&) = delete;

  void End() { platform_.OnInterrupt(nullptr); }

  /// The journal holds this run, unfinished.
  std::atomic<bool> resumable{false};

 private:
  Platform& platform_;
};

int Usage(Platform& platform) {
  for (const char* piece : kUsage) platform.Write(piece);
  platform.Write("\n\nPress any key");
  platform.ReadKey();
  return kExitUsage;
}

// How far a run came.
struct RunStage {
  bool resumed = false;   ///< it continues an interrupted run
  bool writing = false;   ///< it began to write into Subversion
  bool replayed = false;  ///< the replay was reached: the summary is due
  bool synced = false;    ///< a later run (SYNC=1) opened its part of the journal
  std::string resumedAt;  ///< the summary's line of a resumed run
  Interruptible* interruptible = nullptr;
};

void PrintSummary(Run& run, const RunStage& stage) {
  Platform& platform = run.platform;
  Print(platform, "\n\nStart time: %s\n", run.startTimeText.c_str());
  run.startTimeText = TimeText(platform);
  Print(platform, "End time: %s\n", run.startTimeText.c_str());
  Print(platform, "External commands run: %d\n", run.counters.commandsRun);
  Print(platform, "Files Migrated: %d\n", run.counters.filesMigrated);
  Print(platform, "File Revisions Migrated: %d\n", run.counters.revisionsMigrated);
  if (run.settings.order == MigrationOrder::kTime) {
    Print(platform, "Changesets committed: %d\n", run.counters.changesetsCommitted);
  }
  if (!stage.resumedAt.empty()) Print(platform, "%s\n", stage.resumedAt.c_str());
  if (run.notMigrated.items.empty()) return;
  Print(platform, "Not migrated:\n");
  for (const NotMigrated::Item& item : run.notMigrated.items) {
    Print(platform, "  %s: %s\n", item.reason.c_str(), item.what.c_str());
  }
}

// The steps `steps` hands over, through `target`; what the replay reached
// goes into `stage`.
Outcome ReplaySteps(Run& run, StepSource& steps, const ReplayStart& start, Journal& journal,
                    Target& target, RunStage* stage) {
  ReplayReach reach;
  const Outcome outcome = Replay(run, steps, start, &journal, target, &reach);
  stage->writing = stage->writing || reach.writing;
  stage->replayed = reach.replayed;
  if (stage->resumed) stage->resumedAt = reach.resumedAt;
  return outcome;
}

// The default order: the skeleton, then each file's history and versions.
// `earlier` is the journal of the interrupted run that goes on, if any.
Outcome MigrateByFile(Run& run, Journal& journal, const JournalState& earlier, Outcome listed,
                      RunStage* stage) {
  if (!earlier.planned && !JournalPlan(run, &journal, nullptr, 0, DateOrder::kMdy, listed)) {
    return Outcome::kFailed;
  }
  stage->writing = true;
  ReplayStart start;
  start.resuming = earlier.planned;
  start.earlier = &earlier;
  const std::unique_ptr<StepSource> steps = FileOrderSteps(run);
  const std::unique_ptr<Target> target = MakeFileOrderTarget(run);
  return ReplaySteps(run, *steps, start, journal, *target, stage);
}

// The time order: every history first, so that nothing is written before
// the plan is known; then the skeleton, dated with the first check-in, and
// the changesets. A resumed run takes the plan from the journal.
Outcome MigrateByTime(Run& run, Journal& journal, const JournalState& earlier, Outcome listed,
                      RunStage* stage) {
  std::vector<PlanStep> plan;
  int64_t firstTime = 0;
  // TREE=history: the import makes only the folders that were there before
  // any event; otherwise every listed project.
  std::vector<std::string> folders;
  const std::vector<std::string>* importFolders =
      run.settings.tree == TreeShape::kHistory ? &folders : nullptr;
  // The repository is checked before the long part: the histories.
  const std::unique_ptr<Target> target = MakeTimeOrderTarget(run, plan, importFolders);
  if (!target->CheckRepository(earlier.planned)) return Outcome::kFailed;
  Outcome planned = Outcome::kDone;
  if (earlier.planned) {
    plan = earlier.steps;
    firstTime = earlier.firstTime;
    folders = earlier.importFolders;
  } else {
    DateOrder dateOrder = DateOrder::kMdy;
    planned = PlanTimeOrder(run, &plan, &firstTime, &folders, &dateOrder);
    if (planned == Outcome::kFailed || !JournalPlan(run, &journal, &plan, firstTime, dateOrder,
                                                    Worse(listed, planned), importFolders)) {
      return Outcome::kFailed;
    }
  }
  ReplayStart start;
  start.resuming = earlier.planned;
  start.earlier = &earlier;
  start.importDate = firstTime;
  const std::unique_ptr<StepSource> steps = TimeOrderSteps(run, plan);
  return Worse(planned, ReplaySteps(run, *steps, start, journal, *target, stage));
}

// A later run, its reach kept as the run's.
Outcome SyncStage(Run& run, Journal& journal, const JournalState& earlier, RunStage* stage) {
  SyncReach reach;
  const Outcome outcome =
      Synchronise(run, journal, earlier, &stage->interruptible->resumable, &reach);
  stage->synced = reach.synced;
  stage->writing = reach.replay.writing;
  stage->replayed = reach.replay.replayed;
  return outcome;
}

// The listing, and VSSPROJ in its spelling: what every phase after it
// reads as the project's path. A migration's client lists where Tessark
// was started; a dry run's in its own folder, so that nothing it might
// leave lands anywhere else.
Outcome ListProject(Run& run, Settings* settings) {
  std::string listedProject = settings->vssProject;
  const Outcome listed =
      BuildFileList(run, &listedProject, run.settings.dryRun ? "" : kStartDirectory);
  settings->vssProject = listedProject;
  return listed;
}

// The dry run lists the project as a migration would, then reports.
int DryRunExit(Run& run, Settings* settings, const EarlierPlan* earlier) {
  BeginDryRun(run);
  const Outcome listed = ListProject(run, settings);
  return DryRun(run, listed, earlier) == Outcome::kDone ? kExitSuccess : kExitFailed;
}

}  // namespace

int RunTessark(Platform& system, int argc, const char* const* argv) {
  StatusLine platform(system);  // passes everything through unless shown
  // The one Settings of the run: read only to every phase; only this
  // driver changes it once it is loaded.
  Settings settings;
  Run run(platform, settings);
  run.startTimeText = TimeText(platform);
  if (argc != 2 || !LoadSettings(platform, argv[1], &settings)) return Usage(platform);
  // With it, Subversion names its administrative folders "_svn", which a
  // project folder of that name would overwrite.
  platform.RemoveEnvironment("SVN_ASP_DOT_NET_HACK");
  if (!LockWorkDir(platform, run.settings.workDir)) return kExitFailed;
  platform.StartLog(platform.JoinPath(run.settings.workDir, kLogName),
                    LogHeading(platform, argv[1], run.startTimeText));
  Interruptible interruptible(platform, run.progress);
  PutLoginEnvironment(platform, run.settings);
  if (run.settings.progress) platform.Show(&run.progress);
  if (run.settings.dryRun && !run.settings.sync) return DryRunExit(run, &settings, nullptr);
  JournalState earlier;
  const JournalCheck check = CheckJournal(run, &earlier);
  if (check == JournalCheck::kRejected) return Usage(platform);
  if (check == JournalCheck::kUnfinished || check == JournalCheck::kSyncRefused) {
    return kExitFailed;
  }
  if (run.settings.dryRun) {
    // What a sync would add, with nothing written.
    const EarlierPlan before = EarlierPlanOf(run.settings, earlier);
    return DryRunExit(run, &settings, &before);
  }
  const bool resuming = check == JournalCheck::kResume;
  const bool syncing = check == JournalCheck::kSync;
  interruptible.resumable = resuming;

  // A resumed run keeps the working copy of the interrupted one.
  if (!resuming) CleanWorkArea(run);
  platform.PutEnvironment("SSDIR=" + run.settings.ssDir);

  Journal journal;
  Outcome outcome = Outcome::kDone;
  if (resuming) {
    Print(platform, "##### Resuming: %s\n", JournalProgress(earlier).c_str());
    // What the interrupted run fetched ahead is of no use, whatever FETCHJOBS is now.
    platform.RemoveTree(platform.JoinPath(run.settings.workDir, kFetchFolderName));
    ContinueJournal(run.settings, earlier, &journal);
  } else if (syncing) {
    ContinueJournal(run.settings, earlier, &journal);
  } else if (!StartJournal(run, &journal)) {
    outcome = Outcome::kFailed;
  } else {
    interruptible.resumable = true;
  }
  if (earlier.planned && !syncing) {
    run.projectDirs.insert(earlier.dirs.begin(), earlier.dirs.end());
    run.projectFiles.insert(earlier.files.begin(), earlier.files.end());
    // The journal's listing spells VSSPROJ as the interrupted run did.
    settings.vssProject = ListedSpelling(settings.vssProject, run.projectDirs, run.isLead);
    run.counters = earlier.counters;
    outcome = earlier.outcome;
    // Those of the interrupted run stay out: they are not fetched again.
    for (const FileVersion& v : earlier.failed) {
      run.notMigrated.Add("get failed", v.projectPath + " version " + std::to_string(v.number));
    }
  } else if (outcome != Outcome::kFailed) {
    outcome = ListProject(run, &settings);
  }
  RunStage stage;
  stage.resumed = resuming;
  stage.interruptible = &interruptible;
  if (outcome != Outcome::kFailed) {
    outcome = Worse(outcome, syncing ? SyncStage(run, journal, earlier, &stage)
                             : run.settings.order == MigrationOrder::kTime
                                 ? MigrateByTime(run, journal, earlier, outcome, &stage)
                                 : MigrateByFile(run, journal, earlier, outcome, &stage));
  }
  run.progress.End();
  if (stage.replayed) PrintSummary(run, stage);
  // A run that failed once it wrote into Subversion can be resumed; one
  // that stopped before leaves nothing to resume.
  // A later run that found nothing new, or stopped before it planned,
  // leaves the journal of the run before finished as it was.
  if ((!syncing || stage.synced) &&
      (outcome != Outcome::kFailed || (!resuming && !stage.writing && !stage.synced))) {
    JournalFinished(run, &journal, outcome);
  }
  interruptible.End();

  platform.Write("\n\nExiting.  Press any key to exit and clean up the working directory");
  platform.ReadKey();
  CleanWorkArea(run);
  return outcome == Outcome::kDone ? kExitSuccess : kExitFailed;
}

}  // namespace tessark
