#include "run/sync.h"

#include <set>

#include "base/dates.h"
#include "plan/later_plan.h"
#include "run/step_source.h"
#include "sourcesafe/history_reports.h"
#include "subversion/svn_client.h"

namespace tessark {

namespace {

// The step date and revision of the last step that made one: where a
// later run goes on from.
void LastLanded(const JournalState& earlier, int64_t* date, int32_t* revision) {
  *date = earlier.firstTime;
  *revision = earlier.importRevision;
  for (const LandedStep& landed : earlier.landed) {
    if (!landed.committed) continue;
    *date = landed.date;
    *revision = landed.revision;
  }
}

}  // namespace

EarlierPlan EarlierPlanOf(const Settings& settings, const JournalState& earlier) {
  EarlierPlan before;
  before.steps = &earlier.steps;
  before.hasOrder = ReadDateOrderName(earlier.dateOrder, &before.order);
  if (settings.hasDateOrder) {
    before.hasOrder = true;
    before.order = settings.dateOrder;
  }
  int64_t date = 0;
  int32_t revision = 0;
  LastLanded(earlier, &date, &revision);
  before.since = SvnDate(date);
  before.importFolders = &earlier.importFolders;
  return before;
}

Outcome Synchronise(Run& run, Journal& journal, const JournalState& earlier,
                    std::atomic<bool>* resumable, SyncReach* reach) {
  Platform& platform = run.platform;
  const EarlierPlan before = EarlierPlanOf(run.settings, earlier);
  const bool history = run.settings.tree == TreeShape::kHistory;
  int64_t lastDate = 0;  // before.since already names it
  int32_t lastRevision = 0;
  LastLanded(earlier, &lastDate, &lastRevision);
  const std::string& since = before.since;

  // The repository is checked before the histories are read: it must be
  // where the journal left it. The plan goes on after the earlier one.
  JournalState continued = earlier;
  const std::vector<std::string>* importFolders = history ? &earlier.importFolders : nullptr;
  const std::unique_ptr<Target> target = MakeTimeOrderTarget(run, continued.steps, importFolders);
  if (!target->CheckRepository(true)) return Outcome::kFailed;
  const std::string& root = target->Repository().root;
  int32_t youngest = 0;
  if (!ReadYoungestRevision(run, root, &youngest)) return Outcome::kFailed;
  if (youngest != lastRevision) {
    RevisionLog log;
    const std::string author =
        ReadRevisionLog(run, root, youngest, &log) ? log.author : std::string("unknown");
    Print(platform,
          "The repository's youngest revision is %d (by %s), but the migration's last is %d: "
          "someone committed to it since; nothing was written\n",
          youngest, author.c_str(), lastRevision);
    return Outcome::kFailed;
  }

  std::vector<ListedHistory> files;
  const Outcome read = ReadHistories(run, &files);
  std::vector<PlanStep> added;
  DateOrder dateOrder = DateOrder::kMdy;
  // With the projects' events or the labels, those since are planned too:
  // the whole plan again, which must begin as before.
  const Outcome planned =
      history || !run.settings.tags.empty()
          ? PlanLaterWhole(run, std::move(files), before, &added, &dateOrder)
          : PlanLaterVersions(run, std::move(files), before, &added, &dateOrder);
  if (planned == Outcome::kFailed) return planned;
  if (!earlier.failed.empty()) {
    std::string list;
    for (const FileVersion& v : earlier.failed) {
      list += (list.empty() ? "" : ", ") + v.projectPath + " version " + std::to_string(v.number);
    }
    Print(platform,
          "Not tried again (their gets failed before, and older bytes would land over newer ones): "
          "%s\n",
          list.c_str());
  }
  continued.steps.insert(continued.steps.end(), added.begin(), added.end());
  if (!target->Prepare(true)) return Outcome::kFailed;
  if (added.empty()) {
    Print(platform, "Nothing new since %s\n", since.c_str());
    return Worse(read, planned);
  }
  // The projects new since the run before are made with the first step
  // (and journaled with the listing, for the mirror tree of a resumed run).
  std::vector<std::string> newDirs;
  const std::set<std::string> known(earlier.dirs.begin(), earlier.dirs.end());
  for (const std::string& dir : run.projectDirs) {
    std::string relative = RelativePath(dir, run.settings.vssProject);
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    if (known.count(dir) == 0 && !relative.empty() && dir.back() != '/' &&
        known.count(dir + "/") == 0) {
      newDirs.push_back(dir);
    }
  }
  // With the tree as it was, they appear through their own events.
  if (!history) {
    added.front().folders = newDirs;
    continued.steps[earlier.steps.size()].folders = newDirs;
  }
  size_t versions = 0;
  for (const PlanStep& step : added) versions += step.versions.size();
  if (!JournalSync(run, &journal, earlier, newDirs, added, dateOrder)) return Outcome::kFailed;
  reach->synced = true;
  *resumable = true;
  const size_t count = added.size();
  ReplayStart start;
  start.resuming = true;
  start.earlier = &continued;
  start.prepared = true;
  start.importDate = earlier.firstTime;
  const std::unique_ptr<StepSource> steps = TimeOrderSteps(run, continued.steps);
  const Outcome replayed = Replay(run, *steps, start, &journal, *target, &reach->replay);
  if (replayed != Outcome::kFailed) {
    Print(platform, "Synchronised %d changesets (%d versions) checked in since %s\n",
          static_cast<int>(count), static_cast<int>(versions), since.c_str());
  }
  return Worse(Worse(read, planned), replayed);
}

}  // namespace tessark
