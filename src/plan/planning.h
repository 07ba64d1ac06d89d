// The time order's plan, made from the histories read before anything is
// written.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "base/dates.h"
#include "base/outcome.h"
#include "plan/date_order.h"
#include "plan/plan.h"
#include "plan/tree_plan.h"
#include "services/run.h"
#include "sourcesafe/checkin_times.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

/// Today's tree in time order (without TREE=history): a file the listing
/// shows pinned at N holds N at its path for good, so its versions above N
/// (and the labels on them) are not planned there. The default order
/// commits every version, and with TREE=history the projects' reports give
/// the pin its moment.
void HoldPinnedVersions(const Run& run, std::vector<ListedHistory>* files);

/// Where no changeset may span a moment: a label's (TAGS), so that its tag
/// holds every version checked in before it and none after; and for a
/// later run (SYNC=1), which plans again from the start in the order of
/// date fields of the plan before it (when it is known), that plan's last
/// moment, so that nothing new joins its steps.
struct PlanCut {
  bool hasOrder = false;
  DateOrder order = DateOrder::kMdy;
  int64_t time = std::numeric_limits<int64_t>::max();  ///< the plan before's last moment
  std::vector<HistoryVersion> labels;  ///< the labels' own entries, dated as the plan is
};

/// The time order's plan from the histories read: the order of the date
/// fields (a line names it), each version's check-in time in UTC and its
/// author, grouped into changesets. With `reports` (TAGS), a check-in that
/// a report puts after a label of its own minute joins no changeset before
/// the label, and `places` receives each label moment's place among the
/// steps. kFailed when the dates fit no order:
/// nothing may be written then. `firstTime` receives the earliest check-in
/// time, for the import.
Outcome PlanFromHistories(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                          int64_t* firstTime, const PlanCut* cut = nullptr,
                          const std::vector<ProjectReport>* reports = nullptr,
                          std::vector<LabelPlace>* places = nullptr);

/// ReadHistories, then PlanFromHistories. With TREE=history also every
/// project's own report (ReadProjectHistories), planned with
/// PlanTreeFromHistories; `importFolders` receives the folders the import
/// makes (untouched otherwise).
Outcome PlanTimeOrder(Run& run, std::vector<PlanStep>* plan, int64_t* firstTime,
                      std::vector<std::string>* importFolders);

struct TagPlan;

/// PlanTimeOrder from the histories read: with TREE=history or TAGS the
/// projects' reports are read first; `cut`, when given, as PlanCut says.
/// `tree` and `tags`, when given, receive what the tree's planning found
/// besides the steps (the steps themselves go to `plan`) and the tags.
Outcome PlanWhole(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                  int64_t* firstTime, std::vector<std::string>* importFolders,
                  const PlanCut* cut = nullptr, TreePlan* tree = nullptr, TagPlan* tags = nullptr);

/// TREE=history: PlanFromHistories with the projects' events in the plan.
/// The reports' dates join the guess of the date order; one line names
/// each deleted item whose versions cannot be read, and each action that
/// changes nothing. `firstTime` receives the earliest check-in or event
/// time, for the import.
Outcome PlanTreeFromHistories(Run& run, std::vector<ListedHistory> files,
                              const std::vector<ProjectReport>& reports, TreePlan* plan,
                              int64_t* firstTime, const PlanCut* cut = nullptr);

/// What a later run (SYNC=1) takes from the plan of the runs before it.
struct EarlierPlan {
  const std::vector<PlanStep>* steps = nullptr;
  std::string since;      ///< the date of its last landed step, for messages
  bool hasOrder = false;  ///< the order the dates were read in is known
  DateOrder order = DateOrder::kMdy;
  const std::vector<std::string>* importFolders = nullptr;  ///< TREE=history: its import's
};

/// A later run's plan: the versions of `files` above each file's last
/// one in `earlier`, read in the same order of the date fields, grouped,
/// signed and dated as PlanFromHistories does. kFailed after a line, with
/// nothing written, when a version of `earlier` is no longer in its file's
/// history or no longer has the check-in time its step was dated with (a
/// rollback, archive or destroy since): the first such file in listing
/// order is named, with the version.
Outcome PlanLaterVersions(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                          std::vector<PlanStep>* plan);

/// A later run with TREE=history or TAGS, whose events and labels since
/// must be planned too: the whole plan made again from `files` (PlanWhole) in the
/// earlier plan's order of date fields, nothing after its last moment
/// joining its steps; `plan` receives the steps after them. kFailed after
/// a line, with nothing written, when the new plan does not begin with
/// exactly the earlier one's steps (and, with TREE=history, the same
/// import): the first that differs is named.
Outcome PlanLaterWhole(Run& run, std::vector<ListedHistory> files, const EarlierPlan& earlier,
                       std::vector<PlanStep>* plan);

}  // namespace tessark
