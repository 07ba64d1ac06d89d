// One run at a time in a WORKDIR: two runs that shared its work files, its
// journal and its working copy would spoil each other's migration.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tessark {

/// The file in the work folder that a run holds locked while it lives.
inline constexpr const char* kLockFileName = "Tessark.lock";

/// Locks `workDir` for this process until it ends (the system releases the
/// lock however it ends). False, with one line printed, when another run
/// holds it or the lock file cannot be opened; the caller then writes
/// nothing.
bool LockWorkDir(Platform& platform, const std::string& workDir);

}  // namespace tessark
