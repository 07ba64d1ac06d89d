// Temporary stand-ins for platform calls that land from another branch.
#pragma once
#include "command_runner.h"
namespace tessark {
struct ChildStreams {
  std::string inputPath, outputPath;
};
inline bool RunCommand(Run& run, const std::string& c, const ChildStreams&) {
  return RunCommand(run, c);
}
inline bool LocalTimeToUtcPending(Platform&, int, int, int, int, int, int64_t*) { return false; }
}  // namespace tessark
