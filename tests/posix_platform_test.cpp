// The POSIX platform layer with real processes and real files.
#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "capturing_platform.h"
#include "helpers/temp_dir.h"
#include "platform/platform.h"
#include "services/command_runner.h"
#include "started_children_cases.h"

namespace tessark {
namespace {

// Standard input at its end, as when no operator is present.
class StdinAtEnd {
 public:
  StdinAtEnd() : saved_(dup(STDIN_FILENO)) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  }
  ~StdinAtEnd() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kChild = TEST_CHILD_EXE;

TEST(PosixRunCommand, JudgesRealChildrenByTheirExitStatus) {
  StdinAtEnd noOperator;
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);

  EXPECT_TRUE(RunCommand(run, kChild + " --exit 0"));
  EXPECT_EQ(platform.output, "");

  platform.output.clear();
  EXPECT_FALSE(RunCommand(run, kChild + " --exit 3"));  // standard input at its end: no key
  EXPECT_EQ(platform.output,
            "Command failed: " + kChild + " --exit 3\nPress Y to try again, or N to fail\n");

  platform.output.clear();
  EXPECT_FALSE(RunCommand(run, "/nonexistent/program --flag"));
  EXPECT_EQ(platform.output, "Failed to start /nonexistent/program --flag.  LastError=2\n");

  platform.output.clear();
  EXPECT_FALSE(RunCommand(run, "   "));
  EXPECT_EQ(platform.output, "Failed to start    .  LastError=2\n");
  EXPECT_EQ(run.counters.commandsRun, 4);
}

TEST(PosixRunCommand, TerminatesAChildThatOutlivesItsWait) {
  StdinAtEnd noOperator;
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  platform.timeout = 200;
  EXPECT_FALSE(RunCommand(run, kChild + " --sleep 20000"));
  EXPECT_EQ(platform.output, "Error waiting for " + kChild +
                                 " --sleep 20000 to launch and finish--will continue anyway\n"
                                 "Command failed: " +
                                 kChild + " --sleep 20000\nPress Y to try again, or N to fail\n");
  // Reaped: no child of ours is left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(PosixRunCommand, ASignalCountsAsFailure) {
  ChildOutcome outcome = SystemPlatform().RunChild("/bin/sh -c \"kill -9 $$\"", 10000);
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.ended);
  EXPECT_NE(outcome.exitCode, 0u);
}

TEST(PosixRunCommand, TheChildReceivesTheArgumentsAsTheRuntimeSplitsThem) {
  TempDir dir;
  const std::string out = dir.path + "/args.txt";
  const std::string message = "say \"hi\" \\ and a\\\"b (vss 2)";
  const std::string line = "/bin/sh -c \"exec \\\"$0\\\" --args \\\"$@\\\" > " + out + "\" " +
                           kChild + " \"" + EscapeQuotes(message) + "\" " +
                           QuoteArgument("two words") + " -O@plain";
  ChildOutcome outcome = SystemPlatform().RunChild(line, 10000);
  ASSERT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(out), "[" + message + "]\n[two words]\n[-O@plain]\n");
}

TEST(PosixRunCommand, TheChildInheritsEnvironmentAndDirectory) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  platform.PutEnvironment("SSDIR=/some/db dir");
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_TRUE(platform.ChangeDirectory(dir.path));
  ChildOutcome outcome =
      platform.RunChild("/bin/sh -c \"printf %s \\\"$SSDIR\\\" > env.txt\"", 10000);
  ASSERT_TRUE(platform.ChangeDirectory(saved));
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(dir.path + "/env.txt"), "/some/db dir");
}

// Each start path runs its child where it is asked to, leaving our own
// directory alone; a directory that is not there starts nothing.
TEST(PosixChildDirectory, EveryStartPathRunsTheChildWhereAsked) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string there = dir.path + "/work dir";
  ASSERT_TRUE(platform.MakeDirectory(there));
  char ours[4096];
  ASSERT_NE(getcwd(ours, sizeof ours), nullptr);
  const std::string output = dir.path + "/out.txt";
  struct Printed final : ChildRelay {
    std::string text;
    void Line(std::string_view line, bool) override { text.append(line); }
    void Tick() override {}
  };
  // Each runs `line` in `directory` and returns what the child printed.
  struct Path {
    const char* name;
    std::function<ChildOutcome(const std::string&, const std::string&, std::string*)> start;
  } paths[] = {
      {"RunChild",
       [&](const std::string& line, const std::string& directory, std::string* printed) {
         ChildOutcome o = platform.RunChild(line, {"", output, directory}, 10000);
         *printed = Slurp(output);
         return o;
       }},
      {"RunChildRelayed",
       [&](const std::string& line, const std::string& directory, std::string* printed) {
         Printed relay;
         ChildOutcome o = platform.RunChildRelayed(line, {"", "", directory}, 10000, relay);
         *printed = relay.text;
         return o;
       }},
      {"StartCapturedChild",
       [&](const std::string& line, const std::string& directory, std::string* printed) {
         ChildId id = 0;
         ChildOutcome o = platform.StartCapturedChild(line, directory, output, 10000, &id);
         size_t which = 0;
         if (o.started) {
           EXPECT_TRUE(platform.WaitForChildren({id}, 10000, &which, &o));
         }
         *printed = Slurp(output);
         return o;
       }},
  };
  const std::string program = kChild.substr(kChild.rfind('/') + 1);
  const std::string programDir = kChild.substr(0, kChild.rfind('/'));
  for (const Path& path : paths) {
    std::string printed;
    ChildOutcome outcome = path.start(kChild + " --where", there, &printed);
    EXPECT_TRUE(outcome.ended) << path.name;
    EXPECT_EQ(printed, there + "\n") << path.name;

    // A relative program path is found from our directory, not the child's.
    ASSERT_TRUE(platform.ChangeDirectory(programDir));
    outcome = path.start("./" + program + " --where", there, &printed);
    ASSERT_TRUE(platform.ChangeDirectory(ours));
    EXPECT_EQ(outcome.exitCode, 0u) << path.name;
    EXPECT_EQ(printed, there + "\n") << path.name;

    outcome = path.start(kChild + " --where", dir.path + "/missing", &printed);
    EXPECT_FALSE(outcome.started) << path.name;
    EXPECT_EQ(outcome.startError, ENOENT) << path.name;
    EXPECT_EQ(printed, "") << path.name;
  }
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, ours);
}

// One of our standard streams taken from or sent to a file while the object lives.
class StreamTo {
 public:
  StreamTo(int stream, const std::string& path, int flags) : stream_(stream), saved_(dup(stream)) {
    std::fflush(stdout);
    int fd = open(path.c_str(), flags, 0666);
    dup2(fd, stream);
    close(fd);
  }
  ~StreamTo() {
    std::fflush(stdout);
    dup2(saved_, stream_);
    close(saved_);
  }

 private:
  int stream_;
  int saved_;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PosixRunChild, TakesStandardInputAndOutputFromFiles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string input = dir.path + "/in.bin";
  const std::string output = dir.path + "/out.txt";
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteFile(input, bytes);

  // Both streams; standard error stays ours, so it is not in the file.
  ChildOutcome outcome =
      platform.RunChild(kChild + " --copy-input --error noise", {input, output}, 10000);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(output), bytes);

  // Output alone: a longer file is replaced; our input stays the child's.
  WriteFile(output, "an older and longer content");
  {
    StreamTo keys(STDIN_FILENO, input, O_RDONLY);
    outcome = platform.RunChild(kChild + " --print new --copy-input", {"", output}, 10000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(output), "new\n" + bytes);

  // Input alone: the output stays ours.
  const std::string ours = dir.path + "/ours.txt";
  {
    StreamTo console(STDOUT_FILENO, ours, O_WRONLY | O_CREAT | O_TRUNC);
    outcome = platform.RunChild(kChild + " --copy-input", {input, ""}, 10000);
  }
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(ours), bytes);
}

// True while `pid` runs (a zombie, which no one may have reaped yet, has ended).
bool Running(pid_t pid) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(") ");
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(PosixRunChild, AChildDoesNotOutliveTessarkWhenItIsKilled) {
  TempDir dir;
  const std::string pidFile = dir.path + "/child.pid";
  const pid_t tessark = fork();
  ASSERT_GE(tessark, 0);
  if (tessark == 0) {
    SystemPlatform().RunChild("/bin/sh -c \"echo $$ >" + pidFile + "; exec sleep 30\"", 60000);
    _exit(0);
  }
  std::string pid;
  for (int i = 0; i < 500 && (pid = Slurp(pidFile)).find('\n') == std::string::npos; ++i) {
    usleep(10000);
  }
  const pid_t child = static_cast<pid_t>(std::atoi(pid.c_str()));
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Running(child));
  kill(tessark, SIGKILL);
  waitpid(tessark, nullptr, 0);
  for (int i = 0; i < 500 && Running(child); ++i) usleep(10000);
  EXPECT_FALSE(Running(child));
  if (Running(child)) kill(child, SIGKILL);
}

// An interrupt ends the process with its line and status 1, its children
// with it; given back, the system's own end comes; one that was ignored
// when the process started stays ignored.
TEST(PosixInterrupt, EndsTheProcessWithItsLineAndItsChildren) {
  TempDir dir;
  struct Case {
    const char* name;
    int signal;
    bool ignored, givenBack;
    bool exited;  ///< else killed by `status`
    int status;
    std::string output;
  } cases[] = {
      {"Ctrl-C", SIGINT, false, false, true, 1, "Interrupted here\n"},
      {"the terminal hung up", SIGHUP, false, false, true, 1, "Interrupted here\n"},
      {"given back", SIGINT, false, true, false, SIGINT, ""},
      {"ignored before", SIGINT, true, false, false, SIGKILL, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pidFile = dir.path + "/child" + std::to_string(++n) + ".pid";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::fflush(nullptr);
    const pid_t tessark = fork();
    ASSERT_GE(tessark, 0);
    if (tessark == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      if (c.ignored) signal(c.signal, SIG_IGN);
      Platform& platform = SystemPlatform();
      platform.OnInterrupt([] { return std::string("Interrupted here\n"); });
      if (c.givenBack) platform.OnInterrupt(nullptr);
      platform.RunChild("/bin/sh -c \"echo $$ >" + pidFile + "; exec sleep 30\"", 60000);
      _exit(0);
    }
    close(out[1]);
    std::string pid;
    for (int i = 0; i < 500 && (pid = Slurp(pidFile)).find('\n') == std::string::npos; ++i) {
      usleep(10000);
    }
    const pid_t child = static_cast<pid_t>(std::atoi(pid.c_str()));
    ASSERT_GT(child, 0);
    kill(tessark, c.signal);
    if (c.ignored) {
      usleep(300000);
      EXPECT_TRUE(Running(tessark));
      kill(tessark, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tessark, &status, 0), tessark);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    close(out[0]);
    EXPECT_EQ(output, c.output);
    if (c.exited) {
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), c.status);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), c.status);
    }
    for (int i = 0; i < 500 && Running(child); ++i) usleep(10000);
    EXPECT_FALSE(Running(child));
    if (Running(child)) kill(child, SIGKILL);
  }
}

TEST(PosixRunChild, AStreamFileThatCannotBeOpenedStartsNothing) {
  TempDir dir;
  struct Case {
    ChildStreams streams;
    int error;
  } cases[] = {
      {{dir.path + "/missing.txt", dir.path + "/out.txt"}, ENOENT},
      {{"", dir.path + "/no/such/folder/out.txt"}, ENOENT},
      {{"", dir.path}, EISDIR},
  };
  for (const Case& c : cases) {
    ChildOutcome outcome = SystemPlatform().RunChild(kChild + " --print x", c.streams, 10000);
    EXPECT_FALSE(outcome.started) << c.streams.inputPath << c.streams.outputPath;
    EXPECT_EQ(outcome.startError, c.error) << c.streams.inputPath << c.streams.outputPath;
  }
  // The input is opened first: the output file of a failed start is not made.
  EXPECT_FALSE(SystemPlatform().PathExists(dir.path + "/out.txt"));
}

// What a relayed child wrote, per stream, and how often the wait looked up.
struct Relayed final : ChildRelay {
  std::vector<std::string> lines[2];  // standard output, standard error
  int ticks = 0;
  void Line(std::string_view line, bool error) override { lines[error].emplace_back(line); }
  void Tick() override { ++ticks; }
};

// Bytes handed to a child's standard input from memory arrive as they are,
// through a pipe, with nothing added; a child that never reads them holds
// nothing up.
TEST(PosixChildInput, BytesFromMemoryReachTheChildThroughAPipe) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string output = dir.path + "/out.txt";
  WriteFile(dir.path + "/ours.txt", "our own input");
  StreamTo ours(STDIN_FILENO, dir.path + "/ours.txt", O_RDONLY);
  const std::string large(300 * 1024, 'x');  // more than a pipe holds until it grows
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
                                 ? platform.RunChildRelayed(kChild + c.args, streams, 10000, relay)
                                 : platform.RunChild(kChild + c.args, streams, 10000);
      std::string printed;
      for (const std::string& line : relay.lines[0]) printed += line;
      if (!relayed) printed = Slurp(output);
      EXPECT_TRUE(outcome.ended) << c.name << (relayed ? ", relayed" : "");
      EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << (relayed ? ", relayed" : "");
      EXPECT_EQ(printed, c.printed) << c.name << (relayed ? ", relayed" : "");
    }
  }

  // One that never reads and outlives its wait is stopped at its time.
  ChildStreams streams;
  streams.inputBytes = large;
  ChildOutcome outcome = platform.RunChild(kChild + " --sleep 60000", streams, 300);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);

  // Input from memory and from a file at once, or more than a pipe holds:
  // nothing is started.
  streams.inputPath = dir.path + "/ours.txt";
  EXPECT_EQ(platform.RunChild(kChild, streams, 10000).startError, EINVAL);
  streams.inputPath.clear();
  streams.inputBytes = std::string(kMaxChildInputBytes + 1, 'x');
  EXPECT_EQ(platform.RunChild(kChild, streams, 10000).startError, E2BIG);
}

TEST(PosixRunChildRelayed, RelaysEachStreamLineByLine) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string input = dir.path + "/in.txt";
  WriteFile(input, "x\r\nlast, unfinished");
  Relayed relay;
  ChildOutcome outcome = platform.RunChildRelayed(
      kChild + " --print one --error two --sleep 400 --copy-input --exit 3", {input, ""}, 10000,
      relay);
  EXPECT_TRUE(outcome.started && outcome.ended);
  EXPECT_EQ(outcome.exitCode, 3u);
  EXPECT_EQ(relay.lines[0], (std::vector<std::string>{"one\n", "x\r\n", "last, unfinished"}));
  EXPECT_EQ(relay.lines[1], std::vector<std::string>{"two\n"});
  EXPECT_GE(relay.ticks, 2);

  // Output to a file: only standard error is relayed.
  const std::string output = dir.path + "/out.txt";
  Relayed toFile;
  outcome =
      platform.RunChildRelayed(kChild + " --print kept --error shown", {"", output}, 10000, toFile);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(Slurp(output), "kept\n");
  EXPECT_TRUE(toFile.lines[0].empty());
  EXPECT_EQ(toFile.lines[1], std::vector<std::string>{"shown\n"});
}

TEST(PosixRunChildRelayed, EndsWithTheChildAndStopsOneThatOutlivesItsWait) {
  Platform& platform = SystemPlatform();
  // A grandchild that keeps the pipes open does not hold the wait.
  Relayed relay;
  ChildOutcome outcome =
      platform.RunChildRelayed("/bin/sh -c \"sleep 3 & echo done\"", ChildStreams(), 2000, relay);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(relay.lines[0], std::vector<std::string>{"done\n"});

  // Standard error is not buffered: its line arrives before the end.
  Relayed slow;
  outcome = platform.RunChildRelayed(kChild + " --error started --sleep 20000", ChildStreams(), 300,
                                     slow);
  EXPECT_TRUE(outcome.started);
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, kStillActive);
  EXPECT_EQ(slow.lines[1], std::vector<std::string>{"started\n"});
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // reaped

  Relayed none;
  outcome = platform.RunChildRelayed("/nonexistent/program", ChildStreams(), 1000, none);
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.startError, ENOENT);
}

TEST(PosixRunCommand, EmptiesTheOutputFileAtEveryAttempt) {
  TempDir dir;
  WriteFile(dir.path + "/keys.txt", "y");
  StreamTo keys(STDIN_FILENO, dir.path + "/keys.txt", O_RDONLY);
  CapturingPlatform platform;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  const std::string output = dir.path + "/out.txt";
  const std::string line = kChild + " --fail-once " + dir.path + "/flag --print ok";
  EXPECT_TRUE(RunCommand(run, line, ChildStreams{"", output}));
  EXPECT_EQ(run.counters.commandsRun, 2);
  EXPECT_EQ(platform.output, "Command failed: " + line + "\nPress Y to try again, or N to fail\n");
  EXPECT_EQ(Slurp(output), "ok\n");
}

TEST(PosixStartedChildren, EndInTheirOwnOrderWithBothStreamsCaptured) {
  TempDir dir;
  ExpectChildrenEndInTheirOwnOrder(SystemPlatform(), kChild, dir.path);
}

TEST(PosixStartedChildren, EachHasItsOwnTime) {
  TempDir dir;
  ExpectEachChildHasItsOwnTime(SystemPlatform(), kChild, dir.path);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
}

// The wait for started children never reaps another child, and RunChild's
// wait never reaps a started one, so that each is judged by its own status.
TEST(PosixStartedChildren, WaitsOnlyForTheChildrenNamed) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  ChildId slow = 0, quick = 0;
  ASSERT_TRUE(
      platform
          .StartCapturedChild(kChild + " --sleep 400 --exit 6", dir.path + "/s.txt", 30000, &slow)
          .started);
  ASSERT_TRUE(platform.StartCapturedChild(kChild + " --exit 2", dir.path + "/q.txt", 30000, &quick)
                  .started);
  EXPECT_EQ(platform.RunChild(kChild + " --sleep 100 --exit 4", 30000).exitCode, 4u);
  size_t which = 9;
  ChildOutcome outcome;
  ASSERT_TRUE(platform.WaitForChildren({slow}, 30000, &which, &outcome));
  EXPECT_EQ(which, 0u);
  EXPECT_EQ(outcome.exitCode, 6u);  // the quick one ended first, but was not asked for
  ASSERT_TRUE(platform.WaitForChildren({slow, quick}, 30000, &which, &outcome));
  EXPECT_EQ(which, 1u);
  EXPECT_EQ(outcome.exitCode, 2u);
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left";
}

TEST(PosixStartedChildren, WhatCannotStartSaysWhy) {
  TempDir dir;
  struct Case {
    std::string line;
    std::string output;
    int error;
  } cases[] = {
      {"/nonexistent/program --flag", dir.path + "/a.txt", ENOENT},
      {"   ", dir.path + "/b.txt", ENOENT},
      {kChild + " --print x", dir.path + "/no/such/folder/c.txt", ENOENT},
  };
  for (const Case& c : cases) {
    ChildId id = 0;
    ChildOutcome outcome = SystemPlatform().StartCapturedChild(c.line, c.output, 30000, &id);
    EXPECT_FALSE(outcome.started) << c.line;
    EXPECT_EQ(outcome.startError, c.error) << c.line;
  }
}

// fcntl locks belong to a process: another process holds the lock here.
TEST(PosixLockFile, HeldByOneProcessUntilItDies) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string path = dir.path + "/Tessark.lock";
  WriteFile(path, "an earlier run's longer text");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::string unused;
    const char done = SystemPlatform().LockFileExclusive(path, &unused) == LockStatus::kLocked;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char done = 0;
  ASSERT_EQ(read(ready[0], &done, 1), 1);
  close(ready[0]);
  ASSERT_EQ(done, 1);
  EXPECT_EQ(Slurp(path), std::to_string(holder));

  std::string text;
  EXPECT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kHeld);
  EXPECT_EQ(text, std::to_string(holder));
  EXPECT_EQ(Slurp(path), std::to_string(holder)) << "a refused lock changes nothing";

  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kLocked);
  EXPECT_EQ(Slurp(path), std::to_string(getpid()));

  EXPECT_EQ(platform.LockFileExclusive(dir.path + "/no/such/folder/Tessark.lock", &text),
            LockStatus::kFailed);
}

// TZ set for as long as the object lives.
class ZoneIs {
 public:
  explicit ZoneIs(const char* zone) {
    const char* saved = std::getenv("TZ");
    hadZone_ = saved != nullptr;
    if (hadZone_) saved_ = saved;
    setenv("TZ", zone, 1);
  }
  ~ZoneIs() {
    if (hadZone_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadZone_;
  std::string saved_;
};

TEST(PosixLocalTime, FollowsTzAcrossBothChangesOfTheYear) {
  struct Case {
    const char* zone;
    int year, month, day, hour, minute;
    const char* utc;  // "YYYY-MM-DD HH:MM"
  } cases[] = {
      {"Europe/Berlin", 2004, 1, 15, 12, 0, "2004-01-15 11:00"},
      {"Europe/Berlin", 2004, 7, 15, 12, 0, "2004-07-15 10:00"},
      {"Europe/Berlin", 2004, 3, 28, 1, 59, "2004-03-28 00:59"},
      {"Europe/Berlin", 2004, 3, 28, 2, 30, "2004-03-28 01:30"},  // skipped: still CET
      {"Europe/Berlin", 2004, 3, 28, 3, 0, "2004-03-28 01:00"},
      {"Europe/Berlin", 2004, 10, 31, 1, 59, "2004-10-30 23:59"},
      {"Europe/Berlin", 2004, 10, 31, 2, 30, "2004-10-31 00:30"},  // repeated: the CEST one
      {"Europe/Berlin", 2004, 10, 31, 3, 0, "2004-10-31 02:00"},
      // The rules of that year: in 2004 summer time began on 4 April here.
      {"America/New_York", 2004, 3, 28, 12, 0, "2004-03-28 17:00"},
      {"America/New_York", 2004, 4, 4, 2, 30, "2004-04-04 07:30"},
      {"America/New_York", 2004, 10, 31, 1, 30, "2004-10-31 05:30"},
      {"UTC", 2004, 3, 28, 2, 30, "2004-03-28 02:30"},
  };
  Platform& platform = SystemPlatform();
  for (const Case& c : cases) {
    ZoneIs zone(c.zone);
    int64_t utc = 0;
    ASSERT_TRUE(platform.LocalTimeToUtc(c.year, c.month, c.day, c.hour, c.minute, &utc))
        << c.zone << " " << c.utc;
    time_t instant = static_cast<time_t>(utc);
    struct tm fields;
    gmtime_r(&instant, &fields);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M", &fields);
    EXPECT_STREQ(text, c.utc) << c.zone << " " << c.year << "-" << c.month << "-" << c.day << " "
                              << c.hour << ":" << c.minute;
  }
  int64_t utc = 0;
  EXPECT_FALSE(platform.LocalTimeToUtc(2005, 2, 29, 12, 0, &utc));
  EXPECT_FALSE(platform.LocalTimeToUtc(2005, 1, 1, 24, 0, &utc));
}

TEST(PosixFiles, ReadWholeFileRefusesAReportOf2GiB) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  std::string content;
  // A size that would not fit one read is refused, not allocated.
  const std::string huge = dir.path + "/huge.txt";
  std::ofstream(huge).close();
  ASSERT_EQ(truncate(huge.c_str(), 0x80000000LL), 0);
  EXPECT_EQ(platform.ReadWholeFile(huge, &content), ReadStatus::kReadFailed);
}

TEST(PosixFiles, RemoveTreeTakesReadOnlyFilesAndKeepsNeighbours) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string root = dir.path + "/my _migrate";
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(root + "/sub"));
  std::ofstream(root + "/sub/ro.txt") << "x";
  chmod((root + "/sub/ro.txt").c_str(), 0444);
  chmod((root + "/sub").c_str(), 0555);
  std::ofstream(dir.path + "/FileList.txt") << "keep";
  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_FALSE(platform.PathExists(root));
  EXPECT_TRUE(platform.PathExists(dir.path + "/FileList.txt"));
  EXPECT_FALSE(platform.RemoveTree(root));
}

// The log's file: written at its end, every piece at once.
TEST(PosixFiles, AppendOutputFileAddsToTheEndAndBuffersNothing) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string path = dir.path + "/Tessark.log";
  std::ofstream(path) << "earlier\n";
  std::unique_ptr<OutputFile> log = platform.AppendOutputFile(path);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write("one"));
  EXPECT_EQ(Slurp(path), "earlier\none");
  EXPECT_TRUE(log->Write(" two\n"));
  EXPECT_TRUE(log->Close());
  EXPECT_EQ(Slurp(path), "earlier\none two\n");
  log = platform.AppendOutputFile(dir.path + "/new.log");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->Write("x"));
  EXPECT_EQ(Slurp(dir.path + "/new.log"), "x");
  EXPECT_EQ(platform.AppendOutputFile(dir.path + "/no such folder/x.log"), nullptr);
}

// The keys the reader finds a value for, as the shared fixture holds them
// (the Windows layer's test holds GetPrivateProfileStringA to the same).
TEST(PosixFiles, ReadProfileKeysListsTheKeysWithAValue) {
  const std::vector<std::string> keys = SystemPlatform().ReadProfileKeys(
      "Settings", std::string(TESTS_SOURCE_DIR) + "/ini/rules-crlf.ini");
  const std::vector<std::string> expected = {"A", "b", "C", "D", "E", "F", "G",     "H",
                                             "I", "L", "M", "N", "O", "P", "Q",     "R",
                                             "S", "U", "V", "W", "X", "Y", "my key"};
  EXPECT_EQ(keys, expected);
  EXPECT_TRUE(SystemPlatform().ReadProfileKeys("Settings", "/no/such.ini").empty());
}

TEST(PosixFiles, JoinPathPutsExactlyOneSeparator) {
  Platform& platform = SystemPlatform();
  EXPECT_EQ(platform.JoinPath("/usr/bin", "svn"), "/usr/bin/svn");
  EXPECT_EQ(platform.JoinPath("/usr/bin/", "svn"), "/usr/bin/svn");
  EXPECT_EQ(platform.JoinPath("", "svn"), "svn");
}

TEST(PosixConsole, ReadKeyAtEndOfInputReturnsAtOnce) {
  StdinAtEnd noOperator;
  EXPECT_EQ(SystemPlatform().ReadKey(), -1);
}

// The reports' code page is the character set of the environment's locale,
// the clients' own: checked in whichever of UTF-8 and ASCII the tests run.
TEST(PosixText, ToUtf8ConvertsFromTheLocalesCharacterSet) {
  Platform& platform = SystemPlatform();
  std::string utf8;
  EXPECT_TRUE(platform.ToUtf8("plain ASCII", &utf8));
  EXPECT_EQ(utf8, "plain ASCII");
  const std::string charset = platform.LocaleCharset();
  if (charset == "UTF-8") {
    EXPECT_TRUE(
        platform.ToUtf8("Gr\xC3\xBC\xC3\x9F"
                        "e",
                        &utf8));
    EXPECT_EQ(utf8,
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_FALSE(
        platform.ToUtf8("Gr\xFC\xDF"
                        "e",
                        &utf8))
        << "Latin-1 is no UTF-8";
    EXPECT_FALSE(platform.ToUtf8("cut \xC3", &utf8)) << "a sequence cut off at the end";
  } else if (charset == "ANSI_X3.4-1968") {
    EXPECT_FALSE(
        platform.ToUtf8("Gr\xC3\xBC\xC3\x9F"
                        "e",
                        &utf8))
        << "the C locale is ASCII";
  }
}

}  // namespace
}  // namespace tessark

#endif  // _WIN32
