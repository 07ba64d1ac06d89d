// The working-copy target of the default order: the skeleton imported and
// checked out, each step (one version of one file) committed from the
// working copy without an author or a date, and a file's local copy
// removed once its versions are in.
#pragma once

#include <memory>

#include "services/run.h"
#include "subversion/target.h"

namespace tessark {

/// The default order's target. It reports each step landed as soon as it
/// is committed; Flush ends a file (the default order flushes after each
/// one): the local copies of the files it wrote go, as they stay versioned
/// in Subversion.
std::unique_ptr<Target> MakeFileOrderTarget(Run& run);

}  // namespace tessark
