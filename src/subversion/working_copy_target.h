// The working-copy target of the time order: the skeleton imported and
// checked out, each step committed from the working copy and given its
// author and date as revision properties.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// The working-copy target; the import is dated `importDate`. Before
/// anything is written, every name and comment of `plan` is checked to
/// have a UTF-8 form (CheckTexts), as the load target checks them.
std::unique_ptr<Target> MakeWorkingCopyTarget(Run& run, const std::vector<PlanStep>& plan,
                                              const std::vector<std::string>* importFolders,
                                              int64_t importDate);

}  // namespace tessark
