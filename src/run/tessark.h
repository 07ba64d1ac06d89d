// The run driver: the whole control flow of one migration.
#pragma once

#include "platform/platform.h"

namespace tessark {

/// Exit statuses of a run.
inline constexpr int kExitSuccess = 0;  ///< completed, nothing failed
inline constexpr int kExitFailed = 1;   ///< a phase or a file version failed
inline constexpr int kExitUsage = 2;    ///< wrong arguments or rejected configuration

/// Runs the program with its argument vector and returns the exit status.
int RunTessark(Platform& platform, int argc, const char* const* argv);

}  // namespace tessark
