// Reading what the two clients report: the SourceSafe listing and history,
// and the Subversion log in XML. Written apart from Tessark's own readers,
// so that a fault in those cannot hide itself here.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace verify {

/// The project paths of every file in a recursive DIR listing.
std::set<std::string> ListedFiles(const std::string& listing);

/// The version numbers of a HISTORY report (label blocks carry none).
std::set<int> HistoryVersions(const std::string& report);

/// From `svn log --xml`: the SourceSafe version that each revision's message
/// names at its end, "(vss N)", to that revision; when several revisions
/// name one version, the newest.
std::map<int, long> RevisionsByVersion(const std::string& logXml);

}  // namespace verify
