// The POSIX platform layer with real processes and real files: the shared
// cases (platform_contract.cpp) and those of this layer alone.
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
#include <memory>
#include <string>
#include <vector>

#include "helpers/temp_dir.h"
#include "platform/platform.h"
#include "platform_contract.h"

namespace tessark {
namespace {

// The tests run real shells and forked copies of this process, and judge them from outside by pid
// files, pipes, /proc and wait statuses. Most waits poll in 10 ms steps up to a limit, so a fast
// machine does not wait and a broken layer does not hang. Slurp gives an empty string for a file
// it cannot open, which lets the polls begin before the file exists. StreamTo and ZoneIs change
// state of the whole process and put it back when destroyed; PosixLayer hands them to the shared
// cases as scopes.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PosixRunCommand, ASignalCountsAsFailure) {
  // The shell puts its own pid for $$ and so kills itself. Its wait status then holds no exit
  // code: WEXITSTATUS alone would give 0, and a killed client would pass for a successful one.
  ChildOutcome outcome = SystemPlatform().RunChild("/bin/sh -c \"kill -9 $$\"", 10000);
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.ended);
  EXPECT_NE(outcome.exitCode, 0u);
}

// One of our standard streams taken from or sent to a file while the object lives.
class StreamTo {
 public:
  StreamTo(int stream, const std::string& path, int flags) : stream_(stream), saved_(dup(stream)) {
    // Text still in stdio's buffer belongs to the old target; unflushed, it would end up in the
    // file.
    std::fflush(stdout);
    int fd = open(path.c_str(), flags, 0666);
    dup2(fd, stream);
    close(fd);
  }
  ~StreamTo() {
    // What was printed during the redirection must reach the file before the descriptor points
    // elsewhere again.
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

// True while `pid` runs (a zombie, which no one may have reaped yet, has ended).
bool Running(pid_t pid) {
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat");
  // The line reads like "4711 (sh) S 1 ...". A program name may itself hold brackets and blanks,
  // so the last ") " is sought; the state letter stands two bytes on. A pid that is gone gives an
  // empty text and counts as ended.
  const size_t close = stat.rfind(") ");
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

TEST(PosixRunChild, AChildDoesNotOutliveTessarkWhenItIsKilled) {
  TempDir dir;
  const std::string pidFile = dir.path + "/child.pid";
  const pid_t tessark = fork();
  ASSERT_GE(tessark, 0);
  if (tessark == 0) {
    // exec lets sleep take over the shell's pid, so the pid in the file is that of the process
    // that has to die.
    SystemPlatform().RunChild("/bin/sh -c \"echo $$ >" + pidFile + "; exec sleep 30\"", 60000);
    // _exit keeps the forked copy from running the test program's own exit handlers and flushing
    // its copied buffers.
    _exit(0);
  }
  std::string pid;
  // The file can exist before its text does; only the line end shows that the pid is complete. 500
  // tries make about 5 s.
  for (int i = 0; i < 500 && (pid = Slurp(pidFile)).find('\n') == std::string::npos; ++i) {
    usleep(10000);
  }
  const pid_t child = static_cast<pid_t>(std::atoi(pid.c_str()));
  // An empty file gives 0, and kill with pid 0 would signal the test's whole process group.
  ASSERT_GT(child, 0);
  EXPECT_TRUE(Running(child));
  // SIGKILL cannot be caught, so no clean-up code in the dying process can take the child along.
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
    // The exit status or the signal's number. "ignored before" has SIGKILL because the test must
    // end that process itself.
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
    // Text buffered before the fork would exist in both processes, and the copy could be flushed
    // into the pipe and spoil the compared output.
    std::fflush(nullptr);
    const pid_t tessark = fork();
    ASSERT_GE(tessark, 0);
    if (tessark == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // This has to come before OnInterrupt, which must find the signal already ignored.
      if (c.ignored) signal(c.signal, SIG_IGN);
      Platform& platform = SystemPlatform();
      platform.OnInterrupt([] { return std::string("Interrupted here\n"); });
      if (c.givenBack) platform.OnInterrupt(nullptr);
      platform.RunChild("/bin/sh -c \"echo $$ >" + pidFile + "; exec sleep 30\"", 60000);
      _exit(0);
    }
    // The read loop below ends only when every write end is closed, this one included.
    close(out[1]);
    std::string pid;
    for (int i = 0; i < 500 && (pid = Slurp(pidFile)).find('\n') == std::string::npos; ++i) {
      usleep(10000);
    }
    const pid_t child = static_cast<pid_t>(std::atoi(pid.c_str()));
    ASSERT_GT(child, 0);
    kill(tessark, c.signal);
    if (c.ignored) {
      // Time for a signal wrongly acted on to take effect. The process is not reaped yet, but
      // Running takes a zombie as ended, so the check still tells.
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

// A grandchild that keeps the pipes open does not hold the wait.
TEST(PosixRunChildRelayed, EndsWithTheChildThoughAGrandchildHoldsThePipes) {
  struct Lines final : ChildRelay {
    std::vector<std::string> output;
    void Line(std::string_view line, bool error) override {
      if (!error) output.emplace_back(line);
    }
    void Tick() override {}
  } relay;
  // The background sleep inherits the pipes and keeps them open for 3 s, past the 2 s limit. A
  // layer that waited for their end instead of the shell's would run into the limit.
  ChildOutcome outcome = SystemPlatform().RunChildRelayed("/bin/sh -c \"sleep 3 & echo done\"",
                                                          ChildStreams(), 2000, relay);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(relay.output, std::vector<std::string>{"done\n"});
}

// fcntl locks belong to a process: another process holds the lock here.
TEST(PosixLockFile, HeldByOneProcessUntilItDies) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string path = dir.path + "/Tessark.lock";
  // Longer than any pid, so a lock that wrote its pid without cutting the file would leave a tail
  // and fail the comparison.
  WriteFile(path, "an earlier run's longer text");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    std::string unused;
    // The result goes through the pipe as one byte, since a failed expectation in the forked copy
    // would not reach this process.
    const char done = SystemPlatform().LockFileExclusive(path, &unused) == LockStatus::kLocked;
    if (write(ready[1], &done, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  // With this end closed, a holder that dies early makes the read return 0 instead of blocking.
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
  // Closing any descriptor of a file drops the process's fcntl locks on it, so after this read the
  // lock can no longer be counted on.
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
    // Copied before setenv, which may invalidate the pointer from getenv. An unset TZ is
    // remembered apart from an empty one, as the two can mean different zones.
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

TEST(PosixFiles, ReadWholeFileRefusesAReportOf2GiB) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  std::string content;
  // A size that would not fit one read is refused, not allocated.
  const std::string huge = dir.path + "/huge.txt";
  std::ofstream(huge).close();
  // Only the length is set, so the file is sparse: 2147483648 bytes, one more than a signed 32-bit
  // size can hold.
  ASSERT_EQ(truncate(huge.c_str(), 0x80000000LL), 0);
  EXPECT_EQ(platform.ReadWholeFile(huge, &content), ReadStatus::kReadFailed);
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
    // Both characters are valid two-byte sequences and must come through unchanged. The literal is
    // split because "e" would otherwise be read as part of the hex escape.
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

PlatformUnderTest PosixLayer() {
  PlatformUnderTest p;
  p.name = "POSIX";
  p.layer = &SystemPlatform;
  p.child = TEST_CHILD_EXE;
  // "/build/child" becomes "./child", which is found only with the child's own folder as working
  // folder.
  p.childFromDir = "./" + p.child.substr(p.child.rfind('/') + 1);
  p.missingProgram = "/nonexistent/program";
  p.nullDevice = "/dev/null";
  p.startMs = 300;
  p.fileNotFound = ENOENT;
  p.folderNotFound = ENOENT;
  p.streamIsFolder = EISDIR;
  p.inputTwice = EINVAL;
  p.inputTooLarge = E2BIG;
  p.noWorkingDir = ENOENT;
  p.errorLineEnd = "\n";
  p.inputFrom = [](const std::string& path) {
    // The shared_ptr<void> keeps the deleter of StreamTo, so the stream is restored when the last
    // copy goes.
    return Scope(std::make_shared<StreamTo>(STDIN_FILENO, path, O_RDONLY));
  };
  p.outputTo = [](const std::string& path) {
    return Scope(std::make_shared<StreamTo>(STDOUT_FILENO, path, O_WRONLY | O_CREAT | O_TRUNC));
  };
  p.makeReadOnly = [](const std::string& path) {
    struct stat st;
    // A folder keeps its execute bits, so it can still be entered and its files opened; only
    // changes to its entries are refused.
    if (stat(path.c_str(), &st) == 0) chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444);
  };
  // A child that ended is there until it is waited for.
  p.running = [](const std::string& pid) {
    // Signal 0 delivers nothing and only tests whether the pid exists. A zombie passes, unlike in
    // Running above.
    return kill(static_cast<pid_t>(std::atoi(pid.c_str())), 0) == 0;
  };
  p.inZone = [](const std::string& zone) { return Scope(std::make_shared<ZoneIs>(zone.c_str())); };
  return p;
}

INSTANTIATE_TEST_SUITE_P(Posix, PlatformContract, ::testing::Values(PosixLayer()));

}  // namespace
}  // namespace tessark

#endif  // _WIN32
