/*
 * Checks how commands are run, retried, shown and cleaned up after, with a scripted FakePlatform
 * in place of processes, keys and files. A test builds the platform, a Settings and a Run over
 * both, then sets options and scripts outcomes, keys or files before the call. Afterwards it
 * compares the result with what the fake recorded: printed text, commands, streams and ordered
 * events. Options are set after the Run is built and must still count, so Run has to refer to the
 * Settings, not copy them.
 */
#include "services/command_runner.h"

#include <gtest/gtest.h>

#include "fake_platform.h"

namespace tessark {
namespace {

ChildOutcome Ok() {
  return FakePlatform::Exit(0);
}
ChildOutcome Fail() {
  return FakePlatform::Exit(1);
}

// The retry policy, row by row: scripted outcomes and keys in, printed
// lines, attempts and result out.
TEST(RunCommand, FollowsTheRetryPolicy) {
  const std::string failed = "Command failed: cmd\n";
  const std::string question = "Press Y to try again, or N to fail\n";
  const std::string autoRetry = "Will auto-retry in 10 seconds...\n";
  // Outcomes are used one per attempt, keys one per question. A question with no key scripted
  // counts as a no. Auto retry acts once: after the second failure the question is printed
  // instead, as in "auto retry fails, N" with 2 attempts and 1 sleep.
  struct Case {
    const char* name;
    bool autoRetry;
    std::vector<ChildOutcome> outcomes;
    std::vector<int> keys;
    bool result;
    // Includes a child that could not be started: "cannot start" has 1 attempt, and neither a
    // question nor an auto retry follows, although a key is waiting.
    int attempts;
    std::string output;
    int sleeps;
  } cases[] = {
      {"success at once", false, {Ok()}, {}, true, 1, "", 0},
      {"failure, N", false, {Fail()}, {'N'}, false, 1, failed + question, 0},
      {"failure, no operator", false, {Fail()}, {}, false, 1, failed + question, 0},
      {"failure, Enter", false, {Fail()}, {'\r'}, false, 1, failed + question, 0},
      {"failure, Escape", false, {Fail()}, {27}, false, 1, failed + question, 0},
      {"failure, y, success", false, {Fail(), Ok()}, {'y'}, true, 2, failed + question, 0},
      {"failure, Y, failure, Y, success",
       false,
       {Fail(), Fail(), Ok()},
       {'Y', 'Y'},
       true,
       3,
       failed + question + failed + question,
       0},
      {"auto retry succeeds", true, {Fail(), Ok()}, {}, true, 2, failed + autoRetry, 1},
      {"auto retry fails, N",
       true,
       {Fail(), Fail()},
       {'N'},
       false,
       2,
       failed + autoRetry + failed + question,
       1},
      {"auto retry fails, Y, success",
       true,
       {Fail(), Fail(), Ok()},
       {'Y'},
       true,
       3,
       failed + autoRetry + failed + question,
       1},
      {"cannot start",
       true,
       {FakePlatform::NotStarted(2)},
       {'Y'},
       false,
       1,
       "Failed to start cmd.  LastError=2\n",
       0},
      {"retry cannot start",
       false,
       {Fail(), FakePlatform::NotStarted(5)},
       {'Y'},
       false,
       2,
       failed + question + "Failed to start cmd.  LastError=5\n",
       0},
      {"still running after the wait",
       false,
       {FakePlatform::TimedOut()},
       {'n'},
       false,
       1,
       "Error waiting for cmd to launch and finish--will continue anyway\n" + failed + question,
       0},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    tessark::Settings settings;
    tessark::Run run(platform, settings);
    settings.autoRetry = c.autoRetry;
    platform.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
    platform.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(RunCommand(run, "cmd"), c.result) << c.name;
    EXPECT_EQ(run.counters.commandsRun, c.attempts) << c.name;
    EXPECT_EQ(platform.commands.size(), static_cast<size_t>(c.attempts)) << c.name;
    EXPECT_EQ(platform.output, c.output) << c.name;
    int sleeps = 0;
    // Adds 1 for each matching event, since the comparison yields a bool. The 10000 goes with the
    // 10 seconds announced in the output, so the pause is in milliseconds.
    for (const std::string& e : platform.events) sleeps += e == "sleep 10000";
    EXPECT_EQ(sleeps, c.sleeps) << c.name;
    // The fake keeps the latest timeout, so after a retry this checks the wait limit of the last
    // attempt.
    EXPECT_EQ(platform.lastTimeout, 300000u) << c.name;
  }
}

// The table above counts pauses but would not notice one taken at the wrong moment; the event list
// does. Its closing "key" shows that the question is asked even with no answer scripted.
TEST(RunCommand, AutoRetryPausesBeforeTheSecondAttemptAndAsksAfterIt) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.autoRetry = true;
  platform.outcomes = {Fail(), Fail()};
  EXPECT_FALSE(RunCommand(run, "cmd"));
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"run cmd", "sleep 10000", "run cmd", "key"}));
}

TEST(RunCommand, EchoesEveryAttemptMaskedWhenDebugIsOn) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.debugOutput = true;
  platform.outcomes = {Fail(), Ok()};
  platform.keys = {'Y'};
  const std::string line = "svn commit --password s3cret x";
  EXPECT_TRUE(
      RunCommand(run, Command{"svn", "commit", "--password", Secret("s3cret", "********"), "x"}));
  const std::string shown = "svn commit --password ******** x";
  // The echo comes before each attempt, the failure line between the two. All three places must
  // use the masked text.
  EXPECT_EQ(platform.output, "Running [" + shown + "]\nCommand failed: " + shown +
                                 "\nPress Y to try again, or N to fail\nRunning [" + shown + "]\n");
  // The started command carries the real password.
  EXPECT_EQ(platform.commands, (std::vector<std::string>{line, line}));
}

TEST(RunCommand, GivesEveryAttemptTheSameStreams) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.autoRetry = true;
  platform.outcomes = {Fail(), Fail(), Ok()};
  platform.keys = {'Y'};
  const ChildStreams streams{"in.txt", "out.txt"};
  EXPECT_TRUE(RunCommand(run, "svn info", streams));
  EXPECT_EQ(run.counters.commandsRun, 3);
  ASSERT_EQ(platform.commandStreams.size(), 3u);
  for (const ChildStreams& given : platform.commandStreams) {
    EXPECT_EQ(given.inputPath, "in.txt");
    EXPECT_EQ(given.outputPath, "out.txt");
  }
  // Without streams, as before: nothing redirected.
  EXPECT_TRUE(RunCommand(run, "svn info"));
  // back() is the fourth command, so streams given to the earlier call must not carry over to this
  // one.
  EXPECT_TRUE(platform.commandStreams.back().inputPath.empty());
  EXPECT_TRUE(platform.commandStreams.back().outputPath.empty());
}

// Masking works on whole arguments: a comment, path or message that holds
// the password's text is shown as it stands.
TEST(Command, ShowsEverySecretMaskedAndNothingElse) {
  const CommandArg password = Secret(AsNeeded("pw"), "********");
  // The text pw also occurs in the quoted message, in pwd and in the second password value. Only
  // the argument made with Secret may differ between Text() and Shown().
  const Command command{"svn",        "commit", "--password", password,      "--message",
                        Quoted("pw"), "pwd",    "--password", Quoted("pw x")};
  EXPECT_EQ(command.Text(), "svn commit --password pw --message \"pw\" pwd --password \"pw x\"");
  EXPECT_EQ(command.Shown(),
            "svn commit --password ******** --message \"pw\" pwd --password \"pw x\"");
  // An absent option keeps its place: the line has the blanks it always had.
  Command absent{"svn", "commit"};
  // Option({}) adds an empty piece with its separating blank, which gives the two blanks after
  // commit.
  absent.Option({}).Option({"--password", password}).Add("x");
  EXPECT_EQ(absent.Text(), "svn commit  --password pw x");
  EXPECT_EQ(absent.Shown(), "svn commit  --password ******** x");
}

TEST(ReadTextFile, ReturnsTheBytesOrAnEmptyTextAfterAMessage) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  // The length is needed: without it the string would end at the NUL after b, with 4 bytes instead
  // of 8.
  const std::string bytes("a\r\nb\0c\r\n", 8);
  // The locked file exists but is unreadable, so opening and reading fail separately, each with
  // its own message.
  platform.files = {{"full", bytes}, {"empty", ""}, {"locked", "x"}};
  platform.unreadable = {"locked"};
  EXPECT_EQ(ReadTextFile(run, "full"), bytes);
  // An empty file and a failure both return an empty text; only the printed message tells them
  // apart.
  EXPECT_EQ(ReadTextFile(run, "empty"), "");
  EXPECT_EQ(platform.output, "");
  EXPECT_EQ(ReadTextFile(run, "missing"), "");
  EXPECT_EQ(platform.output, "Failed to open missing for reading\n");
  platform.output.clear();
  EXPECT_EQ(ReadTextFile(run, "locked"), "");
  EXPECT_EQ(platform.output, "Failed to read locked\n");
}

TEST(CleanWorkArea, DeletesTheMirrorTreeOnly) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string sep(1, kPathSeparator);
  settings.workDir = "my work";
  settings.migrateDir = "my work" + sep + "_migrate";
  const std::string inside = run.settings.migrateDir + sep + "P";
  // _migrate2 begins with the whole name of the mirror folder, so deleting by bare name prefix
  // would take it as well.
  platform.dirs = {"my work", run.settings.migrateDir, inside, "my work" + sep + "_migrate2"};
  platform.files = {{inside + sep + "f.txt", "x"}, {"my work" + sep + "FileList.txt", "keep"}};
  CleanWorkArea(run);
  EXPECT_EQ(platform.output, "Cleaning " + run.settings.migrateDir + "\n");
  EXPECT_EQ(platform.dirs, (std::set<std::string>{"my work", "my work" + sep + "_migrate2"}));
  EXPECT_EQ(platform.files.size(), 1u);
  // The tree is removed through the platform, not by a child command.
  EXPECT_EQ(run.counters.commandsRun, 0);

  platform.output.clear();
  CleanWorkArea(run);
  EXPECT_EQ(platform.output, "Cleaning " + run.settings.migrateDir + "\nCould Not Find " +
                                 run.settings.migrateDir + "\n");
}

TEST(ReportSwitch, QuotesOnlyAPathThatWouldSplit) {
  EXPECT_EQ(ReportSwitch("C:\\work\\FileList.txt").text, "-O@C:\\work\\FileList.txt");
  EXPECT_EQ(ReportSwitch("C:\\Migration Work\\FileList.txt").text,
            "\"-O@C:\\Migration Work\\FileList.txt\"");
}

}  // namespace
}  // namespace tessark
