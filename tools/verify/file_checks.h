// Each listed file on its own: its SourceSafe history, the revisions that
// carry its versions (by their messages, at the paths the file had with
// TREE=history), and every version's bytes from both clients.
#pragma once

#include <map>
#include <string>

#include "clients.h"
#include "findings.h"
#include "tree_checks.h"

namespace verify {

/// Checks every version of `file` against its revisions below `fileUrl`,
/// one line printed per problem; keeps in `findings` what the later checks
/// need. `tree`: with TREE=history, else null. `listedPins`: the files the
/// listing shows pinned, with the version.
void CheckFile(Clients& clients, TreeChecks* tree, const std::map<std::string, int>& listedPins,
               const std::string& file, const std::string& fileUrl, Findings* findings);

}  // namespace verify
