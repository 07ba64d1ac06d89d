// The replay phase: every version of every file as one Subversion commit.
#pragma once

#include "run.h"

namespace tessark {

/// Replays every file of ProjectFiles, version by version. Versions and
/// files that fail set `run.failed`. Returns false only when a history
/// report could not be parsed: the run must then end at once.
bool MigrateFiles(Run& run);

}  // namespace tessark
