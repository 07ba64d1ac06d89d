// Reading what the two clients report: the SourceSafe listing and the
// Subversion log in XML. The listing is read apart from Tessark's own
// reader, so that a fault in it cannot hide itself here; history reports are
// read with Tessark's parser, so that both agree on what a version is.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace verify {

/// The project paths of every file in a recursive DIR listing.
std::set<std::string> ListedFiles(const std::string& listing);

/// From `svn log --xml`: the SourceSafe version that each revision's message
/// names at its end, "(vss N)", to that revision; when several revisions
/// name one version, the newest.
std::map<int, long> RevisionsByVersion(const std::string& logXml);

}  // namespace verify
