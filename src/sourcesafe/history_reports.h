// The history reports read: the client writes each file's and each
// project's `ss HISTORY` report into a work file, read into the history
// model, with one line for each report that cannot be read in full.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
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

/// The label blocks of the files' reports, each kept once: a label on a
/// project shows as the same block in the report of every file below it.
class LabelBlocks {
 public:
  LabelBlocks() = default;
  // The order of places_ refers to blocks_ of this object.
  LabelBlocks(const LabelBlocks&) = delete;
  LabelBlocks& operator=(const LabelBlocks&) = delete;

  /// The place of `block` (its version aside) in the table, where an equal
  /// one is kept or else it is added.
  uint32_t Keep(HistoryLabel block);
  const HistoryLabel& operator[](uint32_t place) const { return blocks_[place]; }

 private:
  struct Less {
    const std::vector<HistoryLabel>* blocks;
    bool operator()(uint32_t a, uint32_t b) const;
  };
  std::vector<HistoryLabel> blocks_;  ///< each with version 0
  std::set<uint32_t, Less> places_{Less{&blocks_}};
};

/// Label blocks that follow each other in a file's report and in the
/// LabelBlocks table, all of them marking one version.
struct BlockRun {
  uint32_t first = 0;  ///< the first one's place in the table
  uint32_t count = 0;
  int32_t version = 0;     ///< as HistoryLabel::version
  uint32_t ownBefore = 0;  ///< the file's own labels older than them
};

/// One file's history as the planning pass read it.
struct ListedHistory {
  const std::string* projectPath;  ///< into ProjectFiles
  /// Its labels are the file's own (each with a number of its entry): its
  /// label blocks are in `blocks`.
  FileHistory history;
  std::vector<BlockRun> blocks;  ///< oldest first
  /// What `blocks` points into, one table for every file read together.
  std::shared_ptr<const LabelBlocks> blockTable;
};

/// `history` of the file `projectPath` as ListedHistory keeps it, its label
/// blocks moved into `table`.
ListedHistory ListHistory(const std::string* projectPath, FileHistory history,
                          const std::shared_ptr<LabelBlocks>& table);

/// "##### Reading histories", then ReadFileHistory for every file of
/// ProjectFiles, in order, each kept as ListHistory keeps it (one table of
/// label blocks for all). With FETCHJOBS above 1 the reports run ahead,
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
