/*
 * Checks how commands are run, retried and shown, and the helpers that read text files and clean
 * the work area. A test scripts a FakePlatform with child outcomes, keys and files, calls the
 * function with a Run built on it, then compares the whole printed output and what the platform
 * recorded. Run is built before the settings are filled in, so these tests rely on it seeing later
 * changes to the same Settings object. Outcomes are used up in order, one for each attempt, and an
 * empty key list stands for no operator.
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
  // These texts hold the command name, so they fit only a command shown as cmd. The expected
  // output of a row is put together from them in the order the attempts print them.
  const std::string failed = "Command failed: cmd\n";
  const std::string question = "Press Y to try again, or N to fail\n";
  const std::string autoRetry = "Will auto-retry in 10 seconds...\n";
  // In the rows below only y or Y at the question starts another attempt; N, Enter, Escape and no
  // key at all give up. The automatic retry is spent once: with two failures, Y and a success, the
  // first failure prints the auto-retry line and sleeps, the second asks, and the third attempt
  // succeeds, which makes 3 attempts and 1 sleep. A command that cannot start ends the run at
  // once, even with auto-retry on and a Y waiting. A timeout prints its own line and is then
  // treated as a failure.
  struct Case {
    const char* name;
    bool autoRetry;
    std::vector<ChildOutcome> outcomes;
    std::vector<int> keys;
    bool result;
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
    // A new platform for each row, so that outcomes, keys and output of one row cannot leak into
    // the next.
    FakePlatform platform;
    tessark::Settings settings;
    tessark::Run run(platform, settings);
    settings.autoRetry = c.autoRetry;
    platform.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
    platform.keys.assign(c.keys.begin(), c.keys.end());
    EXPECT_EQ(RunCommand(run, "cmd"), c.result) << c.name;
    // An attempt that could not start counts too: the row "cannot start" expects 1.
    EXPECT_EQ(run.counters.commandsRun, c.attempts) << c.name;
    EXPECT_EQ(platform.commands.size(), static_cast<size_t>(c.attempts)) << c.name;
    EXPECT_EQ(platform.output, c.output) << c.name;
    int sleeps = 0;
    // The comparison adds 1 for each event that is exactly a ten-second sleep; a pause of another
    // length would leave the count short.
    for (const std::string& e : platform.events) sleeps += e == "sleep 10000";
    EXPECT_EQ(sleeps, c.sleeps) << c.name;
    // The limit of 300000 ms is given to the platform on the retries too, since this is the value
    // of the last attempt.
    EXPECT_EQ(platform.lastTimeout, 300000u) << c.name;
  }
}

// The table above counts sleeps but does not show when they happen. The event list pins the order:
// the pause lies between the two attempts, and the key is read after the second failure.
TEST(RunCommand, AutoRetryPausesBeforeTheSecondAttemptAndAsksAfterIt) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.autoRetry = true;
  // No key is scripted, so the question after the second failure is answered by nobody and the
  // call fails.
  platform.outcomes = {Fail(), Fail()};
  EXPECT_FALSE(RunCommand(run, "cmd"));
  EXPECT_EQ(platform.events,
            (std::vector<std::string>{"run cmd", "sleep 10000", "run cmd", "key"}));
}

// The debug echo, the failure line and the started command come from one Command: the first two
// must use its masked form, the last its real text.
TEST(RunCommand, EchoesEveryAttemptMaskedWhenDebugIsOn) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.debugOutput = true;
  platform.outcomes = {Fail(), Ok()};
  platform.keys = {'Y'};
  const std::string line = "svn commit --password s3cret x";
  // Secret takes the real text first and the text to show second.
  EXPECT_TRUE(
      RunCommand(run, Command{"svn", "commit", "--password", Secret("s3cret", "********"), "x"}));
  const std::string shown = "svn commit --password ******** x";
  // The echo appears before each attempt, so the retry after Y prints the Running line a second
  // time.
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
  // The first failure is retried automatically and the second after the Y, so both ways to retry
  // are covered by the three attempts.
  platform.outcomes = {Fail(), Fail(), Ok()};
  platform.keys = {'Y'};
  const ChildStreams streams{"in.txt", "out.txt"};
  EXPECT_TRUE(RunCommand(run, "svn info", streams));
  EXPECT_EQ(run.counters.commandsRun, 3);
  // Stops the test on a wrong count, as the checks that follow read the recorded entries.
  ASSERT_EQ(platform.commandStreams.size(), 3u);
  for (const ChildStreams& given : platform.commandStreams) {
    EXPECT_EQ(given.inputPath, "in.txt");
    EXPECT_EQ(given.outputPath, "out.txt");
  }
  // Without streams, as before: nothing redirected.
  EXPECT_TRUE(RunCommand(run, "svn info"));
  // The last entry now belongs to the second call; the paths of the first call must not carry
  // over.
  EXPECT_TRUE(platform.commandStreams.back().inputPath.empty());
  EXPECT_TRUE(platform.commandStreams.back().outputPath.empty());
}

// After the runner's own lines, a client that failed for good gets one more:
// the last line with text of what it wrote (into its -O@ file, which it
// appends to, or into its captured output), trimmed, capped, never showing
// a password.
TEST(RunCommand, ShowsTheClientsOwnReasonOnceItFailedForGood) {
  // Built with the platform's separator, so the same test holds wherever it is built.
  const std::string report = "w" + std::string(1, kPathSeparator) + "FileList.txt";
  // The line shown is cut to 200 bytes plus "...", but never inside a UTF-8 letter. With 199 x
  // followed by the two bytes C3 A9, a cut at 200 would fall between those two, so it moves back
  // to 199. A login is masked after its comma even if it is not the one configured, and the
  // password is masked wherever it stands. Status 1 from the client gives no line, because its
  // report is complete and left to the caller.
  struct Case {
    const char* name;
    std::vector<std::string> written;  ///< what each attempt writes
    uint32_t status = 100;
    bool autoRetry = false;
    bool captured = false;  ///< no -O@: its standard output goes into a file
    bool client = true;
    std::string said;  ///< the line after the runner's; empty: none
  } cases[] = {
      {"a wrong project",
       {"$/Prodcut is not an existing filename or project\r\n"},
       100,
       false,
       false,
       true,
       "$/Prodcut is not an existing filename or project"},
      {"a wrong login",
       {"Invalid user name or password for Jane\r\n"},
       100,
       false,
       false,
       true,
       "Invalid user name or password for Jane"},
      {"nothing written", {""}, 100, false, false, true, ""},
      {"blank lines only", {"  \r\n\t\r\n\r\n"}, 100, false, false, true, ""},
      {"a partial report, then the error line",
       {"History of $/P/a.txt ...\r\n\r\n*****************  Version 3   "
        "*****************\r\nUser: Admin        Date:  1/03/04   Time: 10:00a\r\nChecked in "
        "$/P\r\n\r\nVersion 2 of $/P/a.txt does not exist\r\n"},
       100,
       false,
       false,
       true,
       "Version 2 of $/P/a.txt does not exist"},
      {"the last attempt's line, after the retry appended it",
       {"Injected fault: DIR call 1 fails\r\n", "Invalid user name or password for Jane\r\n"},
       100,
       true,
       false,
       true,
       "Invalid user name or password for Jane"},
      {"blanks around it, no line end",
       {"   $/X is not an existing filename or project \t"},
       100,
       false,
       false,
       true,
       "$/X is not an existing filename or project"},
      {"the login echoed",
       {"Invalid option: -YJane,s3cret\r\n"},
       100,
       false,
       false,
       true,
       "Invalid option: -YJane,********"},
      {"the password alone",
       {"Password s3cret is wrong\r\n"},
       100,
       false,
       false,
       true,
       "Password ******** is wrong"},
      {"a login in another form",
       {"Invalid option: -yjane,other \"-YAdmin,pass word\"\r\n"},
       100,
       false,
       false,
       true,
       "Invalid option: -yjane,******** \"-YAdmin,********\""},
      {"a line too long to show",
       {std::string(300, 'x') + "\r\n"},
       100,
       false,
       false,
       true,
       std::string(200, 'x') + "..."},
      {"cut before a UTF-8 letter",
       {std::string(199, 'x') + "\xC3\xA9tc\r\n"},
       100,
       false,
       false,
       true,
       std::string(199, 'x') + "..."},
      {"status 1: a whole report, read by the caller",
       {"$/Empty:\r\nNo items found under $/Empty\r\n\r\n"},
       1,
       false,
       false,
       true,
       ""},
      {"its captured output",
       {"Version 4 of $/P/a.txt does not exist\r\n"},
       100,
       false,
       true,
       true,
       "Version 4 of $/P/a.txt does not exist"},
      {"another program", {"svn: E170000: no such URL\r\n"}, 1, false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    tessark::Settings settings;
    tessark::Run run(platform, settings);
    // The rows with client set use this same program as the command; the other row runs svn and
    // expects no extra line.
    settings.ssExe = "ss";
    settings.autoRetry = c.autoRetry;
    // The glued switch reads -YJane,s3cret when started and -YJane,******** when shown, so the
    // user name stays visible.
    const CommandArg login = Secret(Switch("-Y", "Jane,s3cret"), Switch("-Y", "Jane,********"));
    Command command{c.client ? settings.ssExe : CommandArg("svn"), "DIR", Quoted("$/Prodcut"),
                    "-I-", "-R"};
    ChildStreams streams;
    std::string path = report;
    if (c.captured) {
      // Sets both names at once, so the scripted child below writes to the file that the runner
      // was told to redirect to.
      streams.outputPath = path = "out.txt";
    } else {
      command.Add(ReportSwitch(report));
    }
    command.Add(login);
    // Lives outside the lambda and is captured by reference, so the automatic retry writes the
    // second text. A row with autoRetry therefore needs two entries in written.
    size_t attempt = 0;
    platform.child = [&](FakePlatform& f, const std::string&) {
      // Appends, as a report that outlives a retry would. An empty text is skipped so that the
      // file is not even created.
      if (!c.written[attempt].empty()) f.files[path] += c.written[attempt];
      ++attempt;
      return FakePlatform::Exit(c.status);
    };
    // No keys are scripted, so the question is declined and the failure is final.
    EXPECT_FALSE(RunCommand(run, command, streams));
    const std::string failed = "Command failed: " + command.Shown() + "\n";
    std::string expected = failed;
    // With auto-retry the first failure is followed by the pause line and a second failure; only
    // then comes the question.
    if (c.autoRetry) expected += "Will auto-retry in 10 seconds...\n" + failed;
    expected += "Press Y to try again, or N to fail\n";
    if (!c.said.empty()) expected += "The client said: " + c.said + "\n";
    EXPECT_EQ(platform.output, expected);
    // The expected text above is built with Shown, so a password leaking from Shown would be in
    // both texts and pass that check. This one catches it.
    EXPECT_EQ(platform.output.find("s3cret"), std::string::npos);
  }
}

// A client that could not be started wrote nothing: no line for it.
TEST(RunCommand, NoReasonForAClientThatDidNotStart) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  settings.ssExe = "ss";
  // Text is already in the report file, so a runner that read it without looking at the outcome
  // would blame the client for an old message.
  platform.files["FileList.txt"] = "left by an earlier command\r\n";
  platform.outcomes = {FakePlatform::NotStarted(2)};
  EXPECT_FALSE(RunCommand(run, Command{settings.ssExe, "DIR", ReportSwitch("FileList.txt")}));
  EXPECT_EQ(platform.output, "Failed to start ss DIR -O@FileList.txt.  LastError=2\n");
}

// Masking works on whole arguments: a comment, path or message that holds
// the password's text is shown as it stands.
TEST(Command, ShowsEverySecretMaskedAndNothingElse) {
  // Masking depends on the argument being wrapped in Secret, not on its text or on a --password
  // before it. The quoted "pw x" below follows such a switch, but was not wrapped, so it is shown.
  const CommandArg password = Secret(AsNeeded("pw"), "********");
  const Command command{"svn",        "commit", "--password", password,      "--message",
                        Quoted("pw"), "pwd",    "--password", Quoted("pw x")};
  // AsNeeded leaves pw bare, as it has nothing to protect, while Quoted puts quotes around the
  // same text.
  EXPECT_EQ(command.Text(), "svn commit --password pw --message \"pw\" pwd --password \"pw x\"");
  EXPECT_EQ(command.Shown(),
            "svn commit --password ******** --message \"pw\" pwd --password \"pw x\"");
  // An absent option keeps its place: the line has the blanks it always had.
  Command absent{"svn", "commit"};
  // The empty option adds an empty piece, which gives the two blanks after commit in both forms.
  absent.Option({}).Option({"--password", password}).Add("x");
  EXPECT_EQ(absent.Text(), "svn commit  --password pw x");
  EXPECT_EQ(absent.Shown(), "svn commit  --password ******** x");
}

// The caller cannot tell an empty file from a failed read by the result, which is "" for both;
// only the printed message differs.
TEST(ReadTextFile, ReturnsTheBytesOrAnEmptyTextAfterAMessage) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  // The length is given because the text holds a zero byte, at which a plain literal would end.
  // The 8 bytes are a, CR, LF, b, zero, c, CR, LF.
  const std::string bytes("a\r\nb\0c\r\n", 8);
  platform.files = {{"full", bytes}, {"empty", ""}, {"locked", "x"}};
  // The file exists but cannot be read, which leads to the message about reading; a file that is
  // not there leads to the one about opening.
  platform.unreadable = {"locked"};
  EXPECT_EQ(ReadTextFile(run, "full"), bytes);
  EXPECT_EQ(ReadTextFile(run, "empty"), "");
  EXPECT_EQ(platform.output, "");
  EXPECT_EQ(ReadTextFile(run, "missing"), "");
  EXPECT_EQ(platform.output, "Failed to open missing for reading\n");
  // Output accumulates, so it is emptied to check the next message by itself.
  platform.output.clear();
  EXPECT_EQ(ReadTextFile(run, "locked"), "");
  EXPECT_EQ(platform.output, "Failed to read locked\n");
}

// The mirror folder goes with everything below it, while the work folder and the report file
// beside the mirror stay.
TEST(CleanWorkArea, DeletesTheMirrorTreeOnly) {
  FakePlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string sep(1, kPathSeparator);
  settings.workDir = "my work";
  settings.migrateDir = "my work" + sep + "_migrate";
  const std::string inside = run.settings.migrateDir + sep + "P";
  // The folder _migrate2 begins with the same text as the mirror's path; deleting by prefix
  // instead of by folder would take it as well.
  platform.dirs = {"my work", run.settings.migrateDir, inside, "my work" + sep + "_migrate2"};
  platform.files = {{inside + sep + "f.txt", "x"}, {"my work" + sep + "FileList.txt", "keep"}};
  CleanWorkArea(run);
  EXPECT_EQ(platform.output, "Cleaning " + run.settings.migrateDir + "\n");
  EXPECT_EQ(platform.dirs, (std::set<std::string>{"my work", "my work" + sep + "_migrate2"}));
  EXPECT_EQ(platform.files.size(), 1u);
  // The tree is removed through the platform and not by a child process, so no command is counted.
  EXPECT_EQ(run.counters.commandsRun, 0);

  platform.output.clear();
  // The tree is gone by now: a second call still announces the cleaning, then says that it found
  // nothing.
  CleanWorkArea(run);
  EXPECT_EQ(platform.output, "Cleaning " + run.settings.migrateDir + "\nCould Not Find " +
                                 run.settings.migrateDir + "\n");
}

// When the path holds a blank, the quotes go around the whole switch, -O@ included, not around the
// path alone.
TEST(ReportSwitch, QuotesOnlyAPathThatWouldSplit) {
  EXPECT_EQ(ReportSwitch("C:\\work\\FileList.txt").text, "-O@C:\\work\\FileList.txt");
  EXPECT_EQ(ReportSwitch("C:\\Migration Work\\FileList.txt").text,
            "\"-O@C:\\Migration Work\\FileList.txt\"");
}

}  // namespace
}  // namespace tessark
