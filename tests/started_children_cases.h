// Children started side by side and waited for by their handles, against
// the real layer of either system (posix_platform_test.cpp,
// win32/win32_platform_test.cpp), with the test child program of that
// system: `--sleep MS`, `--print TEXT`, `--error TEXT`, `--exit N`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessark {

// Each ends in its own time, told by its own handle, with both of its
// streams in its file; the first started is the last to end.
inline void ExpectChildrenEndInTheirOwnOrder(Platform& platform, const std::string& child,
                                             const std::string& dir) {
  struct Case {
    const char* args;
    uint32_t exitCode;
    std::vector<const char*> printed;  // each found in the file
  } cases[] = {
      {" --sleep 1500 --print slow --exit 3", 3, {"slow"}},
      {" --print out --error err", 0, {"out", "err"}},
      {" --sleep 500 --print middle --exit 7", 7, {"middle"}},
  };
  std::vector<ChildId> running;
  std::vector<size_t> caseOf;
  for (size_t i = 0; i < 3; ++i) {
    ChildId id = 0;
    const std::string output = dir + kPathSeparator + std::to_string(i) + ".txt";
    ChildOutcome started = platform.StartCapturedChild(child + cases[i].args, output, 30000, &id);
    ASSERT_TRUE(started.started) << cases[i].args;
    EXPECT_FALSE(started.ended);
    running.push_back(id);
    caseOf.push_back(i);
  }
  std::vector<size_t> order;
  while (!running.empty()) {
    size_t which = running.size();
    ChildOutcome outcome;
    ASSERT_TRUE(platform.WaitForChildren(running, 30000, &which, &outcome));
    ASSERT_LT(which, running.size());
    const Case& c = cases[caseOf[which]];
    EXPECT_TRUE(outcome.started && outcome.ended) << c.args;
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args;
    std::string text;
    platform.ReadWholeFile(dir + kPathSeparator + std::to_string(caseOf[which]) + ".txt", &text);
    for (const char* line : c.printed) {
      EXPECT_NE(text.find(line), std::string::npos) << c.args << ": " << text;
    }
    order.push_back(caseOf[which]);
    running.erase(running.begin() + static_cast<long>(which));
    caseOf.erase(caseOf.begin() + static_cast<long>(which));
  }
  EXPECT_EQ(order, (std::vector<size_t>{1, 2, 0}));
}

// A child that outlives its own time is terminated and reaped while the
// other goes on; a wait shorter than any child tells that none ended; a
// child reported once is not reported again.
inline void ExpectEachChildHasItsOwnTime(Platform& platform, const std::string& child,
                                         const std::string& dir) {
  ChildId hung = 0, quick = 0;
  ASSERT_TRUE(platform
                  .StartCapturedChild(child + " --sleep 60000", dir + kPathSeparator + "hung.txt",
                                      800, &hung)
                  .started);
  ASSERT_TRUE(platform
                  .StartCapturedChild(child + " --sleep 300 --exit 5",
                                      dir + kPathSeparator + "quick.txt", 30000, &quick)
                  .started);
  size_t which = 9;
  ChildOutcome outcome;
  EXPECT_FALSE(platform.WaitForChildren({hung, quick}, 50, &which, &outcome));
  ASSERT_TRUE(platform.WaitForChildren({hung, quick}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 5u);
  ASSERT_TRUE(platform.WaitForChildren({quick, hung}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, kStillActive);
  EXPECT_FALSE(platform.WaitForChildren({quick, hung}, 0, &which, &outcome));
  EXPECT_FALSE(platform.WaitForChildren({}, 0, &which, &outcome));
}

}  // namespace tessark
