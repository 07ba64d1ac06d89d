// The platform layer on POSIX systems, behaving as the Windows calls that
// Tessark is written against: CreateProcessA with the C runtime's argument
// splitting, GetPrivateProfileStringA (ini_reader), PathAppendA and _getch.
// One file: it is the whole of one implementation of the Platform interface (PosixPlatform).
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../base/command_line.h"
#include "../base/multibyte.h"
#include "ini_reader.h"
#include "local_time.h"
#include "platform.h"

namespace tessark {

namespace {

// `text` from the character set `from` into `to` through `*cd` (opened on
// first use); false when it holds bytes `from` cannot convert or `to`
// cannot hold. Every character set a locale can name holds ASCII as it is.
bool Convert(iconv_t* cd, const char* to, const char* from, std::string_view text,
             std::string* out) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    out->assign(text);
    return true;
  }
  if (*cd == reinterpret_cast<iconv_t>(-1)) {
    *cd = iconv_open(to, from);
    if (*cd == reinterpret_cast<iconv_t>(-1)) return false;
  }
  iconv(*cd, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  std::string in(text);
  char* source = &in[0];
  size_t left = in.size();
  out->clear();
  char buffer[4096];
  for (;;) {
    char* target = buffer;
    size_t room = sizeof buffer;
    size_t done = iconv(*cd, &source, &left, &target, &room);
    out->append(buffer, static_cast<size_t>(target - buffer));
    if (done != static_cast<size_t>(-1)) break;
    if (errno != E2BIG) return false;  // EILSEQ, or EINVAL: a sequence cut off at the end
  }
  // The shift back to the initial state, for stateful character sets.
  char* target = buffer;
  size_t room = sizeof buffer;
  if (iconv(*cd, nullptr, nullptr, &target, &room) == static_cast<size_t>(-1)) return false;
  out->append(buffer, static_cast<size_t>(target - buffer));
  return true;
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// A descriptor that becomes readable when `pid` ends; -1 where the kernel
// has none.
int ProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  return -1;
#endif
}

// Waits for `pid` to end, at most `timeoutMs`. True when it ended, with its
// wait status in `status`. A process descriptor makes the wait exact; where
// the kernel has none, a short poll stands in.
bool WaitForChild(pid_t pid, uint32_t timeoutMs, int* status) {
  int fd = ProcessDescriptor(pid);
  if (fd >= 0) {
    struct pollfd p = {fd, POLLIN, 0};
    int ready;
    do {
      ready = poll(&p, 1, static_cast<int>(timeoutMs));
    } while (ready < 0 && errno == EINTR);
    close(fd);
    if (ready <= 0) return false;
    return waitpid(pid, status, 0) == pid;
  }
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (long pause_us = 50;; pause_us = pause_us < 5000 ? pause_us * 2 : 5000) {
    pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) return false;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed_ms >= static_cast<long>(timeoutMs)) return false;
    usleep(static_cast<useconds_t>(pause_us));
  }
}

int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A wait status as the exit code a child reports: a signal counts as failure.
uint32_t ExitCodeOf(int status) {
  if (WIFEXITED(status)) return static_cast<uint32_t>(WEXITSTATUS(status));
  return 128 + static_cast<uint32_t>(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Terminates `pid` and reaps it.
void KillAndReap(pid_t pid) {
  kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Removes the tree below `path`; directories are made writable first so that
// their entries can go, as the Windows delete of read-only files does.
void RemoveBelow(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    chmod(path.c_str(), 0700);
    dir = opendir(path.c_str());
    if (dir == nullptr) return;
  }
  std::vector<std::string> names;
  while (struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.push_back(entry->d_name);
    }
  }
  closedir(dir);
  chmod(path.c_str(), 0700);
  for (const std::string& name : names) {
    std::string child = path + "/" + name;
    struct stat info;
    if (lstat(child.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      RemoveBelow(child);
      rmdir(child.c_str());
    } else {
      unlink(child.c_str());
    }
  }
}

// Writes `bytes` into the pipe `fd` as far as it takes them, never dying of
// SIGPIPE when the child has closed its end or ended: the signal is held
// back for this thread alone (an ignored one would stay ignored in every
// child started later) and taken away again if this write raised it.
void FeedPipe(int fd, std::string_view bytes) {
  sigset_t pipeSignal, saved, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &saved);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  bool broken = false;
  while (!bytes.empty()) {
    const ssize_t wrote = write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      broken = errno == EPIPE;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
  if (broken && !wasPending) {
    const struct timespec none = {0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// The descriptors that become a child's standard input and output; an
// empty path opens nothing.
class StreamFiles {
 public:
  StreamFiles() = default;
  StreamFiles(const StreamFiles&) = delete;
  StreamFiles& operator=(const StreamFiles&) = delete;
  ~StreamFiles() {
    Close();
    if (feed_ >= 0) close(feed_);
  }

  bool Open(const ChildStreams& streams, int* error) {
    if (streams.inputBytes && !OpenFeed(streams, error)) return false;
    if (!Redirect(streams.inputPath, O_RDONLY, &input_, error) ||
        !Redirect(streams.outputPath, O_WRONLY | O_CREAT | O_TRUNC, &output_, error)) {
      return false;
    }
    if (input_ >= 0) Add(input_, STDIN_FILENO);
    if (output_ >= 0) Add(output_, STDOUT_FILENO);
    return true;
  }

  /// Standard error goes where standard output goes.
  void ErrorToOutput() { Add(output_, STDERR_FILENO); }

  /// Makes the child's descriptor `target` a copy of `fd` too.
  void Add(int fd, int target) { placed_.push_back({fd, target}); }

  /// Each descriptor of ours and the one of the child's it becomes.
  const std::vector<std::pair<int, int>>& Placed() const { return placed_; }

  void Close() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    input_ = output_ = -1;
  }

  /// Once the child has started: writes its input bytes and closes the pipe.
  void Feed() {
    if (feed_ < 0) return;
    FeedPipe(feed_, bytes_);
    close(feed_);
    feed_ = -1;
  }

 private:
  // A pipe that holds all of the bytes, so that writing them never waits
  // for the child; its write end does not block either way.
  bool OpenFeed(const ChildStreams& streams, int* error) {
    bytes_ = *streams.inputBytes;
    if (!streams.inputPath.empty() || bytes_.size() > kMaxChildInputBytes) {
      *error = streams.inputPath.empty() ? E2BIG : EINVAL;
      return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *error = errno;
      return false;
    }
    input_ = ends[0];
    feed_ = ends[1];
    if (fcntl(feed_, F_SETFL, O_NONBLOCK) != 0) {
      *error = errno;
      return false;
    }
#ifdef F_SETPIPE_SZ
    const int room = fcntl(feed_, F_GETPIPE_SZ);
    const bool roomy = room >= 0 && (bytes_.size() <= static_cast<size_t>(room) ||
                                     fcntl(feed_, F_SETPIPE_SZ, static_cast<int>(bytes_.size())) >=
                                         static_cast<int>(bytes_.size()));
#else
    const bool roomy = bytes_.size() <= PIPE_BUF;
#endif
    if (!roomy) *error = E2BIG;
    return roomy;
  }

  static bool Redirect(const std::string& path, int flags, int* fd, int* error) {
    if (path.empty()) return true;
    do {
      *fd = open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (*fd < 0 && errno == EINTR);
    if (*fd < 0) {
      *error = errno;
      return false;
    }
    return true;
  }

  int input_ = -1;
  int output_ = -1;
  int feed_ = -1;      ///< the write end of the input pipe, ours alone
  std::string bytes_;  ///< what it is fed
  std::vector<std::pair<int, int>> placed_;
};

// Writes through a buffer of its own, unless `direct`; the first failed
// write is kept.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, bool direct) : fd_(fd), direct_(direct) {}
  ~PosixOutputFile() override { Close(); }

  bool Write(std::string_view data) override {
    written_ += data.size();
    if (direct_ || data.size() >= sizeof buffer_) {
      return Flush() && WriteOut(data.data(), data.size());
    }
    if (used_ + data.size() > sizeof buffer_ && !Flush()) return false;
    std::memcpy(buffer_ + used_, data.data(), data.size());
    used_ += data.size();
    return ok_;
  }

  bool AppendFile(const std::string& path, uint64_t offset, uint64_t size) override {
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = lseek(in, static_cast<off_t>(offset), SEEK_SET) >= 0 && Flush();
    while (ok && size > 0) {
      ssize_t got =
          ReadFull(in, buffer_, static_cast<size_t>(std::min<uint64_t>(size, sizeof buffer_)));
      ok = got > 0 && WriteOut(buffer_, static_cast<size_t>(got));
      if (ok) {
        size -= static_cast<uint64_t>(got);
        written_ += static_cast<uint64_t>(got);
      }
    }
    close(in);
    return ok;
  }

  uint64_t BytesWritten() const override { return written_; }

  bool Close() override {
    if (fd_ < 0) return ok_;
    Flush();
    if (close(fd_) != 0) ok_ = false;
    fd_ = -1;
    return ok_;
  }

 private:
  bool Flush() {
    size_t used = used_;
    used_ = 0;
    return used == 0 || WriteOut(buffer_, used);
  }

  bool WriteOut(const char* data, size_t size) {
    while (ok_ && size > 0) {
      ssize_t wrote = write(fd_, data, size);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) ok_ = false;
      if (wrote > 0) {
        data += wrote;
        size -= static_cast<size_t>(wrote);
      }
    }
    return ok_;
  }

  int fd_;
  bool direct_;
  bool ok_ = true;
  uint64_t written_ = 0;
  size_t used_ = 0;
  char buffer_[1 << 16];
};

// One of a relayed child's streams: the pipe's read end and the part of a
// line not relayed yet.
class RelayPipe {
 public:
  RelayPipe(bool error, ChildRelay& relay) : error_(error), relay_(relay) {}
  RelayPipe(const RelayPipe&) = delete;
  RelayPipe& operator=(const RelayPipe&) = delete;
  ~RelayPipe() {
    CloseWriteEnd();
    Finish();
  }

  bool Open(int* error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      *error = errno;
      return false;
    }
    read_ = ends[0];
    write_ = ends[1];
    return true;
  }
  int WriteEnd() const { return write_; }
  int ReadEnd() const { return read_; }
  bool IsOpen() const { return read_ >= 0; }
  // Only the child may hold the write end, or the end of its stream never comes.
  void CloseWriteEnd() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

  // Reads what the pipe holds and relays every complete line; at the end
  // of the stream relays the rest and closes the pipe.
  void Pump() {
    char buffer[4096];
    ssize_t got;
    do {
      got = read(read_, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      Finish();
      return;
    }
    pending_.append(buffer, static_cast<size_t>(got));
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      relay_.Line(std::string_view(pending_).substr(start, end + 1 - start), error_);
    }
    pending_.erase(0, start);
  }

  // Relays what is left and closes the pipe.
  void Finish() {
    if (!pending_.empty()) relay_.Line(pending_, error_);
    pending_.clear();
    if (read_ >= 0) close(read_);
    read_ = -1;
  }

 private:
  bool error_;
  ChildRelay& relay_;
  int read_ = -1;
  int write_ = -1;
  std::string pending_;
};

// In the child: `fd` becomes `target`, without close-on-exec.
bool PlaceStream(int fd, int target) {
  if (fd < 0) return true;
  if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;
  return dup2(fd, target) == target;
}

// The command line split as the C runtime splits it, as execvp takes it;
// false when it names no program. With another working directory, a
// relative program path (one with a slash) is made full from ours first,
// as CreateProcessA finds it from the parent's directory.
bool SplitForExec(const std::string& commandLine, const std::string& directory,
                  std::vector<std::string>* args, std::vector<char*>* argv) {
  *args = SplitCommandLine(commandLine);
  if (args->empty()) return false;
  std::string& program = args->front();
  if (!directory.empty() && program[0] != '/' && program.find('/') != std::string::npos) {
    char* cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) program = std::string(cwd) + "/" + program;
    std::free(cwd);
  }
  for (std::string& arg : *args) argv->push_back(&arg[0]);
  argv->push_back(nullptr);
  return true;
}

// Starts `argv` with `files` as its streams, in `directory` unless it is
// empty, and returns 0, or the error that kept it from starting. The child
// is killed when Tessark dies (on Linux), so that no client of a killed
// run outlives it and races the run that resumes it; posix_spawn cannot
// ask for that, so the child is made here with vfork, and a pipe that
// closes on exec carries a failed chdir's or exec's error back.
int StartChild(char* const* argv, const StreamFiles& files, const std::string& directory,
               pid_t* pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const char* const where = directory.empty() ? nullptr : directory.c_str();
  const pid_t parent = getpid();
  const pid_t child = vfork();
  if (child == 0) {
    // Only system calls here: the child shares our memory until it execs.
    bool ready = true;
#ifdef __linux__
    ready = prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
    // Tessark died before the signal was asked for.
    if (ready && getppid() != parent) _exit(127);
#endif
    for (const auto& [fd, target] : files.Placed()) ready = ready && PlaceStream(fd, target);
    // Never run the program anywhere but where it was asked to run.
    if (ready && where != nullptr) ready = chdir(where) == 0;
    if (ready) execvp(argv[0], argv);
    int error = errno;
    while (write(report[1], &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  const int forkError = errno;
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return forkError;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return error;
  }
  *pid = child;
  return 0;
}

// An interrupt: hardly anything may run in a signal handler, so it only
// notes it and writes a byte into a pipe that a thread of its own waits on.
int interruptPipe[2] = {-1, -1};
std::atomic<bool> interrupted{false};

void OnInterruptSignal(int) {
  interrupted = true;
  const int saved = errno;
  const char byte = 0;
  // A full pipe holds an interrupt already.
  const ssize_t wrote = write(interruptPipe[1], &byte, 1);
  static_cast<void>(wrote);
  errno = saved;
}

constexpr int kInterruptSignals[] = {SIGINT, SIGHUP};
constexpr size_t kInterruptSignalCount = sizeof kInterruptSignals / sizeof kInterruptSignals[0];

// A terminal's Ctrl-C (or hang-up) reaches the children too: one that it
// ended failed only because the run is being interrupted.
bool EndedByInterrupt(int status) {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGHUP);
}

class PosixPlatform final : public Platform {
 public:
  ~PosixPlatform() override {
    if (toUtf8_ != reinterpret_cast<iconv_t>(-1)) iconv_close(toUtf8_);
    if (fromUtf8_ != reinterpret_cast<iconv_t>(-1)) iconv_close(fromUtf8_);
  }

  void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }

  ChildOutcome RunChild(const std::string& commandLine, const ChildStreams& streams,
                        uint32_t timeoutMs) override {
    ChildOutcome outcome;
    std::vector<std::string> args;
    std::vector<char*> argv;
    if (!SplitForExec(commandLine, streams.directory, &args, &argv)) {
      outcome.startError = ENOENT;
      return outcome;
    }

    // The files are opened here rather than in the child, so that a file
    // that cannot be opened is told apart from a program that cannot start.
    StreamFiles files;
    if (!files.Open(streams, &outcome.startError)) return outcome;
    // The child writes into the same console; what we printed comes first.
    std::fflush(stdout);
    pid_t pid;
    int error = StartChild(argv.data(), files, streams.directory, &pid);
    files.Close();
    if (error == 0) files.Feed();
    if (error != 0) {
      outcome.startError = error;
      return outcome;
    }
    outcome.started = true;
    int status = 0;
    if (!WaitForChild(pid, timeoutMs, &status)) {
      // Never leave an instance running beside its retry.
      KillAndReap(pid);
      outcome.exitCode = kStillActive;
      return outcome;
    }
    AwaitInterrupt(EndedByInterrupt(status));
    outcome.ended = true;
    outcome.exitCode = ExitCodeOf(status);
    return outcome;
  }

  ChildOutcome StartCapturedChild(const std::string& commandLine, const std::string& directory,
                                  const std::string& outputPath, uint32_t timeoutMs,
                                  ChildId* id) override {
    ChildOutcome outcome;
    std::vector<std::string> args;
    std::vector<char*> argv;
    if (!SplitForExec(commandLine, directory, &args, &argv)) {
      outcome.startError = ENOENT;
      return outcome;
    }

    ChildStreams streams;
    streams.inputPath = "/dev/null";
    streams.outputPath = outputPath;
    StreamFiles files;
    if (!files.Open(streams, &outcome.startError)) return outcome;
    files.ErrorToOutput();
    pid_t pid;
    int error = StartChild(argv.data(), files, directory, &pid);
    files.Close();
    if (error != 0) {
      outcome.startError = error;
      return outcome;
    }
    outcome.started = true;
    Started child = {pid, ProcessDescriptor(pid), MonotonicMs() + timeoutMs};
    std::lock_guard<std::mutex> hold(startedLock_);
    *id = ++lastId_;
    started_[*id] = child;
    return outcome;
  }

  bool WaitForChildren(const std::vector<ChildId>& children, uint32_t waitMs, size_t* which,
                       ChildOutcome* outcome) override {
    std::vector<Started> waited;
    std::vector<size_t> index;
    {
      std::lock_guard<std::mutex> hold(startedLock_);
      for (size_t i = 0; i < children.size(); ++i) {
        auto it = started_.find(children[i]);
        if (it == started_.end()) continue;
        waited.push_back(it->second);
        index.push_back(i);
      }
    }
    if (waited.empty()) return false;
    const int64_t until = MonotonicMs() + waitMs;
    bool exact = true;
    std::vector<struct pollfd> fds;
    for (const Started& child : waited) {
      fds.push_back({child.pidfd, POLLIN, 0});
      exact = exact && child.pidfd >= 0;
    }
    for (long pauseUs = 50;; pauseUs = pauseUs < 5000 ? pauseUs * 2 : 5000) {
      // waitpid by each child's own id: the children of RunChild stay unreaped.
      for (size_t i = 0; i < waited.size(); ++i) {
        int status = 0;
        pid_t done;
        do {
          done = waitpid(waited[i].pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == waited[i].pid || done < 0) {
          if (done == waited[i].pid) AwaitInterrupt(EndedByInterrupt(status));
          outcome->started = true;
          outcome->ended = done == waited[i].pid;
          outcome->exitCode = outcome->ended ? ExitCodeOf(status) : kStillActive;
          return Reported(children[index[i]], index[i], which);
        }
      }
      const int64_t now = MonotonicMs();
      size_t first = 0;
      for (size_t i = 1; i < waited.size(); ++i) {
        if (waited[i].deadlineMs < waited[first].deadlineMs) first = i;
      }
      if (now >= waited[first].deadlineMs) {
        KillAndReap(waited[first].pid);
        outcome->started = true;
        outcome->ended = false;
        outcome->exitCode = kStillActive;
        return Reported(children[index[first]], index[first], which);
      }
      if (now >= until) return false;
      const int64_t limit = std::min(until, waited[first].deadlineMs) - now;
      if (exact) {
        int ready;
        do {
          ready = poll(fds.data(), fds.size(), static_cast<int>(std::min<int64_t>(limit, INT_MAX)));
        } while (ready < 0 && errno == EINTR);
      } else {
        usleep(static_cast<useconds_t>(std::min<int64_t>(pauseUs, limit * 1000)));
      }
    }
  }

  ChildOutcome RunChildRelayed(const std::string& commandLine, const ChildStreams& streams,
                               uint32_t timeoutMs, ChildRelay& relay) override {
    ChildOutcome outcome;
    std::vector<std::string> args;
    std::vector<char*> argv;
    if (!SplitForExec(commandLine, streams.directory, &args, &argv)) {
      outcome.startError = ENOENT;
      return outcome;
    }

    StreamFiles files;
    RelayPipe output(false, relay), error(true, relay);
    const bool pipeOutput = streams.outputPath.empty();
    if (!files.Open(streams, &outcome.startError) ||
        (pipeOutput && !output.Open(&outcome.startError)) || !error.Open(&outcome.startError)) {
      return outcome;
    }
    if (pipeOutput) files.Add(output.WriteEnd(), STDOUT_FILENO);
    files.Add(error.WriteEnd(), STDERR_FILENO);
    std::fflush(stdout);
    pid_t pid;
    int spawnError = StartChild(argv.data(), files, streams.directory, &pid);
    files.Close();
    if (spawnError == 0) files.Feed();
    output.CloseWriteEnd();
    error.CloseWriteEnd();
    if (spawnError != 0) {
      outcome.startError = spawnError;
      return outcome;
    }
    outcome.started = true;

    const int64_t deadline = MonotonicMs() + timeoutMs;
    int64_t lastTick = MonotonicMs();
    int status = 0;
    bool exited = false;
    RelayPipe* pipes[] = {&output, &error};
    while (output.IsOpen() || error.IsOpen()) {
      const int64_t now = MonotonicMs();
      if (now >= deadline) break;
      if (now - lastTick >= kRelayTickMs) {
        relay.Tick();
        lastTick = now;
      }
      struct pollfd polled[2];
      RelayPipe* polledPipes[2];
      nfds_t count = 0;
      for (RelayPipe* pipe : pipes) {
        if (!pipe->IsOpen()) continue;
        polled[count] = {pipe->ReadEnd(), POLLIN, 0};
        polledPipes[count++] = pipe;
      }
      const int64_t wait = std::min<int64_t>(kRelayTickMs, deadline - now);
      if (poll(polled, count, static_cast<int>(wait)) < 0 && errno != EINTR) break;
      for (nfds_t i = 0; i < count; ++i) {
        if (polled[i].revents != 0) polledPipes[i]->Pump();
      }
      // A grandchild may keep the pipes open after the child is gone: what
      // the pipes hold then is relayed, and the wait ends.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exited = true;
        for (RelayPipe* pipe : pipes) {
          struct pollfd ready = {pipe->ReadEnd(), POLLIN, 0};
          while (pipe->IsOpen() && poll(&ready, 1, 0) > 0) pipe->Pump();
          pipe->Finish();
        }
      }
    }
    while (!exited) {
      const int64_t left = deadline - MonotonicMs();
      if (left <= 0) break;
      exited =
          WaitForChild(pid, static_cast<uint32_t>(std::min<int64_t>(kRelayTickMs, left)), &status);
      if (!exited) relay.Tick();
    }
    if (!exited) {
      KillAndReap(pid);
      outcome.exitCode = kStillActive;
      return outcome;
    }
    AwaitInterrupt(EndedByInterrupt(status));
    outcome.ended = true;
    outcome.exitCode = ExitCodeOf(status);
    return outcome;
  }

  void WriteError(std::string_view text) override {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  bool ErrorIsTerminal() override { return isatty(STDERR_FILENO) == 1; }

  int TerminalColumns() override {
    struct winsize size;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
  }

  int64_t MonotonicMs() override { return tessark::MonotonicMs(); }

  int ReadKey() override {
    std::fflush(stdout);
    unsigned char byte;
    if (!isatty(STDIN_FILENO)) {
      ssize_t n;
      do {
        n = read(STDIN_FILENO, &byte, 1);
      } while (n < 0 && errno == EINTR);
      return n == 1 ? byte : -1;
    }
    tcgetattr(STDIN_FILENO, &lineMode_);
    struct termios raw = lineMode_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    keyMode_ = true;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    ssize_t n;
    do {
      n = read(STDIN_FILENO, &byte, 1);
    } while (n < 0 && errno == EINTR);
    tcsetattr(STDIN_FILENO, TCSANOW, &lineMode_);
    keyMode_ = false;
    return n == 1 ? byte : -1;
  }

  void OnInterrupt(InterruptText text) override {
    std::lock_guard<std::mutex> hold(interruptLock_);
    const bool armed = static_cast<bool>(text);
    interruptText_ = std::move(text);
    armed_ = armed;
    if (armed && !watching_) {
      if (pipe2(interruptPipe, O_CLOEXEC) != 0) return;
      fcntl(interruptPipe[1], F_SETFL, O_NONBLOCK);
      std::thread([this] { WatchInterrupts(); }).detach();
      watching_ = true;
    }
    for (size_t i = 0; i < kInterruptSignalCount; ++i) {
      if (armed && !caught_[i]) {
        sigaction(kInterruptSignals[i], nullptr, &before_[i]);
        if (before_[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        caught_[i] = sigaction(kInterruptSignals[i], &action, nullptr) == 0;
      } else if (!armed && caught_[i]) {
        sigaction(kInterruptSignals[i], &before_[i], nullptr);
        caught_[i] = false;
      }
    }
  }

  void Sleep(uint32_t milliseconds) override {
    struct timespec pause = {static_cast<time_t>(milliseconds / 1000),
                             static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
  }

  int64_t CurrentTime() override { return static_cast<int64_t>(std::time(nullptr)); }

  std::string LocalTimeText() override {
    tzset();
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char buffer[100];
    size_t n = strftime(buffer, sizeof buffer, "%c", &local);
    return std::string(buffer, n);
  }

  bool LocalTimeToUtc(int year, int month, int day, int hour, int minute,
                      int64_t* utcSeconds) override {
    if (!IsCalendarTime(year, month, day, hour, minute)) return false;
    tzset();
    auto wallAt = [](int64_t utc, int64_t* wall) {
      time_t instant = static_cast<time_t>(utc);
      struct tm local;
      if (localtime_r(&instant, &local) == nullptr) return false;
      *wall = CivilSeconds(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
      return true;
    };
    return ResolveLocalTime(CivilSeconds(year, month, day, hour, minute), nullptr, wallAt,
                            utcSeconds);
  }

  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue,
                                const std::string& iniPath) override {
    std::string text;
    if (ReadWholeFile(iniPath, &text) != ReadStatus::kOk) return ProfileDefault(defaultValue);
    return ProfileString(text, section, key, defaultValue);
  }

  std::vector<std::string> ReadProfileKeys(const std::string& section,
                                           const std::string& iniPath) override {
    std::string text;
    if (ReadWholeFile(iniPath, &text) != ReadStatus::kOk) return {};
    return ProfileKeys(text, section);
  }

  std::string JoinPath(const std::string& path, const std::string& name) override {
    if (path.empty()) return name;
    std::string joined = path;
    if (joined.back() != '/') joined += '/';
    size_t skip = 0;
    while (skip < name.size() && name[skip] == '/') ++skip;
    joined.append(name, skip, std::string::npos);
    return joined;
  }

  bool FullPath(const std::string& path, std::string* full) override {
    if (!path.empty() && path[0] == '/') {
      *full = path;
      return true;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    *full = resolved;
    std::free(resolved);
    return true;
  }

  bool PathExists(const std::string& path) override { return access(path.c_str(), F_OK) == 0; }
  bool ChangeDirectory(const std::string& path) override { return chdir(path.c_str()) == 0; }
  bool MakeDirectory(const std::string& path) override { return mkdir(path.c_str(), 0777) == 0; }
  bool RemoveFile(const std::string& path) override { return unlink(path.c_str()) == 0; }

  bool WriteWholeFile(const std::string& path, std::string_view content) override {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
      ssize_t wrote = write(fd, content.data() + done, content.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    return close(fd) == 0 && done == content.size();
  }

  bool AppendDurably(const std::string& path, std::string_view text) override {
    int fd;
    bool created = true;
    do {
      fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
      ssize_t wrote = write(fd, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    bool ok = done == text.size() && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // A new file's name is on disk only once its directory is.
    if (ok && created) {
      const size_t slash = path.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "."
                              : slash == 0               ? "/"
                                                         : path.substr(0, slash);
      int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ok = dirFd >= 0 && fsync(dirFd) == 0;
      if (dirFd >= 0) close(dirFd);
    }
    return ok;
  }

  bool FileSize(const std::string& path, uint64_t* size) override {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    return rename(from.c_str(), to.c_str()) == 0;
  }

  bool SameContents(const std::string& a, const std::string& b) override {
    int first = open(a.c_str(), O_RDONLY | O_CLOEXEC);
    if (first < 0) return false;
    int second = open(b.c_str(), O_RDONLY | O_CLOEXEC);
    if (second < 0) {
      close(first);
      return false;
    }
    struct stat infoA, infoB;
    bool same =
        fstat(first, &infoA) == 0 && fstat(second, &infoB) == 0 && infoA.st_size == infoB.st_size;
    static char bufferA[1 << 16], bufferB[1 << 16];
    while (same) {
      ssize_t got = ReadFull(first, bufferA, sizeof bufferA);
      same = got >= 0 && ReadFull(second, bufferB, static_cast<size_t>(got)) == got &&
             std::memcmp(bufferA, bufferB, static_cast<size_t>(got)) == 0;
      if (got <= 0) break;
    }
    close(first);
    close(second);
    return same;
  }

  bool SetModificationTime(const std::string& path, int64_t seconds) override {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
  }

  bool RemoveTree(const std::string& path) override {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
      unlink(path.c_str());
      return true;
    }
    RemoveBelow(path);
    rmdir(path.c_str());
    return true;
  }

  ReadStatus ReadWholeFile(const std::string& path, std::string* content) override {
    content->clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ReadStatus::kOpenFailed;
    struct stat info;
    // 2 GiB and more is a failed read rather than an allocation that cannot
    // succeed, as on Windows.
    if (fstat(fd, &info) != 0 || info.st_size >= 0x80000000LL) {
      close(fd);
      return ReadStatus::kReadFailed;
    }
    if (S_ISDIR(info.st_mode)) {  // CreateFileA cannot open a directory either
      close(fd);
      return ReadStatus::kOpenFailed;
    }
    std::string data(static_cast<size_t>(info.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = read(fd, &data[got], data.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        return ReadStatus::kReadFailed;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    close(fd);
    data.resize(got);
    *content = std::move(data);
    return ReadStatus::kOk;
  }

  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd, false);
  }

  std::unique_ptr<OutputFile> AppendOutputFile(const std::string& path) override {
    int fd;
    do {
      fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixOutputFile>(fd, true);
  }

  bool ReadFileHead(const std::string& path, size_t count, std::string* head,
                    uint64_t* size) override {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
      *size = static_cast<uint64_t>(info.st_size);
      head->assign(static_cast<size_t>(std::min<uint64_t>(count, *size)), '\0');
      ssize_t got = ReadFull(fd, &(*head)[0], head->size());
      ok = got >= 0;
      if (ok) head->resize(static_cast<size_t>(got));
    }
    close(fd);
    return ok;
  }

  bool ToUtf8(std::string_view text, std::string* utf8) override {
    return Convert(&toUtf8_, "UTF-8", LocaleCharset().c_str(), text, utf8);
  }

  bool FromUtf8(std::string_view utf8, std::string* text) override {
    return Convert(&fromUtf8_, LocaleCharset().c_str(), "UTF-8", utf8, text);
  }

  void PutEnvironment(const std::string& nameValue) override {
    size_t equals = nameValue.find('=');
    if (equals == std::string::npos) return;
    setenv(nameValue.substr(0, equals).c_str(), nameValue.c_str() + equals + 1, 1);
  }

  void RemoveEnvironment(const std::string& name) override { unsetenv(name.c_str()); }

  LockStatus LockFileExclusive(const std::string& path, std::string* holder) override {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return LockStatus::kFailed;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockByteOffset;
    lock.l_len = 1;
    if (fcntl(fd, F_SETLK, &lock) != 0) {
      const bool held = errno == EACCES || errno == EAGAIN;
      if (held) ReadHolder(fd, holder);
      close(fd);
      return held ? LockStatus::kHeld : LockStatus::kFailed;
    }
    const std::string id = std::to_string(getpid());
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, id.data(), id.size(), 0) != static_cast<ssize_t>(id.size())) {
      close(fd);
      return LockStatus::kFailed;
    }
    locks_.push_back(fd);
    return LockStatus::kLocked;
  }

  LeadByteTest LeadByte() override { return NoLeadBytes; }

  bool LocaleCarries(std::string_view text) override {
    const locale_t previous = uselocale(ClientLocale());
    std::mbstate_t state{};
    bool carried = true;
    for (size_t i = 0; i < text.size();) {
      wchar_t c;
      const size_t n = std::mbrtowc(&c, text.data() + i, text.size() - i, &state);
      // (size_t)-1: no character of the set; (size_t)-2: cut off at the end.
      if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
        carried = false;
        break;
      }
      i += n == 0 ? 1 : n;  // 0: a NUL byte
    }
    uselocale(previous);
    return carried;
  }

  std::string LocaleCharset() override { return nl_langinfo_l(CODESET, ClientLocale()); }

 private:
  // A child of StartCapturedChild that WaitForChildren has not reported yet.
  struct Started {
    pid_t pid;
    int pidfd;           ///< -1 where the kernel has no process descriptors
    int64_t deadlineMs;  ///< when it is terminated, on the monotonic clock
  };

  // Forgets the reported child `id`, the `index`-th of the wait.
  bool Reported(ChildId id, size_t index, size_t* which) {
    std::lock_guard<std::mutex> hold(startedLock_);
    auto it = started_.find(id);
    if (it->second.pidfd >= 0) close(it->second.pidfd);
    started_.erase(it);
    *which = index;
    return true;
  }

  std::mutex startedLock_;
  std::map<ChildId, Started> started_;
  ChildId lastId_ = 0;

  // The text of a lock file another process holds. It writes its id just
  // after it takes the lock, so an empty file is read again a few times.
  static void ReadHolder(int fd, std::string* holder) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      char buffer[64];
      const ssize_t got = pread(fd, buffer, sizeof buffer, 0);
      holder->assign(buffer, got > 0 ? static_cast<size_t>(got) : 0);
      if (!holder->empty()) return;
      usleep(20000);
    }
  }

  std::vector<int> locks_;  ///< the files locked by LockFileExclusive, open for good

  // While an interrupt is under way, a thread that has seen a child end
  // waits for it to end the process: the child's end is no failure to act
  // on. A child that an interrupt of its own ended counts as one once the
  // process has not ended within a few seconds.
  void AwaitInterrupt(bool childInterrupted) {
    if (!armed_ || !(interrupted || childInterrupted)) return;
    for (int i = 0; i < 100; ++i) usleep(50000);
  }

  // The thread that ends the process on an interrupt, once OnInterrupt has
  // armed it; the rest of the run goes on meanwhile and dies with it. It
  // takes no signal itself, so that the handler notes one on a thread that
  // may be about to see a child end.
  void WatchInterrupts() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : kInterruptSignals) sigaddset(&signals, signal);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    for (;;) {
      char byte;
      const ssize_t got = read(interruptPipe[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      InterruptText text;
      {
        std::lock_guard<std::mutex> hold(interruptLock_);
        text = interruptText_;
      }
      if (!text) continue;  // it came as the handler was taken back
      const std::string line = text();
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fflush(stdout);
      if (keyMode_) tcsetattr(STDIN_FILENO, TCSANOW, &lineMode_);
      std::_Exit(1);
    }
  }

  std::mutex interruptLock_;  ///< guards the text and the signals' dispositions
  InterruptText interruptText_;
  bool watching_ = false;           ///< the thread of WatchInterrupts runs
  std::atomic<bool> armed_{false};  ///< a text is given
  bool caught_[kInterruptSignalCount] = {};
  struct sigaction before_[kInterruptSignalCount];  ///< the dispositions found
  std::atomic<bool> keyMode_{false};                ///< ReadKey has the terminal out of line mode
  struct termios lineMode_;                         ///< the terminal's mode before

  // The clients call setlocale(LC_ALL, ""): every category from the
  // environment, or none. Tessark itself stays in the C locale, so that no
  // text of its own changes with the environment.
  locale_t ClientLocale() {
    if (clientLocale_ == static_cast<locale_t>(0)) {
      clientLocale_ = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
      if (clientLocale_ == static_cast<locale_t>(0)) {
        clientLocale_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
      }
    }
    return clientLocale_;
  }

  locale_t clientLocale_ = static_cast<locale_t>(0);
  iconv_t toUtf8_ = reinterpret_cast<iconv_t>(-1);    ///< from the client locale's character set
  iconv_t fromUtf8_ = reinterpret_cast<iconv_t>(-1);  ///< into it
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace tessark
