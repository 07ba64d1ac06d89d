/*
 * Plans a run that follows earlier ones: it checks that what was planned before still holds, then
 * hands back just the steps that come after. One entry point looks up the earlier versions one by
 * one in the fresh histories and groups the newer ones by themselves; the other plans everything
 * again and compares the two plans step by step from the start. Both reuse the earlier order of
 * date fields where it is known. A mismatch gives a printed line and kFailed before the plan is
 * filled.
 */
#include "plan/later_plan.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "plan/date_order.h"
#include "plan/planning.h"

namespace tessark {

Outcome PlanLaterVersions(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                          std::vector<PlanStep>* plan, DateOrder* dateOrder) {
  // Versions above a pin are dropped first, or they would be gathered below as new.
  HoldPinnedVersions(run, &files);
  DateOrder order = earlier.order;
  if (!earlier.hasOrder && !ChooseDateOrder(run, files, &order)) return Outcome::kFailed;
  *dateOrder = order;
  // Each planned version with the step it is in.
  struct Planned {
    int32_t number;
    size_t step;
  };
  // Keyed by path, so that a file's planned versions are found with one lookup. Entries are erased
  // as their files turn up; what is left after the loop belongs to files the listing has lost.
  std::map<std::string, std::vector<Planned>, MultibyteLess> planned{MultibyteLess{run.isLead}};
  const std::vector<PlanStep>& steps = *earlier.steps;
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const FileVersion& v : steps[i].versions) planned[v.projectPath].push_back({v.number, i});
  }
  auto refuse = [&](const char* what, const std::string& path, int32_t number) {
    Print(run.platform,
          "Version %d of %s %s since it landed in Subversion (a rollback, archive or destroy in "
          "SourceSafe); nothing was written\n",
          number, path.c_str(), what);
    return Outcome::kFailed;
  };
  std::vector<DatedVersion> later;
  std::vector<bool> stepSeen(steps.size(), false);  // a version has the step's own time
  for (const ListedHistory& file : files) {
    std::vector<DatedVersion> dated;
    DateVersions(run, file, order, &dated);
    const auto found = planned.find(*file.projectPath);
    // The highest number of this file already planned. It stays 0 for a file new to the plan, so
    // its versions from 1 on all count as later.
    int32_t last = 0;
    if (found != planned.end()) {
      for (const Planned& p : found->second) {
        const auto it = std::find_if(dated.begin(), dated.end(),
                                     [&](const DatedVersion& d) { return d.number == p.number; });
        if (it == dated.end())
          return refuse("is no longer in its history", *file.projectPath, p.number);
        // A step is dated with its last version's time, so a member may be earlier than the step
        // but not later. With a step dated 1000, members at 940 and 1000 pass and one at 1010 is
        // refused. A step with no member left at 1000 is caught after the loop through stepSeen.
        if (it->time > steps[p.step].date) {
          return refuse("has another check-in time", *file.projectPath, p.number);
        }
        if (it->time == steps[p.step].date) stepSeen[p.step] = true;
        last = std::max(last, p.number);
      }
      planned.erase(found);
    }
    for (DatedVersion& d : dated) {
      // Goes by number and not by time: a new version is taken even if its time lies before the
      // end of the earlier plan.
      if (d.number > last) later.push_back(std::move(d));
    }
  }
  // A file of the plan that the listing no longer holds.
  if (!planned.empty()) {
    return refuse("is no longer in its history", planned.begin()->first,
                  planned.begin()->second.front().number);
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    // No member is later than its step, yet all may be earlier by now; then the date belongs to
    // none of them. A step without versions has no time to compare.
    if (!stepSeen[i] && !steps[i].versions.empty()) {
      return refuse("has another check-in time", steps[i].versions.front().projectPath,
                    steps[i].versions.front().number);
    }
  }
  // The later versions are grouped among themselves, so one within the window of the last earlier
  // step still opens a changeset of its own, and no breaks are needed.
  return SignedChangesets(run, std::move(later), plan, {});
}

namespace {

// Compares place by place, since operations are carried out in order and the same ones in another
// order may give another tree.
bool SameOperations(const std::vector<TreeOperation>& a, const std::vector<TreeOperation>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].path != b[i].path || a[i].fromPath != b[i].fromPath ||
        a[i].fromStep != b[i].fromStep || a[i].version != b[i].version ||
        a[i].inTags != b[i].inTags) {
      return false;
    }
  }
  return true;
}

bool SameLandings(const std::vector<std::vector<Landing>>& a,
                  const std::vector<std::vector<Landing>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].size() != b[i].size()) return false;
    for (size_t j = 0; j < a[i].size(); ++j) {
      if (a[i][j].path != b[i][j].path || a[i][j].adds != b[i][j].adds) return false;
    }
  }
  return true;
}

// The folders a later run of the default tree makes with its first step
// are its own: they do not make a step differ. Where the tree follows the projects' histories, a
// version is known by where it lands: the listed path it is read through is today's name of its
// file, which a rename since changes.
bool SameStep(const PlanStep& a, const PlanStep& b) {
  if (a.versions.size() != b.versions.size()) return false;
  for (size_t i = 0; i < a.versions.size(); ++i) {
    // Only the landings of `a` are asked here. If just one of the two steps has landings,
    // SameLandings below tells them apart by size.
    if ((a.landings.empty() && a.versions[i].projectPath != b.versions[i].projectPath) ||
        a.versions[i].number != b.versions[i].number) {
      return false;
    }
  }
  return a.comment == b.comment && a.user == b.user && a.author == b.author && a.date == b.date &&
         a.events == b.events && SameLandings(a.landings, b.landings) &&
         SameOperations(a.operations, b.operations);
}

// A step by what it carries first: its first event, or its first version.
std::string StepName(const PlanStep& step) {
  if (!step.events.empty()) return step.events.front();
  if (step.versions.empty()) return std::string();
  return step.versions.front().projectPath + " version " +
         std::to_string(step.versions.front().number);
}

}  // namespace

Outcome PlanLaterWhole(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                       std::vector<PlanStep>* plan, DateOrder* dateOrder) {
  const std::vector<PlanStep>& before = *earlier.steps;
  PlanCut cut;
  cut.hasOrder = earlier.hasOrder;
  cut.order = earlier.order;
  cut.time = 0;
  // The last moment of the earlier steps becomes a break. With a window of 60 and a last step at
  // 1000, a version at 1030 would otherwise join that step, move its date to 1030 and make the
  // comparison below fail.
  for (const PlanStep& step : before) cut.time = std::max(cut.time, step.date);
  std::vector<PlanStep> whole;
  int64_t firstTime = 0;
  std::vector<std::string> importFolders;
  const Outcome planned =
      PlanWhole(run, std::move(files), &whole, &firstTime, &importFolders, dateOrder, &cut);
  // An incomplete plan goes on through the checks, and its outcome is returned at the end.
  if (planned == Outcome::kFailed) return planned;
  if (run.settings.tree == TreeShape::kHistory && earlier.importFolders != nullptr &&
      importFolders != *earlier.importFolders) {
    Print(run.platform,
          "The projects' histories no longer give the import of the run before (a project "
          "event before it changed since); nothing was written\n");
    return Outcome::kFailed;
  }
  // Steps are matched by index, so one inserted or lost step makes the comparison fail at its
  // place. Once the loop ends, `whole` has at least as many steps as `before`, which the iterator
  // arithmetic below relies on.
  for (size_t i = 0; i < before.size(); ++i) {
    if (i < whole.size() && SameStep(before[i], whole[i])) continue;
    Print(run.platform,
          "Changeset %d of the run before (%s) is not planned as it was: the histories changed "
          "before %s, or an item it carries was deleted since and cannot be read (recover it, "
          "or migrate afresh); nothing was written\n",
          static_cast<int>(i + 1), StepName(before[i]).c_str(), earlier.since.c_str());
    return Outcome::kFailed;
  }
  plan->assign(std::make_move_iterator(whole.begin() + static_cast<ptrdiff_t>(before.size())),
               std::make_move_iterator(whole.end()));
  return planned;
}

}  // namespace tessark
