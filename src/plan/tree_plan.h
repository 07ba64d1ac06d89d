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

/// An entry of a file in a project's report: only its place counts, which
/// orders it among that report's other entries inside a minute.
struct PlacedEntry {
  std::string projectPath;  ///< the project whose report holds it
  std::string name;         ///< the file's bare name, as the report writes it
  int32_t version = 0;
  int32_t position = 0;  ///< in that report, oldest first
  std::string label;     ///< a file label's name: the entry places it
  int64_t time = 0;      ///< seconds since 1970 (UTC)
};

/// A listed file whose own history says where it left its share group:
/// its entry `entry` reads "Branched at version `from`".
struct BranchEntry {
  std::string listed;
  int32_t entry = 0;
  int32_t from = 0;
};

/// What the planning takes: today's listing, the events of its projects and
/// the dated versions of its files (each file's own history, as read).
struct TreeInput {
  std::string vssProject;          ///< as the listing spells it
  std::vector<std::string> dirs;   ///< every listed project, VSSPROJ too, no "/" at the end
  std::vector<std::string> files;  ///< every listed file
  std::vector<DatedEvent> events;
  std::vector<DatedVersion> versions;
  std::vector<PlacedEntry> placed;    ///< the files' entries in the projects' reports
  std::vector<BranchEntry> branches;  ///< from the files' own histories
  int64_t window = 120;               ///< CHANGESETWINDOW
  /// A later run: the moment the plan before it ended; nothing after it
  /// joins a revision at or before it, so that the plan begins as before.
  int64_t cut = std::numeric_limits<int64_t>::max();
  /// The moments no changeset may span (labels', the cut), in order.
  std::vector<int64_t> breaks;
};

/// Where a project's label stands among the steps: the reports order it
/// inside its minute as they order everything else.
struct LabelPlace {
  std::string name;      ///< as written; empty: every label of that moment
  int64_t time = 0;      ///< seconds since 1970 (UTC)
  int64_t position = 0;  ///< the steps of the plan before it
};

struct TreePlan {
  std::vector<PlanStep> steps;
  /// The folders the import makes: those that were there before any event.
  std::vector<std::string> importFolders;
  /// The items deleted and not recovered whose versions cannot be read:
  /// the path each had when it was deleted.
  std::vector<std::string> notMigrated;
  /// Events of an action not known, by their line: the tree after them may differ.
  std::vector<std::string> unknownActions;
  /// Events whose names can be read more than one way, or no way, that
  /// fits the tree then: left out, the tree after them may differ.
  std::vector<std::string> unreadable;
  /// Entries that fit no tree (the reports disagree): left out, by their line.
  std::vector<std::string> inconsistent;
  /// Versions checked in where the projects' histories hold no such file:
  /// each landed at today's path, by "path version N".
  std::vector<std::string> strays;
  /// Every project label's place, in plan order.
  std::vector<LabelPlace> labelPlaces;
  /// How many events of each kind the plan carries, by the kind's name.
  std::vector<std::pair<std::string, size_t>> eventCounts;
};

/// Plans `input`. Authors are left for the caller to map from each step's
/// `user`. Prints nothing.
TreePlan PlanTree(TreeInput input, LeadByteTest isLead);

}  // namespace tessark
