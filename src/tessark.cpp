/*
 * Takes one run from the command line to its exit code. RunTessark loads the settings, builds the
 * file list, lets MigrateByFile or MigrateByTime do the replay, then prints the summary and cleans
 * up. One Run object is handed through all the steps and carries the settings, counters and start
 * time. Outcomes are joined with Worse, so trouble in an early step still shows in the exit code
 * after the later steps have run.
 */
#include "tessark.h"

#include "command_runner.h"
#include "dates.h"
#include "dry_run.h"
#include "listing.h"
#include "load_target.h"
#include "planning.h"
#include "progress.h"
#include "replay.h"
#include "revision_props.h"
#include "run.h"
#include "settings.h"
#include "skeleton.h"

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
  // 99 characters and a closing null fill the 100; a text of 120 would lose its last 21.
  std::string text = platform.LocalTimeText();
  if (text.size() > 99) text.resize(99);
  return text;
}

int Usage(Platform& platform) {
  for (const char* piece : kUsage) platform.Write(piece);
  platform.Write("\n\nPress any key");
  platform.ReadKey();
  return kExitUsage;
}

// The start time must be printed first: its field is then overwritten with the end time, so a
// second call would show the first call's end as the start.
void PrintSummary(Run& run) {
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
}

// The default order: the skeleton, then each file's history and versions.
// `replayed` tells whether the replay was reached, so the summary is due.
Outcome MigrateByFile(Run& run, bool* replayed) {
  // Both steps must succeed before *replayed is set, so a run that fails here ends without a
  // summary.
  if (!CreateDirectories(run) || !ImportDirectories(run)) return Outcome::kFailed;
  *replayed = true;
  return MigrateFiles(run);
}

// The time order: every history first, so that nothing is written before
// the plan is known; then the skeleton, dated with the first check-in, and
// the changesets.
Outcome MigrateByTime(Run& run, bool* replayed) {
  // The histories and the repository's checks run where the default order
  // runs its histories: in WORKDIR.
  run.platform.ChangeDirectory(run.settings.workDir);
  std::vector<PlanStep> plan;
  int64_t firstTime = 0;
  const Outcome planned = PlanTimeOrder(run, &plan, &firstTime);
  // Only kFailed stops the run here. An incomplete plan is still replayed, and Worse carries its
  // outcome into the result. LoadPlan gets `replayed` because it takes over the skeleton too, and
  // so has to tell by itself whether a summary is due.
  if (planned != Outcome::kFailed && run.settings.target == MigrationTarget::kLoad) {
    return Worse(planned, LoadPlan(run, plan, firstTime, replayed));
  }
  RevisionProperties properties;
  // The order matters: the test of the plan and the preparation of the revision properties come
  // before the first directory is made or imported, so a refusal by either leaves nothing
  // imported.
  if (planned == Outcome::kFailed || !PrepareRevisionProperties(run, &properties) ||
      !CreateDirectories(run) || !ImportDirectories(run)) {
    return Outcome::kFailed;
  }
  // The import's revision is looked up because the repository may already hold others; 0 counts as
  // failure.
  const int32_t importRevision = LastChangedRevision(run, LocalProjectRoot(run));
  if (importRevision == 0 ||
      !SetRevisionProperty(run, properties, importRevision, "svn:date", SvnDate(firstTime))) {
    return Outcome::kFailed;
  }
  // With an import at revision 8, the message reports 7 earlier ones. Subversion finds a date by
  // assuming that dates rise with revision numbers, which backdated revisions after existing ones
  // can break.
  if (importRevision > 1) {
    Print(run.platform,
          "The repository held %d revisions before this migration: lookups by date (svn log -r "
          "{DATE}) across the whole repository may be off\n",
          importRevision - 1);
  }
  *replayed = true;
  return Worse(planned, ReplayPlan(run, plan, properties, firstTime));
}

}  // namespace

// Gives kExitSuccess for kDone alone; a run that ended incomplete exits with kExitFailed, like one
// that failed.
int RunTessark(Platform& system, int argc, const char* const* argv) {
  StatusLine platform(system);  // passes everything through unless shown
  Run run(platform);
  run.startTimeText = TimeText(platform);
  // argc counts the program's name, so 2 means exactly one argument. The settings must be loaded
  // before the next lines, which read them.
  if (argc != 2 || !LoadSettings(platform, argv[1], &run.settings)) return Usage(platform);
  if (run.settings.progress) platform.Show(&run.progress);
  // A dry run leaves before the work area is cleaned and without the closing key press.
  if (run.settings.dryRun) return DryRun(run) == Outcome::kDone ? kExitSuccess : kExitFailed;

  CleanWorkArea(run);
  // ss.exe finds its database through SSDIR, so this must be set before the first command that
  // runs it.
  platform.PutEnvironment("SSDIR=" + run.settings.ssDir);

  Outcome outcome = BuildFileList(run);
  bool replayed = false;
  if (outcome != Outcome::kFailed) {
    outcome =
        Worse(outcome, run.settings.order == MigrationOrder::kTime ? MigrateByTime(run, &replayed)
                                                                   : MigrateByFile(run, &replayed));
  }
  // Reached after success and failure alike, and before the summary, so that the progress display
  // is over when the closing text is written.
  run.progress.End();
  if (replayed) PrintSummary(run);

  platform.Write("\n\nExiting.  Press any key to exit and clean up the working directory");
  platform.ReadKey();
  // The cleanup waits for the key press, so the work area can still be looked at while the prompt
  // stands.
  CleanWorkArea(run);
  return outcome == Outcome::kDone ? kExitSuccess : kExitFailed;
}

}  // namespace tessark
