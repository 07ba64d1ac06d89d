// The cases every platform layer passes, with real processes and files
// (see platform_contract.h).
#include "platform_contract.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/command_line.h"
#include "capturing_platform.h"
#include "helpers/temp_dir.h"
#include "platform/local_time.h"
#include "quoting_cases.h"
#include "services/command_runner.h"

namespace tessark {
namespace {

// Puts exactly one separator between the two without looking at the end of `folder`, so callers
// pass folders that do not already end in one. Calls nest for deeper paths.
std::string Join(const std::string& folder, const std::string& name) {
  return folder + kPathSeparator + name;
}

// Cuts just before the last slash or backslash, so "/a/b/child" gives "/a/b". A path with neither
// comes back whole, because substr then takes npos as its length; the caller needs a path that
// holds a folder.
std::string FolderOf(const std::string& path) {
  return path.substr(0, path.find_last_of("/\\"));
}

// Drops the result of the read, so a failed read is not reported here. Callers notice it by
// comparing the text with what they expect or by asserting that it is not empty.
std::string ReadBytes(Platform& platform, const std::string& path) {
  std::string text;
  platform.ReadWholeFile(path, &text);
  return text;
}

// Uses EXPECT rather than ASSERT because a fatal assertion returns without a value and cannot
// stand in a function that returns one.
std::string CurrentDirectory(Platform& platform) {
  std::string path;
  EXPECT_TRUE(platform.FullPath(".", &path));
  return path;
}

// A start error as the system gives it; `expected` 0: any.
void ExpectStartError(const ChildOutcome& outcome, int expected, const std::string& what) {
  EXPECT_FALSE(outcome.started) << what;
  // Checked even when the caller names no particular code, so a layer may not refuse a start
  // without giving a reason.
  EXPECT_NE(outcome.startError, 0) << what;
  if (expected != 0) {
    EXPECT_EQ(outcome.startError, expected) << what;
  }
}

// Splits the child's "length:bytes" lines back into its arguments.
std::vector<std::string> ParseArgv(const std::string& text) {
  // Goes by the stated length instead of looking for the end of the line, so an argument may
  // itself hold colons or line ends. For "6:commit\n" the colon is at 1, the argument is the six
  // bytes from 2, and the next entry begins at 1 + 1 + 6 + 1 = 9. An empty argument is "0:\n" and
  // still yields an entry.
  std::vector<std::string> args;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t colon = text.find(':', pos);
    // A rest without a colon ends the list. The result is then too short, and the caller's
    // comparison fails.
    if (colon == std::string::npos) break;
    size_t length = std::stoul(text.substr(pos, colon - pos));
    args.push_back(text.substr(colon + 1, length));
    pos = colon + 1 + length + 1;
  }
  return args;
}

// The child writes its arguments into `file` while the object lives.
class ArgumentsInto {
 public:
  // The variable is set in our own environment, which the child inherits, so the object has to
  // exist before the child is started. It keeps a reference to the platform, which must outlive
  // it.
  ArgumentsInto(Platform& platform, const std::string& file) : platform_(platform) {
    platform_.PutEnvironment("TEST_CHILD_ARGV=" + file);
  }
  // Without this, children started by later tests would inherit the variable too.
  ~ArgumentsInto() { platform_.RemoveEnvironment("TEST_CHILD_ARGV"); }

 private:
  Platform& platform_;
};

// What a relayed child wrote, per stream, and how often the wait looked up.
struct Relayed final : ChildRelay {
  std::vector<std::string> lines[2];  // standard output, standard error
  int ticks = 0;
  // `error` serves as the index: false is 0, standard output, and true is 1, standard error. The
  // view is copied into a string, so the lines can still be compared after the child has ended.
  void Line(std::string_view line, bool error) override { lines[error].emplace_back(line); }
  void Tick() override { ++ticks; }
};

TEST_P(PlatformContract, JudgesRealChildrenByTheirExitStatus) {
  const PlatformUnderTest& p = GetParam();
  // A failed command asks for a key. The null device is at its end at once, so the question is
  // answered with "no key" and the test does not stop to wait for somebody at the keyboard.
  Scope noOperator = p.inputFrom(p.nullDevice);
  CapturingPlatform platform(p.layer());
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string child = QuoteArgument(p.child);

  EXPECT_TRUE(RunCommand(run, child + " --exit 0"));
  EXPECT_EQ(platform.output, "");

  // The capturing layer collects output across commands, so it is emptied before each one whose
  // text is compared.
  platform.output.clear();
  EXPECT_FALSE(RunCommand(run, child + " --exit 3"));  // no operator: no key
  EXPECT_EQ(platform.output,
            "Command failed: " + child + " --exit 3\nPress Y to try again, or N to fail\n");

  // A program that is not there and a line of nothing but blanks are reported alike, with error 2
  // on every platform. The expected text holds no question about trying again, unlike that of a
  // command that ran and failed.
  for (const std::string& missing : {p.missingProgram + " --flag", std::string("   ")}) {
    platform.output.clear();
    EXPECT_FALSE(RunCommand(run, missing));
    EXPECT_EQ(platform.output, "Failed to start " + missing + ".  LastError=2\n");
  }
  // The two commands that ran and the two that could not start: a failed start counts as well.
  EXPECT_EQ(run.counters.commandsRun, 4);
}

TEST_P(PlatformContract, RetriesOnAKeyFromRedirectedInput) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  // One key allows exactly one retry. The first failure reads "y" and runs the command again; the
  // second failure finds the input at its end and gives up. That makes two commands and the
  // failure text twice.
  ASSERT_TRUE(p.layer().WriteWholeFile(Join(dir.path, "keys.txt"), "y"));
  Scope keys = p.inputFrom(Join(dir.path, "keys.txt"));
  CapturingPlatform platform(p.layer());
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string line = QuoteArgument(p.child) + " --exit 1";
  EXPECT_FALSE(RunCommand(run, line));
  const std::string failed = "Command failed: " + line + "\nPress Y to try again, or N to fail\n";
  EXPECT_EQ(platform.output, failed + failed);  // "y", then the end of input
  EXPECT_EQ(run.counters.commandsRun, 2);
}

TEST_P(PlatformContract, TerminatesAChildThatOutlivesItsWait) {
  const PlatformUnderTest& p = GetParam();
  Scope noOperator = p.inputFrom(p.nullDevice);
  TempDir dir;
  CapturingPlatform platform(p.layer());
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  platform.timeout = p.startMs;  // time enough for the child to write its id
  const std::string pidFile = Join(dir.path, "pid.txt");
  const std::string line =
      QuoteArgument(p.child) + " --pid " + QuoteArgument(pidFile) + " --sleep 60000";
  EXPECT_FALSE(RunCommand(run, line));
  // Both messages are expected in this order: running out of time is reported first, and the
  // command then counts as failed, with the usual question. With no operator there is no second
  // attempt.
  EXPECT_EQ(platform.output, "Error waiting for " + line +
                                 " to launch and finish--will continue anyway\n"
                                 "Command failed: " +
                                 line + "\nPress Y to try again, or N to fail\n");
  EXPECT_FALSE(platform.last.ended);
  EXPECT_EQ(platform.last.exitCode, kStillActive);
  // The outcome only says what the layer believes. The id that the child wrote about itself lets
  // the test ask the system whether the process is really gone. An empty id would make that
  // question meaningless, hence the ASSERT.
  const std::string pid = ReadBytes(platform, pidFile);
  ASSERT_FALSE(pid.empty()) << "the child never wrote its id";
  EXPECT_FALSE(p.running(pid)) << "the child is still there";
}

TEST_P(PlatformContract, TheChildReceivesTheArgumentsAsTheRuntimeSplitsThem) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string argvFile = Join(dir.path, "argv.txt");
  ArgumentsInto written(platform, argvFile);
  auto received = [&](const std::string& line) {
    // Removes what the previous child wrote, so that a child that writes nothing cannot pass with
    // the arguments of the one before. The result is ignored because there is no file yet the
    // first time.
    platform.RemoveFile(argvFile);
    ChildOutcome outcome = platform.RunChild(line, 30000);
    EXPECT_TRUE(outcome.started) << line;
    EXPECT_EQ(outcome.exitCode, 0u) << line;
    return ParseArgv(ReadBytes(platform, argvFile));
  };

  // Commit messages as the replay writes them: between quotes, escaped.
  const std::vector<std::string> messages = {
      "say \"hi\" \\ and a\\\"b (vss 2)",
      "\"quoted at the start\" (vss 1)",
      " (vss 4)",
      "two\\\\\" backslashes and a quote\\\\ (vss 5)",
      "tab\there, caf\xe9 \x81 (vss 6)",
  };
  // The expected argument is the message before escaping, so this checks the round trip through
  // EscapeQuotes, the start of the process and the runtime's splitting. The file name behind the
  // message shows that the quoted part ended where it should: a quote that closed too early or too
  // late would shift or merge the arguments after it.
  for (const std::string& message : messages) {
    const std::string line = QuoteArgument(p.child) + " commit --message \"" +
                             EscapeQuotes(message) + "\" \"file name.txt\"";
    EXPECT_EQ(received(line),
              (std::vector<std::string>{"commit", "--message", message, "file name.txt"}))
        << line;
  }

  // Arguments quoted for the command line, and lines written by hand.
  const std::vector<std::string> tails = {
      QuoteArgument("two words") + " " + QuoteArgument("C:\\dir with blank\\") + " " +
          QuoteArgument("") + " " + QuoteArgument("a\"b") + " " + QuoteArgument("plain"),
      QuoteArgument("\\\\server\\share\\") + " " + QuoteArgument("tab\tinside") + " " +
          QuoteArgument("-O@C:\\work dir\\FileList.txt"),
      "-GL\"C:\\work\\_migrate\\Product\\src\" -V3 \"$/Product/src/main.c\"",
      "a\\\\\"b c\" d \"a b\"c a\\\\\\\"b \\\\\\\\\" x",
      "x  \"\" y \t z trailing\\\\",
      "\"an unterminated quote",
      "--username \"user name\" --password p@ss\\word\"",
  };
  for (const std::string& tail : tails) {
    const std::string line = QuoteArgument(p.child) + " " + tail;
    // The expectation is not written out by hand: SplitCommandLine has to agree with what a real
    // child receives, including for odd lines such as one with an unterminated quote. Its first
    // element is the program, which the child does not report, so it is dropped.
    std::vector<std::string> expected = SplitCommandLine(line);
    expected.erase(expected.begin());
    EXPECT_EQ(received(line), expected) << line;
  }
}

// The listing, history, get, import and checkout commands built from
// credentials and paths with blanks, tabs, quotes and backslashes, started
// as real processes in place of the clients: the child receives exactly
// the values.
TEST_P(PlatformContract, CredentialsAndPathsReachTheClientExactly) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string argvFile = Join(dir.path, "argv.txt");
  ArgumentsInto written(platform, argvFile);
  for (const QuotingCase& c : QuotingCases()) {
    const QuotedRun r = RunQuotingCase(c);
    // The loop below pairs command i with argument list i and picks the tool by position, so the
    // number of commands is settled first.
    ASSERT_EQ(r.commands.size(), 5u) << c.name;
    for (size_t i = 0; i < r.commands.size(); ++i) {
      // The first kQuotedSourceSafeCommands commands start with the ssExe text and the others with
      // the svnExe text.
      const std::string& tool =
          i < kQuotedSourceSafeCommands ? r.settings.ssExe.text : r.settings.svnExe.text;
      // Must hold before the line below cuts off that many characters; otherwise it would remove
      // part of the arguments. Only the program is exchanged for the test child, and the rest of
      // the line stays byte for byte as it was built.
      ASSERT_EQ(r.commands[i].compare(0, tool.size(), tool), 0) << r.commands[i];
      const std::string line = QuoteArgument(p.child) + r.commands[i].substr(tool.size());
      platform.RemoveFile(argvFile);
      ChildOutcome outcome = platform.RunChild(line, 30000);
      ASSERT_TRUE(outcome.started) << line;
      // The list begins with the program, which the child leaves out of its report.
      std::vector<std::string> expected = r.arguments[i];
      expected.erase(expected.begin());
      EXPECT_EQ(ParseArgv(ReadBytes(platform, argvFile)), expected) << c.name << ": " << line;
    }
  }
}

TEST_P(PlatformContract, TheChildInheritsEnvironmentAndDirectory) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string database = Join(dir.path, "some db dir");
  platform.PutEnvironment("SSDIR=" + database);
  // The directory belongs to the whole process, so it is remembered here and put back before the
  // outcome is judged. Tests that run later then start from where this one did.
  const std::string saved = CurrentDirectory(platform);
  ASSERT_TRUE(platform.ChangeDirectory(dir.path));
  // The relative name is part of the test: where.txt turns up in the temporary folder only if the
  // child really started there.
  ChildOutcome outcome = platform.RunChild(QuoteArgument(p.child) + " --where where.txt", 30000);
  ASSERT_TRUE(platform.ChangeDirectory(saved));
  platform.RemoveEnvironment("SSDIR");
  EXPECT_EQ(outcome.exitCode, 0u);
  // The child prints its directory on the first line and the value of SSDIR on the second.
  EXPECT_EQ(ReadBytes(platform, Join(dir.path, "where.txt")), dir.path + "\n" + database + "\n");
}

TEST_P(PlatformContract, StartsAProgramWhosePathHoldsABlank) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  const std::string folder = Join(dir.path, "Program Files");
  ASSERT_TRUE(p.layer().MakeDirectory(folder));
  // Keeps the child's own file name, and with it any extension the system needs to run it.
  const std::string copy = Join(folder, p.child.substr(p.child.find_last_of("/\\") + 1));
  // With an error_code the copy reports a failure instead of throwing, so the assertion below can
  // show the system's message.
  std::error_code error;
  std::filesystem::copy_file(p.child, copy, error);
  ASSERT_FALSE(error) << error.message();
  ChildOutcome outcome = p.layer().RunChild("\"" + copy + "\" --exit 7", 30000);
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.ended);
  // The 7 comes from the copy itself, which tells a real run from a default value of zero.
  EXPECT_EQ(outcome.exitCode, 7u);
}

// Each start path runs its child where it is asked to, leaving our own
// directory alone; a directory that is not there starts nothing.
TEST_P(PlatformContract, EveryStartPathRunsTheChildWhereAsked) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string there = Join(dir.path, "work dir");
  ASSERT_TRUE(platform.MakeDirectory(there));
  const std::string ours = CurrentDirectory(platform);
  const std::string where = Join(dir.path, "where.txt");
  // Gives the three ways to start a child one signature, so that the same checks run on each. The
  // name goes into the failure messages.
  struct Path {
    const char* name;
    std::function<ChildOutcome(const std::string&, const std::string&)> start;
  } paths[] = {
      {"RunChild",
       [&](const std::string& line, const std::string& directory) {
         // The first two fields are the input and output files; left empty, they leave both
         // streams ours. Only the directory is set.
         return platform.RunChild(line, {"", "", directory}, 30000);
       }},
      {"RunChildRelayed",
       [&](const std::string& line, const std::string& directory) {
         Relayed relay;
         return platform.RunChildRelayed(line, {"", "", directory}, 30000, relay);
       }},
      {"StartCapturedChild",
       [&](const std::string& line, const std::string& directory) {
         ChildId id = 0;
         ChildOutcome o =
             platform.StartCapturedChild(line, directory, Join(dir.path, "out.txt"), 30000, &id);
         size_t which = 0;
         // StartCapturedChild returns while the child is still running, so its end is waited for
         // here, and the final outcome replaces the first one. A failed start skips the wait and
         // returns with its start error, which the check for the missing directory needs.
         if (o.started) {
           EXPECT_TRUE(platform.WaitForChildren({id}, 30000, &which, &o));
         }
         return o;
       }},
  };
  const std::string args = " --where " + QuoteArgument(where);
  // Takes the first line alone, which is the child's directory. The line after it depends on
  // SSDIR, which this test does not set.
  auto printed = [&] {
    const std::string text = ReadBytes(platform, where);
    return text.substr(0, text.find('\n'));
  };
  for (const Path& path : paths) {
    platform.RemoveFile(where);
    ChildOutcome outcome = path.start(QuoteArgument(p.child) + args, there);
    EXPECT_TRUE(outcome.ended) << path.name;
    EXPECT_EQ(printed(), there) << path.name;

    // A relative program path is found from our directory, not the child's.
    platform.RemoveFile(where);
    // `childFromDir` names the program relative to its own folder, so that folder has to be our
    // directory at the time of the start. The child is still asked to run in `there`, which holds
    // no such program: a layer that changed the directory before looking for the program would
    // fail here.
    ASSERT_TRUE(platform.ChangeDirectory(FolderOf(p.child)));
    outcome = path.start(p.childFromDir + args, there);
    // Back to our own directory before anything is judged, so the following starts do not depend
    // on the change above.
    ASSERT_TRUE(platform.ChangeDirectory(ours));
    EXPECT_EQ(outcome.exitCode, 0u) << path.name;
    EXPECT_EQ(printed(), there) << path.name;

    // The file of the previous run has to go, or the check below that it does not exist would say
    // nothing about whether a child ran.
    platform.RemoveFile(where);
    outcome = path.start(QuoteArgument(p.child) + args, Join(dir.path, "missing"));
    ExpectStartError(outcome, p.noWorkingDir, path.name);
    EXPECT_FALSE(platform.PathExists(where)) << path.name;
  }
  EXPECT_EQ(CurrentDirectory(platform), ours);
}

TEST_P(PlatformContract, TakesStandardInputAndOutputFromFiles) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string child = QuoteArgument(p.child);
  const std::string input = Join(dir.path, "in.bin");
  const std::string output = Join(dir.path, "out.txt");
  // The length is given because the text holds a null byte, at which the constructor would
  // otherwise stop: a, null, b, CR, LF, 0xFF, 0x1A, blank and z make nine. Translated line ends,
  // or 0x1A taken for the end of a text file, would show as a difference.
  const std::string bytes("a\0b\r\n\xff\x1a z", 9);
  ASSERT_TRUE(platform.WriteWholeFile(input, bytes));

  // Both streams; standard error stays ours, so it is not in the file.
  ChildOutcome outcome =
      platform.RunChild(child + " --copy-input --error noise", {input, output}, 30000);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(platform, output), bytes);

  // Output alone: a longer file is replaced; our input stays the child's.
  ASSERT_TRUE(platform.WriteWholeFile(output, "an older and longer content"));
  {
    // With no input path the child inherits our standard input, so ours is redirected for the
    // length of this block and put back at its end.
    Scope keys = p.inputFrom(input);
    outcome = platform.RunChild(child + " --print new --copy-input", {"", output}, 30000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(platform, output), "new\n" + bytes);

  // Input alone: the output stays ours.
  const std::string ours = Join(dir.path, "ours.txt");
  {
    // The same for output: the child writes to whatever our standard output is at its start. The
    // block ends before the file is read.
    Scope console = p.outputTo(ours);
    outcome = platform.RunChild(child + " --copy-input", {input, ""}, 30000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(platform, ours), bytes);
}

TEST_P(PlatformContract, AStreamFileThatCannotBeOpenedStartsNothing) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  // The first case has a usable output beside its missing input. The other two keep our input and
  // name an output whose folder is missing, or which is itself a folder.
  struct Case {
    ChildStreams streams;
    int error;
  } cases[] = {
      {{Join(dir.path, "missing.txt"), Join(dir.path, "out.txt")}, p.fileNotFound},
      {{"", Join(Join(Join(dir.path, "no"), "such folder"), "out.txt")}, p.folderNotFound},
      {{"", dir.path}, p.streamIsFolder},
  };
  for (const Case& c : cases) {
    ChildOutcome outcome =
        p.layer().RunChild(QuoteArgument(p.child) + " --print x", c.streams, 30000);
    ExpectStartError(outcome, c.error, c.streams.inputPath + " " + c.streams.outputPath);
  }
  // The input is opened first: the output file of a failed start is not made.
  EXPECT_FALSE(p.layer().PathExists(Join(dir.path, "out.txt")));
}

TEST_P(PlatformContract, RelaysEachStreamLineByLine) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string child = QuoteArgument(p.child);
  const std::string input = Join(dir.path, "in.txt");
  // The input has one line ending in CR LF and a last one without an end. The relay has to pass on
  // the first without changing its end and must not drop or complete the second.
  ASSERT_TRUE(platform.WriteWholeFile(input, "x\r\nlast, unfinished"));
  Relayed relay;
  ChildOutcome outcome =
      platform.RunChildRelayed(child + " --print one --error two --sleep 400 --copy-input --exit 3",
                               {input, ""}, 30000, relay);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 3u);
  EXPECT_EQ(relay.lines[0], (std::vector<std::string>{"one\n", "x\r\n", "last, unfinished"}));
  // The child's lines are passed on as they are.
  EXPECT_EQ(relay.lines[1], std::vector<std::string>{"two" + p.errorLineEnd});
  // The child sleeps for 400 ms, during which the wait has to look up more than once. Only a lower
  // bound is checked, since the exact number depends on timing.
  EXPECT_GE(relay.ticks, 2);

  // Output to a file: only standard error is relayed.
  const std::string output = Join(dir.path, "out.txt");
  Relayed toFile;
  outcome =
      platform.RunChildRelayed(child + " --print kept --error shown", {"", output}, 30000, toFile);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(platform, output), "kept\n");
  EXPECT_TRUE(toFile.lines[0].empty());
  EXPECT_EQ(toFile.lines[1], std::vector<std::string>{"shown" + p.errorLineEnd});

  // One that outlives its wait is stopped, and gone; standard error is not
  // buffered, so its line arrived before that.
  const std::string pidFile = Join(dir.path, "pid.txt");
  Relayed slow;
  outcome = platform.RunChildRelayed(
      child + " --pid " + QuoteArgument(pidFile) + " --error started --sleep 60000", ChildStreams(),
      p.startMs, slow);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, kStillActive);
  EXPECT_EQ(slow.lines[1], std::vector<std::string>{"started" + p.errorLineEnd});
  const std::string pid = ReadBytes(platform, pidFile);
  ASSERT_FALSE(pid.empty()) << "the child never wrote its id";
  EXPECT_FALSE(p.running(pid)) << "the child is still there";

  Relayed none;
  outcome = platform.RunChildRelayed(QuoteArgument(p.missingProgram), ChildStreams(), 1000, none);
  ExpectStartError(outcome, p.fileNotFound, p.missingProgram);
}

// Bytes handed to a child's standard input from memory arrive as they are,
// through a pipe, with nothing added; a child that never reads them holds
// nothing up.
TEST_P(PlatformContract, BytesFromMemoryReachTheChildThroughAPipe) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string child = QuoteArgument(p.child);
  const std::string output = Join(dir.path, "out.txt");
  ASSERT_TRUE(platform.WriteWholeFile(Join(dir.path, "ours.txt"), "our own input"));
  Scope ours = p.inputFrom(Join(dir.path, "ours.txt"));
  // 300 * 1024 is 307200, the count expected from the child that reads all of it.
  const std::string large(300 * 1024, 'x');  // more than a pipe holds until it grows
  // `bytes` tells three things apart: a text goes through the pipe, an empty string gives a pipe
  // that is at its end at once, and nullopt leaves the child our own input. That is "our own
  // input", 13 bytes, so the count shows which source was read.
  struct Case {
    const char* name;
    const char* args;
    std::optional<std::string> bytes;
    std::string printed;
    uint32_t exitCode;
  } cases[] = {
      {"as they are", " --copy-input", std::string("pass \"word\"\r", 12), "pass \"word\"\r", 0},
      {"no line end added", " --count-input", std::string("secret"), "6\n", 0},
      {"empty: at its end at once", " --count-input", std::string(), "0\n", 0},
      {"none: ours", " --count-input", std::nullopt, "13\n", 0},
      {"large", " --count-input", large, "307200\n", 0},
      {"never read", " --exit 4", large, "", 4},
  };
  for (bool relayed : {false, true}) {
    for (const Case& c : cases) {
      if (!c.bytes && relayed) continue;  // our input was read to its end above
      SCOPED_TRACE(std::string(c.name) + (relayed ? ", relayed" : ""));
      // Without an output file the lines go to the relay; otherwise they go to the file. `printed`
      // is then filled from the one or the other, so both ways are held to the same expected text.
      ChildStreams streams{"", relayed ? "" : output};
      streams.inputBytes = c.bytes;
      Relayed relay;
      ChildOutcome outcome = relayed
                                 ? platform.RunChildRelayed(child + c.args, streams, 30000, relay)
                                 : platform.RunChild(child + c.args, streams, 30000);
      std::string printed;
      // The pieces are joined because this test is about the bytes that arrive, not about where
      // the relay divides them.
      for (const std::string& line : relay.lines[0]) printed += line;
      if (!relayed) printed = ReadBytes(platform, output);
      EXPECT_TRUE(outcome.ended);
      EXPECT_EQ(outcome.exitCode, c.exitCode);
      EXPECT_EQ(printed, c.printed);
    }
  }

  // One that never reads and outlives its wait is stopped at its time.
  ChildStreams streams;
  streams.inputBytes = large;
  // The bytes are still waiting in the pipe when the time is up, so handing them over must not
  // hold up the wait.
  ChildOutcome outcome = platform.RunChild(child + " --sleep 60000", streams, p.startMs);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);

  // Input from memory and from a file at once, or more than a pipe holds:
  // nothing is started.
  streams.inputPath = Join(dir.path, "ours.txt");
  // `inputBytes` still holds the large text from above, so both sources are set here.
  ExpectStartError(platform.RunChild(child, streams, 30000), p.inputTwice, "both inputs");
  streams.inputPath.clear();
  // One byte more than the limit. The path was cleared first, so that the size is the only reason
  // left to refuse the start.
  streams.inputBytes = std::string(kMaxChildInputBytes + 1, 'x');
  ExpectStartError(platform.RunChild(child, streams, 30000), p.inputTooLarge, "too large");
}

TEST_P(PlatformContract, EmptiesTheOutputFileAtEveryAttempt) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  // Again a single key, for the single retry that `--fail-once` needs.
  ASSERT_TRUE(p.layer().WriteWholeFile(Join(dir.path, "keys.txt"), "y"));
  Scope keys = p.inputFrom(Join(dir.path, "keys.txt"));
  CapturingPlatform platform(p.layer());
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string output = Join(dir.path, "out.txt");
  // The flag file lies in the new temporary folder, so the child finds none at the first attempt,
  // fails, and succeeds at the second.
  const std::string line = QuoteArgument(p.child) + " --fail-once " +
                           QuoteArgument(Join(dir.path, "flag")) + " --print ok";
  EXPECT_TRUE(RunCommand(run, line, ChildStreams{"", output}));
  EXPECT_EQ(run.counters.commandsRun, 2);
  EXPECT_EQ(platform.output, "Command failed: " + line + "\nPress Y to try again, or N to fail\n");
  // The file holds the text of the successful attempt and nothing in front of it.
  EXPECT_EQ(ReadBytes(platform, output), "ok\n");
}

// Each ends in its own time, told by its own handle, with both of its
// streams in its file; the first started is the last to end.
TEST_P(PlatformContract, StartedChildrenEndInTheirOwnOrderWithBothStreamsCaptured) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  // The sleeps are far enough apart to fix the order of the ends: case 1 does not sleep, case 2
  // sleeps 500 ms and case 0 sleeps 1500 ms.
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
  // Runs parallel to `running` and maps a position there to its case. Positions shift as children
  // are removed: after case 1 ends, `caseOf` is {0, 2}, so position 1 now means case 2. Both lists
  // must lose the same position each time.
  std::vector<size_t> caseOf;
  for (size_t i = 0; i < 3; ++i) {
    ChildId id = 0;
    const std::string output = Join(dir.path, std::to_string(i) + ".txt");
    ChildOutcome started =
        platform.StartCapturedChild(QuoteArgument(p.child) + cases[i].args, output, 30000, &id);
    ASSERT_TRUE(started.started) << cases[i].args;
    EXPECT_FALSE(started.ended);
    running.push_back(id);
    caseOf.push_back(i);
  }
  std::vector<size_t> order;
  while (!running.empty()) {
    // Starts one past the last valid position, so a layer that reports an end without saying whose
    // fails the ASSERT_LT below.
    size_t which = running.size();
    ChildOutcome outcome;
    ASSERT_TRUE(platform.WaitForChildren(running, 30000, &which, &outcome));
    ASSERT_LT(which, running.size());
    const Case& c = cases[caseOf[which]];
    EXPECT_TRUE(outcome.started && outcome.ended) << c.args;
    EXPECT_EQ(outcome.exitCode, c.exitCode) << c.args;
    const std::string text =
        ReadBytes(platform, Join(dir.path, std::to_string(caseOf[which]) + ".txt"));
    // Searched for rather than compared as a whole, because the two streams share the file and
    // their order and line ends are not fixed here.
    for (const char* line : c.printed) {
      EXPECT_NE(text.find(line), std::string::npos) << c.args << ": " << text;
    }
    order.push_back(caseOf[which]);
    running.erase(running.begin() + static_cast<long>(which));
    caseOf.erase(caseOf.begin() + static_cast<long>(which));
  }
  EXPECT_EQ(order, (std::vector<size_t>{1, 2, 0}));
}

// A child that outlives its own time is terminated, and gone, while the
// other goes on; a wait shorter than any child tells that none ended; a
// child reported once is not reported again.
TEST_P(PlatformContract, EachStartedChildHasItsOwnTime) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string child = QuoteArgument(p.child);
  const std::string pidFile = Join(dir.path, "hung.pid");
  ChildId hung = 0, quick = 0;
  // The hung child's time is well above the 300 ms that the quick one sleeps, so the quick one is
  // expected to end first.
  ASSERT_TRUE(platform
                  .StartCapturedChild(child + " --pid " + QuoteArgument(pidFile) + " --sleep 60000",
                                      Join(dir.path, "hung.txt"), p.startMs + 800, &hung)
                  .started);
  ASSERT_TRUE(platform
                  .StartCapturedChild(child + " --sleep 300 --exit 5", Join(dir.path, "quick.txt"),
                                      30000, &quick)
                  .started);
  size_t which = 9;
  ChildOutcome outcome;
  // 50 ms is shorter than the quick child's sleep, so the wait itself runs out. That must leave
  // both children as they are, as the next calls show.
  EXPECT_FALSE(platform.WaitForChildren({hung, quick}, 50, &which, &outcome));
  ASSERT_TRUE(platform.WaitForChildren({hung, quick}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 5u);
  // The ids now stand in the other order, so position 1 is the hung child. The quick one is named
  // first but has already been reported, so the wait has to go on until the hung one's own time is
  // up. Being terminated counts as a report: it started, but did not end by itself.
  ASSERT_TRUE(platform.WaitForChildren({quick, hung}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, kStillActive);
  // Both have been reported by now, so there is nothing left to tell, although both are named. An
  // empty list gives the same answer.
  EXPECT_FALSE(platform.WaitForChildren({quick, hung}, 0, &which, &outcome));
  EXPECT_FALSE(platform.WaitForChildren({}, 0, &which, &outcome));
  const std::string pid = ReadBytes(platform, pidFile);
  ASSERT_FALSE(pid.empty()) << "the child never wrote its id";
  EXPECT_FALSE(p.running(pid)) << "the child is still there";
}

// The wait for started children never takes the end of another child, and
// RunChild's wait never takes a started one's, so that each is judged by
// its own status.
TEST_P(PlatformContract, StartedChildrenAreWaitedForOnlyWhenNamed) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string child = QuoteArgument(p.child);
  const std::string slowPid = Join(dir.path, "s.pid"), quickPid = Join(dir.path, "q.pid");
  ChildId slow = 0, quick = 0;
  ASSERT_TRUE(
      platform
          .StartCapturedChild(child + " --pid " + QuoteArgument(slowPid) + " --sleep 400 --exit 6",
                              Join(dir.path, "s.txt"), 30000, &slow)
          .started);
  ASSERT_TRUE(platform
                  .StartCapturedChild(child + " --pid " + QuoteArgument(quickPid) + " --exit 2",
                                      Join(dir.path, "q.txt"), 30000, &quick)
                  .started);
  // A third child runs and is waited for while the other two are outstanding. The three exit
  // codes, 6, 2 and 4, all differ, so a status taken from the wrong child shows at once.
  EXPECT_EQ(platform.RunChild(child + " --sleep 100 --exit 4", 30000).exitCode, 4u);
  size_t which = 9;
  ChildOutcome outcome;
  ASSERT_TRUE(platform.WaitForChildren({slow}, 30000, &which, &outcome));
  EXPECT_EQ(which, 0u);
  EXPECT_EQ(outcome.exitCode, 6u);  // the quick one ended first, but was not asked for
  // The slow child has been reported already, so the answer has to be the quick one at position 1.
  // Its status must have survived the two waits that did not name it.
  ASSERT_TRUE(platform.WaitForChildren({slow, quick}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_EQ(outcome.exitCode, 2u);
  for (const std::string& pidFile : {slowPid, quickPid}) {
    const std::string pid = ReadBytes(platform, pidFile);
    ASSERT_FALSE(pid.empty()) << pidFile;
    EXPECT_FALSE(p.running(pid)) << pidFile << ": the child is still there";
  }
}

TEST_P(PlatformContract, WhatCannotStartSaysWhy) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  // The first two cases have a usable output file and nothing to run; the third has a real program
  // and an output file in a folder that does not exist.
  struct Case {
    std::string line;
    std::string output;
    int error;
  } cases[] = {
      {QuoteArgument(p.missingProgram) + " --flag", Join(dir.path, "a.txt"), p.fileNotFound},
      {"   ", Join(dir.path, "b.txt"), p.fileNotFound},
      {QuoteArgument(p.child) + " --print x", Join(Join(Join(dir.path, "no"), "such"), "c.txt"),
       p.folderNotFound},
  };
  for (const Case& c : cases) {
    ChildId id = 0;
    // The reason has to come back from the start itself; no wait is made for these.
    ChildOutcome outcome = p.layer().StartCapturedChild(c.line, c.output, 30000, &id);
    ExpectStartError(outcome, c.error, c.line);
  }
}

TEST_P(PlatformContract, RemoveTreeTakesReadOnlyEntriesAndKeepsNeighbours) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  // Characters a command interpreter would act on.
  const std::string root = Join(dir.path, "a&b %PATH% (x)^ _migrate");
  const std::string sub = Join(root, "sub"), deeper = Join(sub, "deeper");
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(sub));
  ASSERT_TRUE(platform.MakeDirectory(deeper));
  ASSERT_TRUE(platform.WriteWholeFile(Join(root, "top.txt"), "x"));
  ASSERT_TRUE(platform.WriteWholeFile(Join(sub, "ro.txt"), "x"));
  ASSERT_TRUE(platform.WriteWholeFile(Join(deeper, "ro.txt"), "x"));
  // The entries become read-only after the whole tree is built, and the folder `sub` last, since a
  // read-only folder may refuse new files.
  p.makeReadOnly(Join(sub, "ro.txt"));
  p.makeReadOnly(Join(deeper, "ro.txt"));
  p.makeReadOnly(sub);
  ASSERT_TRUE(platform.WriteWholeFile(Join(dir.path, "FileList.txt"), "keep"));
  // This neighbour is named like the part of the root's name before its blank. A removal that cut
  // the name short at the blank would take this folder instead.
  ASSERT_TRUE(platform.MakeDirectory(Join(dir.path, "a&b")));

  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_FALSE(platform.PathExists(root));
  EXPECT_TRUE(platform.PathExists(Join(dir.path, "FileList.txt")));
  EXPECT_TRUE(platform.PathExists(Join(dir.path, "a&b")));
  // The tree is gone, so removing it again reports failure.
  EXPECT_FALSE(platform.RemoveTree(root));
}

// The log's file: written at its end, every piece at once, and readable
// beside the run.
TEST_P(PlatformContract, AppendOutputFileAddsToTheEndAndBuffersNothing) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  const std::string path = Join(dir.path, "Tessark.log");
  ASSERT_TRUE(platform.WriteWholeFile(path, "earlier\n"));
  std::unique_ptr<OutputFile> log = platform.AppendOutputFile(path);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write("one"));
  std::string content;
  // Opened while the log is still open and before it is closed. This shows both that another
  // reader is let in and that the piece just written has already left the program.
  FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char buffer[64];
  content.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
  std::fclose(in);
  EXPECT_EQ(content, "earlier\none");
  EXPECT_TRUE(log->Write(" two\n"));
  EXPECT_TRUE(log->Close());
  EXPECT_EQ(ReadBytes(platform, path), "earlier\none two\n");
  // A file that does not exist yet is created. A folder that does not exist is not, and the last
  // check expects null for it.
  log = platform.AppendOutputFile(Join(dir.path, "new.log"));
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write("x"));
  EXPECT_TRUE(log->Close());
  EXPECT_EQ(ReadBytes(platform, Join(dir.path, "new.log")), "x");
  EXPECT_EQ(platform.AppendOutputFile(Join(Join(dir.path, "no such folder"), "x.log")), nullptr);
}

// The keys the reader finds a value for in the shared fixture: the POSIX
// reader keeps GetPrivateProfileStringA's rules.
TEST_P(PlatformContract, ReadProfileKeysListsTheKeysWithAValue) {
  Platform& platform = GetParam().layer();
  const std::string folder = std::string(TESTS_SOURCE_DIR) + "/ini";
  const std::vector<std::string> expected = {"A", "b", "C", "D", "E", "F", "G",     "H",
                                             "I", "L", "M", "N", "O", "P", "Q",     "R",
                                             "S", "U", "V", "W", "X", "Y", "my key"};
  // Compares whole lists, so the order, the spelling in upper and lower case and the number of
  // keys all count.
  EXPECT_EQ(platform.ReadProfileKeys("Settings", folder + "/rules-crlf.ini"), expected);
  EXPECT_TRUE(platform.ReadProfileKeys("Settings", folder + "/no such.ini").empty());
}

TEST_P(PlatformContract, JoinPathAndTheSmallFileCalls) {
  const PlatformUnderTest& p = GetParam();
  Platform& platform = p.layer();
  // Unlike the helper above, JoinPath adds a separator only where one is missing, and an empty
  // folder gives the name alone rather than a path from the root.
  const std::string tools = Join("tools", "svn bin");
  EXPECT_EQ(platform.JoinPath(tools, "svn"), tools + kPathSeparator + "svn");
  EXPECT_EQ(platform.JoinPath(tools + kPathSeparator, "svn"), tools + kPathSeparator + "svn");
  EXPECT_EQ(platform.JoinPath("", "svn"), "svn");

  TempDir dir;
  const std::string sub = Join(dir.path, "sub");
  // The calls build on one another. Making a folder that exists and removing a file that is
  // already gone both have to report failure, so the second call of each pair repeats the first
  // unchanged.
  EXPECT_FALSE(platform.PathExists(sub));
  EXPECT_TRUE(platform.MakeDirectory(sub));
  EXPECT_FALSE(platform.MakeDirectory(sub));
  EXPECT_TRUE(platform.PathExists(sub));
  ASSERT_TRUE(platform.WriteWholeFile(Join(sub, "f.txt"), "x"));
  EXPECT_TRUE(platform.PathExists(Join(sub, "f.txt")));
  EXPECT_TRUE(platform.RemoveFile(Join(sub, "f.txt")));
  EXPECT_FALSE(platform.RemoveFile(Join(sub, "f.txt")));
  EXPECT_FALSE(platform.ChangeDirectory(Join(sub, "missing")));
}

TEST_P(PlatformContract, ReadKeyTakesRedirectedInputByteByByte) {
  const PlatformUnderTest& p = GetParam();
  TempDir dir;
  Platform& platform = p.layer();
  ASSERT_TRUE(platform.WriteWholeFile(Join(dir.path, "keys.txt"), "yN"));
  {
    // Two bytes and no line end: each call takes one byte with its case kept, and the end of the
    // input gives -1.
    Scope keys = p.inputFrom(Join(dir.path, "keys.txt"));
    EXPECT_EQ(platform.ReadKey(), 'y');
    EXPECT_EQ(platform.ReadKey(), 'N');
    EXPECT_EQ(platform.ReadKey(), -1);
  }
  Scope noOperator = p.inputFrom(p.nullDevice);
  // The tests that stand for a missing operator rely on this: the null device gives -1 at once
  // instead of waiting.
  EXPECT_EQ(platform.ReadKey(), -1);
}

// The rules are those of the year: in 2004 the United States began summer
// time on 4 April.
TEST_P(PlatformContract, LocalTimeFollowsTheZoneAcrossBothChangesOfTheYear) {
  const PlatformUnderTest& p = GetParam();
  // The expected value is the same moment written as a UTC date and time. Noon in Berlin on 15
  // July is two hours ahead, hence 10:00. A time that the spring change skips is taken with the
  // winter offset: 2:30 in New York on 4 April 2004 plus five hours is 7:30. A time that occurs
  // twice in autumn means the first, with the summer offset: 1:30 on 31 October plus four hours is
  // 5:30.
  struct Case {
    const char* zone;
    int year, month, day, hour, minute;
    int64_t utc;
  } cases[] = {
      {"Europe/Berlin", 2004, 1, 15, 12, 0, CivilSeconds(2004, 1, 15, 11, 0)},
      {"Europe/Berlin", 2004, 7, 15, 12, 0, CivilSeconds(2004, 7, 15, 10, 0)},
      {"Europe/Berlin", 2004, 3, 28, 1, 59, CivilSeconds(2004, 3, 28, 0, 59)},
      {"Europe/Berlin", 2004, 3, 28, 2, 30, CivilSeconds(2004, 3, 28, 1, 30)},  // skipped: CET
      {"Europe/Berlin", 2004, 3, 28, 3, 0, CivilSeconds(2004, 3, 28, 1, 0)},
      {"Europe/Berlin", 2004, 10, 31, 1, 59, CivilSeconds(2004, 10, 30, 23, 59)},
      {"Europe/Berlin", 2004, 10, 31, 2, 30, CivilSeconds(2004, 10, 31, 0, 30)},  // repeated: CEST
      {"Europe/Berlin", 2004, 10, 31, 3, 0, CivilSeconds(2004, 10, 31, 2, 0)},
      {"America/New_York", 2004, 3, 28, 12, 0, CivilSeconds(2004, 3, 28, 17, 0)},
      {"America/New_York", 2004, 4, 4, 2, 30, CivilSeconds(2004, 4, 4, 7, 30)},
      {"America/New_York", 2004, 10, 31, 1, 30, CivilSeconds(2004, 10, 31, 5, 30)},
      {"America/New_York", 2010, 3, 14, 2, 30, CivilSeconds(2010, 3, 14, 7, 30)},
      {"UTC", 2004, 3, 28, 2, 30, CivilSeconds(2004, 3, 28, 2, 30)},
  };
  Platform& platform = p.layer();
  int checked = 0;
  for (const Case& c : cases) {
    Scope zone = p.inZone(c.zone);
    // A layer that cannot be put into this zone gives no Scope. The case is then passed over
    // rather than failed, and left out of `checked`.
    if (zone == nullptr) continue;
    int64_t utc = 0;
    ASSERT_TRUE(platform.LocalTimeToUtc(c.year, c.month, c.day, c.hour, c.minute, &utc)) << c.zone;
    EXPECT_EQ(utc, c.utc) << c.zone << " " << c.year << "-" << c.month << "-" << c.day << " "
                          << c.hour << ":" << c.minute << ": off by " << (utc - c.utc) << " s";
    ++checked;
  }
  int64_t utc = 0;
  // 2005 is not a leap year, and the hours end at 23. Such input has to be refused, not carried
  // over into the next day.
  EXPECT_FALSE(platform.LocalTimeToUtc(2005, 2, 29, 12, 0, &utc));
  EXPECT_FALSE(platform.LocalTimeToUtc(2005, 1, 1, 24, 0, &utc));
  // Comes last so that the checks of invalid dates above run in any case. The test counts as
  // skipped only when not one zone could be set.
  if (checked == 0) GTEST_SKIP() << "the layer can be put into none of the zones of this test";
}

}  // namespace
}  // namespace tessark
