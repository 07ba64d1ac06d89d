// The tree as it was (TREE=history): the projects' own events and the
// check-ins in one plan, in time order, each version landing where its
// file stood when it was checked in.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "plan/plan.h"
#include "platform/platform.h"
#include "sourcesafe/project_history.h"

namespace tessark {

/// One entry of a project's own, dated.
struct DatedEvent {
  std::string projectPath;  ///< the project whose report holds it
  ProjectEvent event;
  int64_t time = 0;  ///< seconds since 1970 (UTC)
};

/// What the planning takes: today's listing, the events of its projects and
/// the dated versions of its files (each file's own history, as read).
struct TreeInput {
  std::string vssProject;          ///< as the listing spells it
  std::vector<std::string> dirs;   ///< every listed project, VSSPROJ too, no "/" at the end
  std::vector<std::string> files;  ///< every listed file
  std::vector<DatedEvent> events;
  std::vector<DatedVersion> versions;
  int64_t window = 120;  ///< CHANGESETWINDOW
  /// A later run: the moment the plan before it ended; nothing after it
  /// joins a revision at or before it, so that the plan begins as before.
  int64_t cut = std::numeric_limits<int64_t>::max();
  /// The moments no changeset may span (labels', the cut), in order.
  std::vector<int64_t> breaks;
};

struct TreePlan {
  std::vector<PlanStep> steps;
  /// The folders the import makes: those that were there before any event.
  std::vector<std::string> importFolders;
  /// The items deleted and not recovered whose versions cannot be read:
  /// the path each had when it was deleted.
  std::vector<std::string> notMigrated;
  /// Events of an action that changes nothing, by their line.
  std::vector<std::string> unknownActions;
  /// How many events of each kind the plan carries, by the kind's name.
  std::vector<std::pair<std::string, size_t>> eventCounts;
};

/// Plans `input`. Authors are left for the caller to map from each step's
/// `user`. Prints nothing.
TreePlan PlanTree(TreeInput input, LeadByteTest isLead);

}  // namespace tessark
