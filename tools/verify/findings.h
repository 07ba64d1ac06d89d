// What the verifier has read and counted so far: the counts of the closing
// line, and what the checks of the files leave for the checks that need
// every file (the time order's, the tags').
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/report_text.h"
#include "reports.h"
#include "sourcesafe/history.h"

namespace verify {

/// In time order, what one checked file showed.
struct TimeFile {
  std::string path;
  tessark::FileHistory history;
  std::map<int, long> carried;  ///< version to the revision that carries it
  std::set<int> bytesDiffer;
};

/// A label block of a file's report: a project's label seen from below,
/// or (no project above the file carries it then) the file's own.
struct LabelBlock {
  std::string file, name, date, time;
};

struct Findings {
  int checked = 0, differ = 0, missing = 0, unchanged = 0;
  int outside = 0;          ///< checked in outside the project before the file came in
  bool unreadable = false;  ///< something could not be read from SourceSafe
  bool revisionsDiffer = false;

  std::vector<TimeFile> timeFiles;
  std::map<long, LogEntry> seen;  ///< every revision of the files' logs
  /// (revision, file, version): a file's log entry whose message names a version of it.
  std::vector<std::tuple<long, size_t, int>> namings;

  /// With TAGS: the label names of the files' reports.
  std::set<std::string> labels;
  std::vector<LabelBlock> fileBlocks;
  /// With TREE=history: a file's label (folded) to the URL where the
  /// version it names landed, by file.
  std::map<std::pair<std::string, std::string>, std::string> labelLanding;
  std::map<std::pair<std::string, std::string>, std::string> blockLanding;  ///< label blocks
  /// With TREE=history: the URLs of every path each file had.
  std::map<std::string, std::vector<std::string>> pathsOf;

  int tagProblems = 0;
  int tagsChecked = 0, tagsDiffer = 0;  ///< labels compared with their tags, and those that differ
};

/// A label or path with its ASCII letters lowered and the "/" at its end
/// dropped, as SourceSafe matches them.
inline std::string Folded(std::string text) {
  for (char& c : text) c = tessark::LowerAscii(c);
  while (text.size() > 2 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace verify
