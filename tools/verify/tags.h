// With TAGS: the labels as SourceSafe knows them (the files' own, the
// projects', the projects' seen from the files) and the tags Subversion
// holds, each label's rebuild by the client against its tag.
#pragma once

#include <set>
#include <string>

#include "clients.h"
#include "findings.h"

namespace verify {

/// Every label of `projects` and `files` (listed, below VSSPROJ) against
/// its tag; one line printed per problem, the counts kept in `findings`,
/// the tags' revisions added to its `seen`. `tree`: TREE=history, whose
/// project stands at `projectUrl`.
void CheckTags(Clients& clients, bool tree, const std::string& projectUrl,
               const std::set<std::string>& projects, const std::set<std::string>& files,
               Findings* findings);

}  // namespace verify
