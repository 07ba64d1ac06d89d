// A commit of the migration recognised in the repository by its message
// and paths: how a resumed run tells what landed before the journal knew.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"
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

/// True when `log` is the commit of a step of `file` (a project path) whose
/// message was `message`: every path it changes is the file's.
bool IsCommitOfFile(const Settings& settings, const std::string& message, const std::string& file,
                    const RevisionLog& log);

}  // namespace tessark
