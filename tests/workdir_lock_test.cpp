// The rule of one run per WORKDIR, on the scripted platform.
#include "run/workdir_lock.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace tessark {
namespace {

// Each row of the table sets up one state of the lock file, calls LockWorkDir once and checks the
// result, the printed text and the list of locked files.
TEST(WorkDirLock, ARunThatCannotLockItsFolderSaysWhyInOneLine) {
  const std::string work = "work";
  const std::string file = work + kPathSeparator + "Tessark.lock";
  struct Case {
    const char* name;
    const char* holder;  // null: not held by another run
    bool unlockable;
    bool locked;
    // The whole output, final line end included: a holder read as "4242\r\n" must still print as
    // 4242, or the message would break in two.
    std::string printed;
  } cases[] = {
      {"free", nullptr, false, true, ""},
      {"held", "4242", false, false,
       "Another run of Tessark (process 4242) is using WORKDIR work; nothing was written\n"},
      {"held, a line end after the id", "4242\r\n", false, false,
       "Another run of Tessark (process 4242) is using WORKDIR work; nothing was written\n"},
      {"cannot be opened", nullptr, true, false,
       "Cannot lock WORKDIR work: " + file + " cannot be opened\n"},
  };
  for (const Case& c : cases) {
    // New for each row, so that no holder, output or lock of one case reaches the next.
    FakePlatform platform;
    if (c.holder != nullptr) platform.lockHolders[file] = c.holder;
    if (c.unlockable) platform.unlockable.insert(file);
    EXPECT_EQ(LockWorkDir(platform, work), c.locked) << c.name;
    EXPECT_EQ(platform.output, c.printed) << c.name;
    // A refused run must leave no lock behind, whichever way it was refused.
    EXPECT_EQ(platform.locked,
              c.locked ? std::vector<std::string>{file} : std::vector<std::string>{})
        << c.name;
  }
}

}  // namespace
}  // namespace tessark
