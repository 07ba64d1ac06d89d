// The replay phase: every version of every file as one Subversion commit.
#pragma once

#include "run.h"

namespace tessark {

/// Replays every file of ProjectFiles, version by version. Versions and
/// files that fail, and histories that are damaged or lack versions, set
/// `run.failed`.
void MigrateFiles(Run& run);

}  // namespace tessark
