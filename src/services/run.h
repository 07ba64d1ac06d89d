// The run-wide state that lives from start to exit. The settings are read
// only: the driver owns them and is the one that changes them after they
// are loaded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/multibyte.h"
#include "platform/platform.h"
#include "services/progress.h"
#include "services/settings.h"

// A work file's name, appended to `workDir` as it stands: the separator,
// then `name`. Each layer names its own work files with it, in the
// lowest layer that uses them.
#ifdef _WIN32
#define TESSARK_WORK_FILE(name) "\\" name
#else
#define TESSARK_WORK_FILE(name) "/" name
#endif

namespace tessark {

struct RunCounters {
  int32_t commandsRun = 0;  ///< every attempt to start a command, retries included
  /// Every file whose history was read for the migration: the default
  /// order counts it as its step source reads it (once, a resumed file
  /// included), the time order as it reads the histories before planning.
  int32_t filesMigrated = 0;
  /// Every version taken up: the default order counts one as its step
  /// begins, whatever becomes of it, or as it is found landed on a resumed
  /// run; the time order counts a step's versions once it landed.
  int32_t revisionsMigrated = 0;
  int32_t changesetsCommitted = 0;  ///< time order: the revisions its changesets made, once landed
};

/// What the run left out, each with its reason, collected where it is
/// printed: the summary ends with the list.
struct NotMigrated {
  struct Item {
    std::string reason;  ///< such as "get failed"
    std::string what;    ///< such as "$/P/a.txt version 3"
  };
  std::vector<Item> items;  ///< in the order found

  void Add(std::string reason, std::string what) {
    items.push_back({std::move(reason), std::move(what)});
  }
};

/// Project paths in ascending multibyte-aware, case-sensitive order.
using ProjectDirs = std::set<std::string, MultibyteLess>;
using ProjectFiles = std::set<std::string, MultibyteLess>;
/// Files the listing shows pinned in their project ("name;N"): the project
/// path of `name` to N.
using PinnedFiles = std::map<std::string, int32_t>;

struct Run {
  Run(Platform& p, const Settings& s)
      : platform(p),
        isLead(p.LeadByte()),
        settings(s),
        projectDirs(MultibyteLess{isLead}),
        projectFiles(MultibyteLess{isLead}) {}

  Platform& platform;
  LeadByteTest isLead;
  const Settings& settings;
  RunCounters counters;
  ProjectDirs projectDirs;
  ProjectFiles projectFiles;
  PinnedFiles pinnedFiles;
  int32_t skippedNames = 0;  ///< listing entries skipped as unsafe
  /// Listed items EXCLUDE leaves out, each project counted once with what it holds.
  int32_t excludedItems = 0;
  Progress progress;  ///< what the status line shows
  NotMigrated notMigrated;
  std::string startTimeText;
};

}  // namespace tessark
