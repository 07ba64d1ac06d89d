/*
 * Takes the run's exclusive lock through the platform and turns each outcome into true or one
 * printed line and false.
 */
#include "run/workdir_lock.h"

namespace tessark {

bool LockWorkDir(Platform& platform, const std::string& workDir) {
  const std::string path = platform.JoinPath(workDir, kLockFileName);
  std::string holder;
  switch (platform.LockFileExclusive(path, &holder)) {
    case LockStatus::kLocked:
      return true;
    case LockStatus::kHeld: {
      // The holder wrote its process id alone; anything else is shown as it is.
      const size_t end = holder.find_last_not_of(" \t\r\n");
      // Trailing blanks and line ends would break the message: "412\r\n" is cut to "412", and a
      // text of nothing but blanks becomes empty.
      holder.resize(end == std::string::npos ? 0 : end + 1);
      Print(platform,
            "Another run of Tessark (process %s) is using WORKDIR %s; nothing was written\n",
            holder.c_str(), workDir.c_str());
      return false;
    }
    case LockStatus::kFailed:
      break;
  }
  Print(platform, "Cannot lock WORKDIR %s: %s cannot be opened\n", workDir.c_str(), path.c_str());
  return false;
}

}  // namespace tessark
