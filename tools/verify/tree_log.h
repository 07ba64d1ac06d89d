// The Subversion log as the checks of the tree read it: each revision's
// changed paths, the path a node had in every revision (followed back
// through copies), the version a message names for a file; and the small
// readers of the log's XML and paths the checks share.
#pragma once

#include <string>
#include <vector>

#include "reports.h"

namespace verify {

/// One path a revision changed, as `svn log -v --xml` gives it.
struct ChangedPath {
  char action = 'M';         ///< 'A', 'D', 'M' or 'R'
  std::string path;          ///< from the repository's root, "/" first, UTF-8
  std::string copyFromPath;  ///< empty: not a copy
  long copyFromRevision = 0;
};

/// A revision of a node's log, with the path the node had in it.
struct TracedEntry {
  LogEntry entry;
  std::vector<ChangedPath> changed;
  std::string nodePath;  ///< the node's path in this revision, from the root
};

/// The entries of `svn log -v --xml` of `headPath` (from the repository's
/// root, as it is in the newest revision of the log), newest first, each
/// with the path the node had then: followed back through every copy of
/// it or of a folder above it.
std::vector<TracedEntry> TracedLog(const std::string& logXml, const std::string& headPath);

/// The version a message names for the file at `relativePath` (below the
/// project): its "<path> (vss N)" line among the lines after the last blank
/// line; or, for a revision that changes that file (`nodePath`) and nothing
/// else, the "(vss N)" the message ends in. False when it names none.
bool TreeVersionNamed(const TracedEntry& entry, const std::string& relativePath, int* version);

/// `path` strictly below `folder` ("/P/a" is below "/P", "/P" is not).
bool PathBelow(const std::string& path, const std::string& folder);

/// The value of attribute `name` in the XML start tag `tag`, unescaped;
/// empty when it has none.
std::string XmlAttribute(const std::string& tag, const std::string& name);

/// The text of the first element `name` of `xml`, unescaped; empty when
/// there is none.
std::string XmlElement(const std::string& xml, const std::string& name);

/// The lines of a log message, split at "\n" (an empty one gives one empty line).
std::vector<std::string> MessageLines(const std::string& message);

}  // namespace verify
