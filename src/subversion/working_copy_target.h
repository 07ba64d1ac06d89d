// The working-copy target of the time order: the skeleton imported and
// checked out, each step committed from the working copy and given its
// author and date as revision properties.
#pragma once

#include <cstdint>
#include <memory>

#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// The working-copy target; the import is dated `importDate`.
std::unique_ptr<Target> MakeWorkingCopyTarget(Run& run, int64_t importDate);

}  // namespace tessark
