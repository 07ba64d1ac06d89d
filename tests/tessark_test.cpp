/*
 * Runs the program's driver end to end against a FakePlatform that records events, commands and
 * output, so that exit codes, messages and the order of side effects can be checked without a real
 * system. Each test builds a fresh platform, fills in the settings with ConfigureSettingsBlock,
 * changes the entries it is about, and only then calls Start. The cases cover runs that end early:
 * usage errors, a failing command and an unfinished earlier run.
 */
#include "run/tessark.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "helpers/settings_fixture.h"

namespace tessark {
namespace {

// A string and not a char, so that "work" + kSep joins text instead of moving a pointer.
const std::string kSep(1, kPathSeparator);

// Takes its arguments by value because the program name is put in front of them; `args` holds what
// a user would type after it.
int Start(FakePlatform& p, std::vector<const char*> args) {
  args.insert(args.begin(), "tessark");
  return RunTessark(p, static_cast<int>(args.size()), args.data());
}

TEST(RunDriver, UsagePathTouchesNothing) {
  // Tries a count on either side of the single argument the usage text asks for.
  for (auto args : {std::vector<const char*>{}, std::vector<const char*>{"a", "b"}}) {
    FakePlatform p;
    ConfigureSettingsBlock(p);
    EXPECT_EQ(Start(p, args), kExitUsage);
    EXPECT_EQ(p.events, std::vector<std::string>{"key"});
    EXPECT_EQ(p.output.rfind("Usage: Tessark <full path to config.ini>\n\n", 0), 0u);
    EXPECT_EQ(p.output.substr(p.output.size() - 15), "\n\nPress any key");
  }
}

TEST(RunDriver, ARejectedConfigurationTakesTheUsagePath) {
  FakePlatform p;
  ConfigureSettingsBlock(p);
  p.profile["VSSPROJ"] = "$/";
  EXPECT_EQ(Start(p, {"config.ini"}), kExitUsage);
  EXPECT_EQ(p.output.rfind("VSSPROJ is not set (also must have a project name e.g. $/myProject)\n"
                           "Usage: Tessark <full path to config.ini>\n\n",
                           0),
            0u);
  EXPECT_EQ(p.events, std::vector<std::string>{"key"});
}

TEST(RunDriver, AFailedListingGoesToTheClosingAndFails) {
  FakePlatform p;
  ConfigureSettingsBlock(p);
  p.child = [](FakePlatform&, const std::string&) { return FakePlatform::Exit(100); };
  EXPECT_EQ(Start(p, {"config.ini"}), kExitFailed);
  const std::string migrate = "work" + kSep + "_migrate";
  // Cleaned first, SSDIR exported before the first command, cleaned again
  // only after the closing key press.
  std::vector<std::string> wanted = {"mkdir " + migrate, "rmtree " + migrate, "env SSDIR=db"};
  std::vector<std::string> head(p.events.begin(), p.events.begin() + 3);
  EXPECT_EQ(head, wanted);
  ASSERT_GE(p.events.size(), 2u);
  EXPECT_EQ(p.events[p.events.size() - 2], "key");
  EXPECT_EQ(p.events.back(), "rmtree " + migrate);
  EXPECT_EQ(p.output.find("Start time"), std::string::npos);
  const std::string closing =
      "\n\nExiting.  Press any key to exit and clean up the working directory"
      "Cleaning " +
      migrate + "\nCould Not Find " + migrate + "\n";
  // A shorter output would wrap the subtraction below, so the test stops here instead.
  ASSERT_GE(p.output.size(), closing.size());
  EXPECT_EQ(p.output.substr(p.output.size() - closing.size()), closing);
}

TEST(RunDriver, RefusesToResumeWithoutAJournalAsABadSetting) {
  FakePlatform p;
  ConfigureSettingsBlock(p);
  p.profile["RESUME"] = "1";
  EXPECT_EQ(Start(p, {"config.ini"}), kExitUsage);
  const std::string journal = "work" + kSep + "Journal.txt";
  EXPECT_EQ(p.output.rfind("RESUME=1 needs the journal of an interrupted run (" + journal +
                               " does not exist)\nUsage: Tessark <full path to config.ini>\n\n",
                           0),
            0u);
  EXPECT_TRUE(p.commands.empty());
}

TEST(RunDriver, TheTimeOrderStopsAtAnUnfinishedRunBeforeItCleansAnything) {
  FakePlatform p;
  ConfigureSettingsBlock(p);
  p.profile["ORDER"] = "time";
  p.files["svnbin" + kSep + kSvnadminExeName] = "";
  const std::string journal = "work" + kSep + "Journal.txt";
  // Only a header and one setting: a journal that ends here is reported as stopped while planning.
  p.files[journal] = "Tessark journal\t1\nsetting\tVSSPROJ\t$/P\n";
  const std::string migrate = "work" + kSep + "_migrate";
  // Stands for what the earlier run left behind; still finding it at the end shows that no
  // cleaning took place.
  p.dirs.insert(migrate + kSep + "P");
  EXPECT_EQ(Start(p, {"config.ini"}), kExitFailed);
  EXPECT_EQ(p.output, "An unfinished run was found in " + journal +
                          " (it stopped while it was planning): RESUME=1 continues it, removing "
                          "the journal starts afresh\n");
  EXPECT_TRUE(p.commands.empty());
  EXPECT_EQ(p.dirs.count(migrate + kSep + "P"), 1u);
  EXPECT_EQ(p.files[journal], "Tessark journal\t1\nsetting\tVSSPROJ\t$/P\n");
}

}  // namespace
}  // namespace tessark
