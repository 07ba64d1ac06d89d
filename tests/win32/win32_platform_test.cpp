// The Win32 platform layer with real processes, files and standard input.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "capturing_platform.h"
#include "platform/local_time.h"
#include "platform/platform.h"
#include "quoting_cases.h"
#include "services/command_runner.h"
#include "started_children_cases.h"
#include "win32_test_util.h"

namespace tessark {
namespace {

const std::string kChild = TestBinaryDir() + "\\win32_child.exe";

// Splits the child's "length:bytes" lines back into its arguments.
std::vector<std::string> ParseArgv(const std::string& text) {
  std::vector<std::string> args;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t colon = text.find(':', pos);
    if (colon == std::string::npos) break;
    size_t length = std::stoul(text.substr(pos, colon - pos));
    args.push_back(text.substr(colon + 1, length));
    pos = colon + 1 + length + 1;
  }
  return args;
}

TEST(Win32RunCommand, JudgesRealChildrenByTheirExitStatus) {
  StdinFrom noOperator("NUL");
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string child = QuoteArgument(kChild);

  EXPECT_TRUE(RunCommand(run, child + " --exit 0"));
  EXPECT_EQ(platform.output, "");

  platform.output.clear();
  EXPECT_FALSE(RunCommand(run, child + " --exit 3"));  // no operator: no key
  EXPECT_EQ(platform.output,
            "Command failed: " + child + " --exit 3\nPress Y to try again, or N to fail\n");

  platform.output.clear();
  const std::string missing = TestBinaryDir() + "\\missing.exe --flag";
  EXPECT_FALSE(RunCommand(run, missing));
  EXPECT_EQ(platform.output, "Failed to start " + missing + ".  LastError=2\n");
  EXPECT_EQ(run.counters.commandsRun, 3);
}

TEST(Win32RunCommand, RetriesOnAKeyFromRedirectedInput) {
  TempDir dir;
  WriteBytes(dir.path + "\\keys.txt", "y");
  StdinFrom keys(dir.path + "\\keys.txt");
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string line = QuoteArgument(kChild) + " --exit 1";
  EXPECT_FALSE(RunCommand(run, line));
  const std::string failed = "Command failed: " + line + "\nPress Y to try again, or N to fail\n";
  EXPECT_EQ(platform.output, failed + failed);  // "y", then the end of input
  EXPECT_EQ(run.counters.commandsRun, 2);
}

TEST(Win32RunCommand, TerminatesAChildThatOutlivesItsWait) {
  StdinFrom noOperator("NUL");
  TempDir dir;
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  platform.timeout = 1500;  // time enough for the child to write its id
  const std::string line =
      QuoteArgument(kChild) + " --pid " + QuoteArgument(dir.path + "\\pid.txt") + " --sleep 60000";
  EXPECT_FALSE(RunCommand(run, line));
  EXPECT_EQ(platform.output, "Error waiting for " + line +
                                 " to launch and finish--will continue anyway\n"
                                 "Command failed: " +
                                 line + "\nPress Y to try again, or N to fail\n");
  EXPECT_FALSE(platform.last.ended);
  EXPECT_EQ(platform.last.exitCode, kStillActive);

  std::string pid;
  ASSERT_EQ(platform.ReadWholeFile(dir.path + "\\pid.txt", &pid), ReadStatus::kOk);
  HANDLE child =
      OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid.empty() ? "0" : pid)));
  if (child != nullptr) {
    EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_OBJECT_0) << "the child is still running";
    CloseHandle(child);
  }
}

TEST(Win32RunCommand, TheChildReceivesTheArgumentsAsTheRuntimeSplitsThem) {
  TempDir dir;
  const std::string argvFile = dir.path + "\\argv.txt";
  Platform& platform = SystemPlatform();
  platform.PutEnvironment("WIN32_CHILD_ARGV=" + argvFile);

  // Commit messages as the replay writes them: between quotes, escaped.
  const std::vector<std::string> messages = {
      "say \"hi\" \\ and a\\\"b (vss 2)",
      "\"quoted at the start\" (vss 1)",
      " (vss 4)",
      "two\\\\\" backslashes and a quote\\\\ (vss 5)",
      "tab\there, caf\xe9 \x81 (vss 6)",
  };
  for (const std::string& message : messages) {
    const std::string line = QuoteArgument(kChild) + " commit --message \"" +
                             EscapeQuotes(message) + "\" \"file name.txt\"";
    RemoveFileIfAny(argvFile);
    ChildOutcome outcome = platform.RunChild(line, 30000);
    ASSERT_TRUE(outcome.started) << line;
    EXPECT_EQ(outcome.exitCode, 0u) << line;
    std::string text;
    platform.ReadWholeFile(argvFile, &text);
    EXPECT_EQ(ParseArgv(text),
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
    const std::string line = QuoteArgument(kChild) + " " + tail;
    RemoveFileIfAny(argvFile);
    ChildOutcome outcome = platform.RunChild(line, 30000);
    ASSERT_TRUE(outcome.started) << line;
    std::string text;
    platform.ReadWholeFile(argvFile, &text);
    std::vector<std::string> expected = SplitCommandLine(line);
    expected.erase(expected.begin());
    EXPECT_EQ(ParseArgv(text), expected) << line;
  }
  platform.PutEnvironment("WIN32_CHILD_ARGV=");
}

// The listing, import and checkout commands built from credentials and paths
// with blanks, tabs, quotes and backslashes, started as real processes in
// place of the clients: the runtime hands the child exactly the values.
TEST(Win32RunCommand, CredentialsAndPathsReachTheClientExactly) {
  TempDir dir;
  const std::string argvFile = dir.path + "\\argv.txt";
  Platform& platform = SystemPlatform();
  platform.PutEnvironment("WIN32_CHILD_ARGV=" + argvFile);
  for (const QuotingCase& c : QuotingCases()) {
    const QuotedRun r = RunQuotingCase(c);
    ASSERT_EQ(r.commands.size(), 5u) << c.name;
    for (size_t i = 0; i < r.commands.size(); ++i) {
      const std::string& tool =
          i < kQuotedSourceSafeCommands ? r.settings.ssExe.text : r.settings.svnExe.text;
      ASSERT_EQ(r.commands[i].compare(0, tool.size(), tool), 0) << r.commands[i];
      const std::string line = QuoteArgument(kChild) + r.commands[i].substr(tool.size());
      RemoveFileIfAny(argvFile);
      ChildOutcome outcome = platform.RunChild(line, 30000);
      ASSERT_TRUE(outcome.started) << line;
      std::string text;
      platform.ReadWholeFile(argvFile, &text);
      std::vector<std::string> expected = r.arguments[i];
      expected.erase(expected.begin());
      EXPECT_EQ(ParseArgv(text), expected) << c.name << ": " << line;
    }
  }
  platform.PutEnvironment("WIN32_CHILD_ARGV=");
}

TEST(Win32RunCommand, TheChildInheritsEnvironmentAndDirectory) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  platform.PutEnvironment("SSDIR=C:\\some db dir");
  const std::string saved = CurrentDirectory();
  ASSERT_TRUE(platform.ChangeDirectory(dir.path));
  ChildOutcome outcome = platform.RunChild(QuoteArgument(kChild) + " --where where.txt", 30000);
  ASSERT_TRUE(platform.ChangeDirectory(saved));
  EXPECT_EQ(outcome.exitCode, 0u);
  std::string text;
  EXPECT_EQ(platform.ReadWholeFile(dir.path + "\\where.txt", &text), ReadStatus::kOk);
  EXPECT_EQ(text, dir.path + "\nC:\\some db dir\n");
}

// Each start path runs its child where it is asked to, leaving our own
// directory alone; a directory that is not there starts nothing.
TEST(Win32ChildDirectory, EveryStartPathRunsTheChildWhereAsked) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string there = dir.path + "\\work dir";
  ASSERT_TRUE(platform.MakeDirectory(there));
  const std::string ours = CurrentDirectory();
  const std::string where = dir.path + "\\where.txt";
  struct Quiet final : ChildRelay {
    void Line(std::string_view, bool) override {}
    void Tick() override {}
  };
  struct Path {
    const char* name;
    std::function<ChildOutcome(const std::string&, const std::string&)> start;
  } paths[] = {
      {"RunChild",
       [&](const std::string& line, const std::string& directory) {
         return platform.RunChild(line, {"", "", directory}, 30000);
       }},
      {"RunChildRelayed",
       [&](const std::string& line, const std::string& directory) {
         Quiet relay;
         return platform.RunChildRelayed(line, {"", "", directory}, 30000, relay);
       }},
      {"StartCapturedChild",
       [&](const std::string& line, const std::string& directory) {
         ChildId id = 0;
         ChildOutcome o =
             platform.StartCapturedChild(line, directory, dir.path + "\\out.txt", 30000, &id);
         size_t which = 0;
         if (o.started) {
           EXPECT_TRUE(platform.WaitForChildren({id}, 30000, &which, &o));
         }
         return o;
       }},
  };
  const std::string args = " --where " + QuoteArgument(where);
  for (const Path& path : paths) {
    RemoveFileIfAny(where);
    ChildOutcome outcome = path.start(QuoteArgument(kChild) + args, there);
    EXPECT_TRUE(outcome.ended) << path.name;
    std::string text;
    platform.ReadWholeFile(where, &text);
    EXPECT_EQ(text.substr(0, text.find('\n')), there) << path.name;

    // A relative program path is found from our directory, not the child's.
    RemoveFileIfAny(where);
    ASSERT_TRUE(platform.ChangeDirectory(TestBinaryDir()));
    outcome = path.start("win32_child.exe" + args, there);
    ASSERT_TRUE(platform.ChangeDirectory(ours));
    EXPECT_EQ(outcome.exitCode, 0u) << path.name;
    platform.ReadWholeFile(where, &text);
    EXPECT_EQ(text.substr(0, text.find('\n')), there) << path.name;

    RemoveFileIfAny(where);
    outcome = path.start(QuoteArgument(kChild) + args, dir.path + "\\missing");
    EXPECT_FALSE(outcome.started) << path.name;
    EXPECT_NE(outcome.startError, 0) << path.name;
    EXPECT_FALSE(platform.PathExists(where)) << path.name;
  }
  EXPECT_EQ(CurrentDirectory(), ours);
}

TEST(Win32RunCommand, StartsAProgramWhosePathHoldsABlank) {
  TempDir dir;
  const std::string folder = dir.path + "\\Program Files";
  ASSERT_TRUE(SystemPlatform().MakeDirectory(folder));
  ASSERT_TRUE(CopyFileA(kChild.c_str(), (folder + "\\child.exe").c_str(), TRUE));
  ChildOutcome outcome = SystemPlatform().RunChild("\"" + folder + "\\child.exe\" --exit 7", 30000);
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 7u);
}

// Our standard output handle replaced by a file opened without inheritance,
// as a parent may hand one over, for as long as the object lives.
class StdoutTo {
 public:
  explicit StdoutTo(const std::string& path)
      : saved_(GetStdHandle(STD_OUTPUT_HANDLE)),
        own_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                         nullptr)) {
    SetStdHandle(STD_OUTPUT_HANDLE, own_);
  }
  ~StdoutTo() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(own_);
  }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  HANDLE saved_;
  HANDLE own_;
};

std::string ReadBytes(const std::string& path) {
  std::string text;
  SystemPlatform().ReadWholeFile(path, &text);
  return text;
}

TEST(Win32RunChild, TakesStandardInputAndOutputFromFiles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  const std::string input = dir.path + "\\in.bin";
  const std::string output = dir.path + "\\out.txt";
  const std::string bytes("a\0b\r\n\xff\x1a z", 9);
  WriteBytes(input, bytes);

  // Both streams; standard error stays ours, so it is not in the file.
  ChildOutcome outcome =
      platform.RunChild(child + " --copy-input --error noise", {input, output}, 30000);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(output), bytes);

  // Output alone: a longer file is replaced; our input stays the child's.
  WriteBytes(output, "an older and longer content");
  {
    StdinFrom keys(input);
    outcome = platform.RunChild(child + " --print new --copy-input", {"", output}, 30000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(output), "new\n" + bytes);

  // Input alone: the output stays ours, even when our handle is not inheritable.
  const std::string ours = dir.path + "\\ours.txt";
  {
    StdoutTo console(ours);
    outcome = platform.RunChild(child + " --copy-input", {input, ""}, 30000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(ours), bytes);
}

TEST(Win32RunChild, AStreamFileThatCannotBeOpenedStartsNothing) {
  TempDir dir;
  struct Case {
    ChildStreams streams;
    int error;  // 0: any
  } cases[] = {
      {{dir.path + "\\missing.txt", dir.path + "\\out.txt"}, ERROR_FILE_NOT_FOUND},
      {{"", dir.path + "\\no\\such\\folder\\out.txt"}, ERROR_PATH_NOT_FOUND},
      {{"", dir.path}, 0},
  };
  for (const Case& c : cases) {
    ChildOutcome outcome =
        SystemPlatform().RunChild(QuoteArgument(kChild) + " --print x", c.streams, 30000);
    EXPECT_FALSE(outcome.started) << c.streams.inputPath << c.streams.outputPath;
    EXPECT_NE(outcome.startError, 0) << c.streams.inputPath << c.streams.outputPath;
    if (c.error != 0) {
      EXPECT_EQ(outcome.startError, c.error) << c.streams.inputPath << c.streams.outputPath;
    }
  }
  // The input is opened first: the output file of a failed start is not made.
  EXPECT_FALSE(SystemPlatform().PathExists(dir.path + "\\out.txt"));
}

// What a relayed child wrote, per stream, and how often the wait looked up.
struct Relayed final : ChildRelay {
  std::vector<std::string> lines[2];  // standard output, standard error
  int ticks = 0;
  void Line(std::string_view line, bool error) override { lines[error].emplace_back(line); }
  void Tick() override { ++ticks; }
};

TEST(Win32RunChildRelayed, RelaysEachStreamLineByLine) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  const std::string input = dir.path + "\\in.txt";
  WriteBytes(input, "x\r\nlast, unfinished");
  Relayed relay;
  ChildOutcome outcome =
      platform.RunChildRelayed(child + " --print one --error two --sleep 400 --copy-input --exit 3",
                               {input, ""}, 30000, relay);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 3u);
  EXPECT_EQ(relay.lines[0], (std::vector<std::string>{"one\n", "x\r\n", "last, unfinished"}));
  // Standard error is in text mode: its lines end in "\r\n", passed on as they are.
  EXPECT_EQ(relay.lines[1], std::vector<std::string>{"two\r\n"});
  EXPECT_GE(relay.ticks, 2);

  // Output to a file: only standard error is relayed.
  const std::string output = dir.path + "\\out.txt";
  Relayed toFile;
  outcome =
      platform.RunChildRelayed(child + " --print kept --error shown", {"", output}, 30000, toFile);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(output), "kept\n");
  EXPECT_TRUE(toFile.lines[0].empty());
  EXPECT_EQ(toFile.lines[1], std::vector<std::string>{"shown\r\n"});

  // One that outlives its wait is stopped.
  Relayed slow;
  outcome = platform.RunChildRelayed(child + " --sleep 60000", ChildStreams(), 1500, slow);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, kStillActive);

  Relayed none;
  outcome = platform.RunChildRelayed("C:\\nonexistent\\program.exe", ChildStreams(), 1000, none);
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.startError, 0);
}

// Bytes handed to a child's standard input from memory arrive as they are,
// through a pipe, with nothing added; a child that never reads them holds
// nothing up.
TEST(Win32ChildInput, BytesFromMemoryReachTheChildThroughAPipe) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  const std::string output = dir.path + "\\out.txt";
  WriteBytes(dir.path + "\\ours.txt", "our own input");
  StdinFrom ours(dir.path + "\\ours.txt");
  const std::string large(300 * 1024, 'x');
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
      ChildStreams streams{"", relayed ? "" : output};
      streams.inputBytes = c.bytes;
      Relayed relay;
      ChildOutcome outcome = relayed
                                 ? platform.RunChildRelayed(child + c.args, streams, 30000, relay)
                                 : platform.RunChild(child + c.args, streams, 30000);
      std::string printed;
      for (const std::string& line : relay.lines[0]) printed += line;
      if (!relayed) printed = ReadBytes(output);
      EXPECT_TRUE(outcome.ended) << c.name << (relayed ? ", relayed" : "");
      EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << (relayed ? ", relayed" : "");
      EXPECT_EQ(printed, c.printed) << c.name << (relayed ? ", relayed" : "");
    }
  }

  // One that never reads and outlives its wait is stopped at its time.
  ChildStreams streams;
  streams.inputBytes = large;
  ChildOutcome outcome = platform.RunChild(child + " --sleep 60000", streams, 1000);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);

  // Input from memory and from a file at once, or more than a pipe holds:
  // nothing is started.
  streams.inputPath = dir.path + "\\ours.txt";
  EXPECT_FALSE(platform.RunChild(child, streams, 30000).started);
  streams.inputPath.clear();
  streams.inputBytes = std::string(kMaxChildInputBytes + 1, 'x');
  EXPECT_FALSE(platform.RunChild(child, streams, 30000).started);
}

TEST(Win32RunCommand, EmptiesTheOutputFileAtEveryAttempt) {
  TempDir dir;
  WriteBytes(dir.path + "\\keys.txt", "y");
  StdinFrom keys(dir.path + "\\keys.txt");
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string output = dir.path + "\\out.txt";
  const std::string line =
      QuoteArgument(kChild) + " --fail-once " + QuoteArgument(dir.path + "\\flag") + " --print ok";
  EXPECT_TRUE(RunCommand(run, line, ChildStreams{"", output}));
  EXPECT_EQ(run.counters.commandsRun, 2);
  EXPECT_EQ(platform.output, "Command failed: " + line + "\nPress Y to try again, or N to fail\n");
  EXPECT_EQ(ReadBytes(output), "ok\n");
}

TEST(Win32StartedChildren, EndInTheirOwnOrderWithBothStreamsCaptured) {
  TempDir dir;
  ExpectChildrenEndInTheirOwnOrder(SystemPlatform(), QuoteArgument(kChild), dir.path);
}

TEST(Win32StartedChildren, EachHasItsOwnTime) {
  TempDir dir;
  ExpectEachChildHasItsOwnTime(SystemPlatform(), QuoteArgument(kChild), dir.path);
}

TEST(Win32StartedChildren, WhatCannotStartSaysWhy) {
  TempDir dir;
  struct Case {
    std::string line;
    std::string output;
    int error;
  } cases[] = {
      {QuoteArgument(dir.path + "\\missing.exe") + " --flag", dir.path + "\\a.txt",
       ERROR_FILE_NOT_FOUND},
      {QuoteArgument(kChild) + " --print x", dir.path + "\\no\\such\\folder\\c.txt",
       ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    ChildId id = 0;
    ChildOutcome outcome = SystemPlatform().StartCapturedChild(c.line, c.output, 30000, &id);
    EXPECT_FALSE(outcome.started) << c.line;
    EXPECT_EQ(outcome.startError, c.error) << c.line;
  }
}

// Children created from two threads at once never inherit each other's
// files: the file a finished command wrote can be removed at once, though
// children started beside it are still running.
TEST(Win32StartedChildren, ChildrenCreatedFromTwoThreadsShareNoFiles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  std::thread beside([&] {
    for (int i = 0; i < 20; ++i) {
      ChildId id = 0;
      const std::string output = dir.path + "\\job" + std::to_string(i) + ".txt";
      if (!platform.StartCapturedChild(child + " --sleep 100", output, 30000, &id).started)
        continue;
      size_t which = 0;
      ChildOutcome outcome;
      platform.WaitForChildren({id}, 30000, &which, &outcome);
    }
  });
  int kept = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string output = dir.path + "\\run" + std::to_string(i) + ".txt";
    platform.RunChild(child + " --print x", {"", output}, 30000);
    if (!DeleteFileA(output.c_str())) ++kept;
  }
  beside.join();
  EXPECT_EQ(kept, 0);
}

// A child given handles of its own inherits those alone: never a handle
// that another thread has made inheritable for a child of its own.
TEST(Win32StartedChildren, AChildInheritsOnlyItsOwnHandles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  const HANDLE stray = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  ASSERT_NE(stray, nullptr);
  const std::string line =
      QuoteArgument(kChild) + " --handle " + std::to_string(reinterpret_cast<uintptr_t>(stray));
  const std::string output = dir.path + "\\out.txt";
  ChildOutcome outcome = platform.RunChild(line, {"", output}, 30000);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(output), "not inherited\n") << "RunChild";

  Relayed relay;
  outcome = platform.RunChildRelayed(line, ChildStreams(), 30000, relay);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(relay.lines[0], std::vector<std::string>{"not inherited\n"}) << "RunChildRelayed";

  ChildId id = 0;
  ASSERT_TRUE(platform.StartCapturedChild(line, output, 30000, &id).started);
  size_t which = 0;
  ASSERT_TRUE(platform.WaitForChildren({id}, 30000, &which, &outcome));
  EXPECT_EQ(ReadBytes(output), "not inherited\n") << "StartCapturedChild";
  CloseHandle(stray);
}

// A relayed child (svn while the status line is shown) started while the
// fetching thread starts its gets ends with its own lines, and the gets'
// files are free the moment each get ends.
TEST(Win32StartedChildren, ARelayEndsWhileChildrenAreStartedBesideIt) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  int kept = 0;
  std::thread beside([&] {
    for (int i = 0; i < 10; ++i) {
      ChildId id = 0;
      const std::string output = dir.path + "\\job" + std::to_string(i) + ".txt";
      if (!platform.StartCapturedChild(child + " --sleep 300", output, 30000, &id).started)
        continue;
      size_t which = 0;
      ChildOutcome outcome;
      platform.WaitForChildren({id}, 30000, &which, &outcome);
      if (!DeleteFileA(output.c_str())) ++kept;
    }
  });
  for (int i = 0; i < 10; ++i) {
    Relayed relay;
    ChildOutcome outcome =
        platform.RunChildRelayed(child + " --sleep 150 --print x", ChildStreams(), 30000, relay);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(relay.lines[0], std::vector<std::string>{"x\n"});
  }
  beside.join();
  EXPECT_EQ(kept, 0);
}

// LockFileEx locks belong to a handle, so a second lock in this process
// stands in for another run: refused, with the holder's id still readable.
TEST(Win32LockFile, HeldByTheFirstAndReadableBeside) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string path = dir.path + "\\Tessark.lock";
  WriteBytes(path, "an earlier run's longer text");
  std::string text;
  ASSERT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kLocked);
  EXPECT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kHeld);
  EXPECT_EQ(text, std::to_string(GetCurrentProcessId())) << "the earlier text replaced";
  EXPECT_EQ(platform.LockFileExclusive(dir.path + "\\no\\such\\Tessark.lock", &text),
            LockStatus::kFailed);
}

// Wine takes the system's zone from TZ when a process starts (Windows
// itself has no such variable for these calls), and a TZ put into the
// environment of a child started from within wine is not seen: so the test
// runs once per zone, with TZ set by CMake, and skips when TZ names none of
// them. The rules are those of the year (GetTimeZoneInformationForYear):
// wine knows that the United States began summer time on 4 April in 2004.
TEST(Win32LocalTime, FollowsTheSystemZoneAcrossBothChangesOfTheYear) {
  struct Case {
    const char* zone;
    int year, month, day, hour, minute;
    int64_t utc;
  } cases[] = {
      {"Europe/Berlin", 2004, 1, 15, 12, 0, CivilSeconds(2004, 1, 15, 11, 0)},
      {"Europe/Berlin", 2004, 7, 15, 12, 0, CivilSeconds(2004, 7, 15, 10, 0)},
      {"Europe/Berlin", 2004, 3, 28, 1, 59, CivilSeconds(2004, 3, 28, 0, 59)},
      {"Europe/Berlin", 2004, 3, 28, 2, 30, CivilSeconds(2004, 3, 28, 1, 30)},
      {"Europe/Berlin", 2004, 3, 28, 3, 0, CivilSeconds(2004, 3, 28, 1, 0)},
      {"Europe/Berlin", 2004, 10, 31, 1, 59, CivilSeconds(2004, 10, 30, 23, 59)},
      {"Europe/Berlin", 2004, 10, 31, 2, 30, CivilSeconds(2004, 10, 31, 0, 30)},
      {"Europe/Berlin", 2004, 10, 31, 3, 0, CivilSeconds(2004, 10, 31, 2, 0)},
      {"America/New_York", 2004, 3, 28, 12, 0, CivilSeconds(2004, 3, 28, 17, 0)},
      {"America/New_York", 2004, 4, 4, 2, 30, CivilSeconds(2004, 4, 4, 7, 30)},
      {"America/New_York", 2004, 10, 31, 1, 30, CivilSeconds(2004, 10, 31, 5, 30)},
      {"America/New_York", 2010, 3, 14, 2, 30, CivilSeconds(2010, 3, 14, 7, 30)},
      {"UTC", 2004, 3, 28, 2, 30, CivilSeconds(2004, 3, 28, 2, 30)},
  };
  const char* tz = std::getenv("TZ");
  const std::string zone = tz != nullptr ? tz : "";
  Platform& platform = SystemPlatform();
  int checked = 0;
  for (const Case& c : cases) {
    if (zone != c.zone) continue;
    int64_t utc = 0;
    ASSERT_TRUE(platform.LocalTimeToUtc(c.year, c.month, c.day, c.hour, c.minute, &utc));
    EXPECT_EQ(utc, c.utc) << c.zone << " " << c.year << "-" << c.month << "-" << c.day << " "
                          << c.hour << ":" << c.minute << ": off by " << (utc - c.utc) << " s";
    ++checked;
  }
  int64_t utc = 0;
  EXPECT_FALSE(platform.LocalTimeToUtc(2005, 2, 29, 12, 0, &utc));
  if (checked == 0) GTEST_SKIP() << "TZ names no zone of this test: " << zone;
}

TEST(Win32Console, ReadKeyTakesRedirectedInputByteByByte) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  WriteBytes(dir.path + "\\keys.txt", "yN");
  {
    StdinFrom keys(dir.path + "\\keys.txt");
    EXPECT_EQ(platform.ReadKey(), 'y');
    EXPECT_EQ(platform.ReadKey(), 'N');
    EXPECT_EQ(platform.ReadKey(), -1);
  }
  {
    StdinFrom keys("NUL");
    EXPECT_EQ(platform.ReadKey(), -1);
  }
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD written;
  WriteFile(writeEnd, "Y", 1, &written, nullptr);
  CloseHandle(writeEnd);
  {
    StdinFrom keys(readEnd);
    EXPECT_EQ(platform.ReadKey(), 'Y');
    EXPECT_EQ(platform.ReadKey(), -1);  // the pipe is closed
  }
}

TEST(Win32Files, ReadWholeFileSharesNothing) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  WriteBytes(dir.path + "\\f.txt", "x");
  std::string content;
  ASSERT_EQ(platform.ReadWholeFile(dir.path + "\\f.txt", &content), ReadStatus::kOk);
  // A report that its writer still holds open cannot be read.
  HANDLE held = CreateFileA((dir.path + "\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform.ReadWholeFile(dir.path + "\\f.txt", &content), ReadStatus::kOpenFailed);
  CloseHandle(held);
}

TEST(Win32Files, RemoveTreeTakesReadOnlyEntriesAndNeedsNoCommandInterpreter) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  // Characters the command interpreter would act on.
  const std::string root = dir.path + "\\a&b %PATH% (x)^ _migrate";
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(root + "\\sub"));
  ASSERT_TRUE(platform.MakeDirectory(root + "\\sub\\deeper"));
  WriteBytes(root + "\\top.txt", "x");
  WriteBytes(root + "\\sub\\deeper\\ro.txt", "x");
  SetFileAttributesA((root + "\\sub\\deeper\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA((root + "\\sub").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteBytes(dir.path + "\\FileList.txt", "keep");
  ASSERT_TRUE(platform.MakeDirectory(dir.path + "\\a&b"));

  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_FALSE(platform.PathExists(root));
  EXPECT_TRUE(platform.PathExists(dir.path + "\\FileList.txt"));
  EXPECT_TRUE(platform.PathExists(dir.path + "\\a&b"));
  EXPECT_FALSE(platform.RemoveTree(root));
}

TEST(Win32Files, RemoveTreeStepsOutOfATreeThatHoldsTheCurrentDirectory) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string root = dir.path + "\\_migrate";
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(root + "\\Product"));
  const std::string saved = CurrentDirectory();
  ASSERT_TRUE(platform.ChangeDirectory(root + "\\Product"));
  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_FALSE(platform.PathExists(root));
  EXPECT_EQ(CurrentDirectory(), dir.path);
  platform.ChangeDirectory(saved);

  // A current directory beside the tree stays where it is.
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(dir.path + "\\_migrate2"));
  ASSERT_TRUE(platform.ChangeDirectory(dir.path + "\\_migrate2"));
  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_EQ(CurrentDirectory(), dir.path + "\\_migrate2");
  platform.ChangeDirectory(saved);
}

TEST(Win32Files, JoinPathAndTheSmallFileCalls) {
  Platform& platform = SystemPlatform();
  EXPECT_EQ(platform.JoinPath("C:\\VSS\\win32", "ss.exe"), "C:\\VSS\\win32\\ss.exe");
  EXPECT_EQ(platform.JoinPath("C:\\VSS\\win32\\", "ss.exe"), "C:\\VSS\\win32\\ss.exe");
  EXPECT_EQ(platform.JoinPath("C:\\Program Files\\svn", "svn.exe"),
            "C:\\Program Files\\svn\\svn.exe");
  EXPECT_EQ(platform.JoinPath("", "ss.exe"), "ss.exe");
  // Beyond MAX_PATH PathAppendA refuses; the message still shows the path.
  const std::string longPath = "C:\\" + std::string(300, 'a');
  EXPECT_EQ(platform.JoinPath(longPath, "ss.exe"), longPath + "\\ss.exe");

  TempDir dir;
  const std::string sub = dir.path + "\\sub";
  EXPECT_FALSE(platform.PathExists(sub));
  EXPECT_TRUE(platform.MakeDirectory(sub));
  EXPECT_FALSE(platform.MakeDirectory(sub));
  EXPECT_TRUE(platform.PathExists(sub));
  WriteBytes(sub + "\\f.txt", "x");
  EXPECT_TRUE(platform.PathExists(sub + "\\f.txt"));
  EXPECT_TRUE(platform.RemoveFile(sub + "\\f.txt"));
  EXPECT_FALSE(platform.RemoveFile(sub + "\\f.txt"));
  EXPECT_FALSE(platform.ChangeDirectory(sub + "\\missing"));
}

// A child that the console's Ctrl-C ended (STATUS_CONTROL_C_EXIT) is no
// failure to act on while interrupts are armed: the wait for it holds
// until the interrupt ends the process, or a few seconds pass when none
// does. Unarmed, it is a failure at once. (Wine without a console cannot
// send the console's events, so the interrupt itself is not run here.)
TEST(Win32Interrupt, AChildThatCtrlCEndedHoldsTheWaitWhileArmed) {
  Platform& platform = SystemPlatform();
  const std::string line = QuoteArgument(kChild) + " --exit -1073741510";
  for (bool armed : {false, true}) {
    SCOPED_TRACE(armed ? "armed" : "unarmed");
    if (armed) platform.OnInterrupt([] { return std::string("Interrupted\n"); });
    const ULONGLONG start = GetTickCount64();
    const ChildOutcome outcome = platform.RunChild(line, 60000);
    const ULONGLONG took = GetTickCount64() - start;
    platform.OnInterrupt(nullptr);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, static_cast<uint32_t>(STATUS_CONTROL_C_EXIT));
    if (armed) {
      EXPECT_GE(took, 4900u);
    } else {
      EXPECT_LT(took, 4000u);
    }
  }
}

// The log's file: written at its end, every piece at once, and readable
// beside the run.
TEST(Win32Files, AppendOutputFileAddsToTheEndAndBuffersNothing) {
  Platform& platform = SystemPlatform();
  TempDir dir;
  const std::string path = dir.path + "\\Tessark.log";
  ASSERT_TRUE(WriteBytes(path, "earlier\n"));
  std::unique_ptr<OutputFile> log = platform.AppendOutputFile(path);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write("one"));
  std::string content;
  FILE* in = std::fopen(path.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  char buffer[64];
  content.assign(buffer, std::fread(buffer, 1, sizeof buffer, in));
  std::fclose(in);
  EXPECT_EQ(content, "earlier\none");
  EXPECT_TRUE(log->Write(" two\n"));
  EXPECT_TRUE(log->Close());
  ASSERT_EQ(platform.ReadWholeFile(path, &content), ReadStatus::kOk);
  EXPECT_EQ(content, "earlier\none two\n");
  EXPECT_EQ(platform.AppendOutputFile(dir.path + "\\no such folder\\x.log"), nullptr);
}

// The same keys as the POSIX reader finds in the shared fixture.
TEST(Win32Files, ReadProfileKeysListsTheKeysWithAValue) {
  const std::vector<std::string> keys = SystemPlatform().ReadProfileKeys(
      "Settings", std::string(TESTS_SOURCE_DIR) + "/ini/rules-crlf.ini");
  const std::vector<std::string> expected = {"A", "b", "C", "D", "E", "F", "G",     "H",
                                             "I", "L", "M", "N", "O", "P", "Q",     "R",
                                             "S", "U", "V", "W", "X", "Y", "my key"};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(SystemPlatform().ReadProfileKeys("Settings", "C:\\no\\such.ini").empty());
}

// The tests run with the ANSI code page 1252 (run.sh), whose letters all
// have a UTF-8 form.
TEST(Win32Text, ToUtf8ConvertsFromTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u);
  std::string utf8;
  EXPECT_TRUE(
      SystemPlatform().ToUtf8("Gr\xFC\xDF"
                              "e \x80",
                              &utf8));
  EXPECT_EQ(utf8,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  EXPECT_TRUE(SystemPlatform().ToUtf8("", &utf8));
  EXPECT_EQ(utf8, "");
}

}  // namespace
}  // namespace tessark
