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

/// PlanChangesets of `dated` under CHANGESETWINDOW, none spanning one of
/// `breaks`, each step's author mapped from its user by AUTHORS (SVNUSER
/// for none); then one line counting versions and changesets. kFailed,
/// after a line, when an author cannot be converted to UTF-8.
Outcome SignedChangesets(Run& run, std::vector<DatedVersion> dated, std::vector<PlanStep>* plan,
                         const std::vector<int64_t>& breaks);

/// The time order's plan from the histories read: the order of the date
/// fields (a line names it), each version's check-in time in UTC and its
/// author, grouped into changesets. With `reports` (TAGS), a check-in that
/// a report puts after a label of its own minute joins no changeset before
/// the label, and `places` receives each label moment's place among the
/// steps. kFailed when the dates fit no order:
/// nothing may be written then. `firstTime` receives the earliest check-in
/// time, for the import, and `dateOrder` the order the dates were read in
/// (the cut's, when it knows one), for the journal and the tags.
Outcome PlanFromHistories(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                          int64_t* firstTime, DateOrder* dateOrder, const PlanCut* cut = nullptr,
                          const std::vector<ProjectReport>* reports = nullptr,
                          std::vector<LabelPlace>* places = nullptr);

/// ReadHistories, then PlanFromHistories. With TREE=history also every
/// project's own report (ReadProjectHistories), planned with
/// PlanTreeFromHistories; `importFolders` receives the folders the import
/// makes (untouched otherwise), `dateOrder` the order the dates were read
/// in.
Outcome PlanTimeOrder(Run& run, std::vector<PlanStep>* plan, int64_t* firstTime,
                      std::vector<std::string>* importFolders, DateOrder* dateOrder);

struct TagPlan;

/// PlanTimeOrder from the histories read: with TREE=history or TAGS the
/// projects' reports are read first; `cut`, when given, as PlanCut says.
/// `tree` and `tags`, when given, receive what the tree's planning found
/// besides the steps (the steps themselves go to `plan`) and the tags.
Outcome PlanWhole(Run& run, std::vector<ListedHistory> files, std::vector<PlanStep>* plan,
                  int64_t* firstTime, std::vector<std::string>* importFolders, DateOrder* dateOrder,
                  const PlanCut* cut = nullptr, TreePlan* tree = nullptr, TagPlan* tags = nullptr);

/// TREE=history: PlanFromHistories with the projects' events in the plan.
/// The reports' dates join the guess of the date order; one line names
/// each deleted item whose versions cannot be read, and each action that
/// changes nothing. `firstTime` receives the earliest check-in or event
/// time, for the import, and `dateOrder` the order the dates were read in.
Outcome PlanTreeFromHistories(Run& run, std::vector<ListedHistory> files,
                              const std::vector<ProjectReport>& reports, TreePlan* plan,
                              int64_t* firstTime, DateOrder* dateOrder,
                              const PlanCut* cut = nullptr);

}  // namespace tessark
