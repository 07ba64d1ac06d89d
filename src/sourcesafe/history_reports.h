// The history reports read: the client writes each file's and each
// project's `ss HISTORY` report into a work file, read into the history
// model, with one line for each report that cannot be read in full.
#pragma once

#include <string>
#include <vector>

#include "base/outcome.h"
#include "services/run.h"
#include "sourcesafe/history.h"
#include "sourcesafe/project_history.h"

namespace tessark {

class Fetcher;

/// The work file a file's history report is read from.
inline constexpr const char* kFileHistName = TESSARK_WORK_FILE("FileHist.txt");

/// Has the client write the history of `projectPath` into "FileHist.txt"
/// (or, given `ahead`, takes the next report it read, moved there) and
/// parses it. A failed command, a damaged report, missing version numbers
/// or no version at all are reported in one line each and make the outcome
/// kIncomplete; a damaged report gives no versions.
Outcome ReadFileHistory(Run& run, const std::string& projectPath, FileHistory* history,
                        Fetcher* ahead = nullptr);

/// One file's history as the planning pass read it.
struct ListedHistory {
  const std::string* projectPath;  ///< into ProjectFiles
  FileHistory history;
};

/// "##### Reading histories", then ReadFileHistory for every file of
/// ProjectFiles, in order. With FETCHJOBS above 1 the reports run ahead,
/// that many at once, each into a folder of its own below WORKDIR/_fetch;
/// they are still judged, printed and counted one by one in listing order.
Outcome ReadHistories(Run& run, std::vector<ListedHistory>* files);

/// One listed project's own report.
struct ProjectReport {
  std::string projectPath;
  ProjectHistory history;
};

/// "##### Reading project histories", then the report of every listed
/// project (VSSPROJ and each subproject, one at a time) into
/// "ProjHist.txt". A report that cannot be read or holds a NUL byte leaves
/// that project's events out after one line, and makes the outcome
/// kIncomplete.
Outcome ReadProjectHistories(Run& run, std::vector<ProjectReport>* reports);

}  // namespace tessark
