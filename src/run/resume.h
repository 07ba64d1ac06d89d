// Continuing an interrupted run (RESUME=1): the repository checked against
// the journal, and where the replay picks up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "plan/plan.h"
#include "run/journal.h"
#include "services/run.h"
#include "sourcesafe/history.h"
#include "subversion/svn_client.h"

namespace tessark {

/// True when `log` is the commit of `step`: its message is the step's
/// (without the versions whose get failed) and every changed path is one
/// the step touches below SVNPROJ (or TAGS): a folder it makes, what its
/// operations add, delete and replace, a path its versions land at.
/// `carried` receives the versions the revision carries, `added` the files
/// it added.
bool MatchStep(const Settings& settings, const PlanStep& step, const RevisionLog& log,
               std::vector<FileVersion>* carried, std::vector<std::string>* added);

/// The line that names a revision of the repository the interrupted run did not make.
void NoteForeignRevision(Run& run, int32_t revision);

/// True when `log` is the skeleton's import: "Initial import", adding
/// SVNPROJ's folder.
bool IsSkeletonImport(const Settings& settings, const RevisionLog& log);

/// Where the default order's replay picks up, and the state of the target
/// before it.
struct ReplayStart {
  size_t first = 0;         ///< the first file to carry out
  int32_t lastVersion = 0;  ///< versions of that file up to this number have landed
  bool counted = false;     ///< that file is counted and its history read
  FileHistory history;      ///< that history
  int64_t nextStamp = 0;    ///< the next modification time of a fetched file; 0: the first
  std::vector<std::string> versioned;  ///< files already in Subversion
};

/// What the check of an interrupted run found.
struct Resumption {
  bool imported = false;  ///< the skeleton is in Subversion: the replay goes on
  ReplayStart start;
};

/// File order, with the listing read from the journal: checks the youngest
/// revision against the journal (the version or import that landed without
/// being journaled is journaled now) and reads again the history of the
/// file that was in progress: where the replay goes on. kFailed,
/// after a line, when the repository differs from the journal; nothing is
/// written then.
Outcome ResumeFileOrder(Run& run, Journal* journal, const JournalState& earlier,
                        Resumption* resumption);

}  // namespace tessark
