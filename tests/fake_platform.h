// A scripted double of the platform: commands, keys, pauses, files and the
// console live in memory, so the run's logic is tested without waiting.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/multibyte.h"
#include "platform/local_time.h"
#include "platform/platform.h"

namespace tessark {

// Inside a TEST body, `Run` names testing::Test::Run: write `tessark::Run`.
//
// What a thread of the code under test may use beside the test's own
// (started children, their waits, pauses, files and events) is guarded by
// one lock; read the fields once that thread is done.

class FakePlatform : public Platform {
 public:
  /// Decides the outcome of one started command; may change `files`.
  using Child = std::function<ChildOutcome(FakePlatform&, const std::string& commandLine)>;

  std::string output;               ///< everything written to standard output
  std::string errorOutput;          ///< everything written to standard error
  std::vector<std::string> events;  ///< "run <line>", "key", "sleep <ms>", "cd <dir>", ...
  std::vector<std::string> commands;
  std::deque<ChildOutcome> outcomes;  ///< scripted outcomes, used before `child`
  Child child;                        ///< used when `outcomes` is empty; default: exit 0
  std::deque<int> keys;               ///< key presses; -1 (no operator) when empty
  std::deque<std::string> times = {"START", "END"};
  int64_t now = 1767225600;                    ///< 2026-01-01T00:00:00Z
  std::map<std::string, std::string> profile;  ///< INI key (upper case) to value
  std::map<std::string, std::string> files;    ///< path to content
  std::set<std::string> dirs;
  std::set<std::string> unreadable;       ///< paths whose read fails after opening
  std::set<std::string> unopenable;       ///< paths AppendOutputFile cannot open
  std::map<std::string, uint64_t> sizes;  ///< FileSize of these files, whatever they hold
  /// Relative paths and their full forms (empty: cannot be made full); every
  /// other path is full already.
  std::map<std::string, std::string> fullPaths;
  std::set<std::string> notInLocale;  ///< texts the clients' locale cannot carry
  std::string localeCharset = "UTF-8";
  std::string cwd = "START_DIR";
  std::vector<std::string> environment;
  std::vector<std::string> removedEnvironment;     ///< names given to RemoveEnvironment
  std::map<std::string, std::string> lockHolders;  ///< files another process holds locked
  std::set<std::string> unlockable;                ///< files that cannot be opened to lock
  std::vector<std::string> locked;                 ///< the files LockFileExclusive locked
  LeadByteTest isLead = NoLeadBytes;
  int64_t utcOffsetSeconds = 0;  ///< local time minus UTC, for LocalTimeToUtc
  bool errorIsTerminal = false;  ///< standard error is a terminal
  int columns = 80;              ///< its width
  int64_t monotonicMs = 1000;    ///< the monotonic clock; pauses and children advance it
  /// What the running child writes and how long it runs; a Child sets them,
  /// and they are cleared when it ends.
  std::string childOutput, childError;
  int64_t childMs = 0;

  static ChildOutcome Exit(uint32_t code) {
    ChildOutcome o;
    o.started = true;
    o.ended = true;
    o.exitCode = code;
    return o;
  }
  static ChildOutcome NotStarted(int error) {
    ChildOutcome o;
    o.startError = error;
    return o;
  }
  static ChildOutcome TimedOut() {
    ChildOutcome o;
    o.started = true;
    o.exitCode = kStillActive;
    return o;
  }

  void Write(std::string_view text) override { output.append(text); }

  using Platform::RunChild;
  ChildOutcome RunChild(const std::string& commandLine, const ChildStreams& streams,
                        uint32_t timeoutMs) override {
    auto hold = Hold();
    ChildOutcome outcome = StartChild(commandLine, streams, timeoutMs);
    // The child writes into our streams.
    Write(childOutput);
    WriteError(childError);
    monotonicMs += childMs;
    EndChild();
    return outcome;
  }

  /// Relays the child's output line by line (standard output first), then
  /// lets its time pass in ticks.
  ChildOutcome RunChildRelayed(const std::string& commandLine, const ChildStreams& streams,
                               uint32_t timeoutMs, ChildRelay& relay) override {
    auto hold = Hold();
    relayed.push_back(commandLine);
    ChildOutcome outcome = StartChild(commandLine, streams, timeoutMs);
    for (bool error : {false, true}) {
      const std::string& text = error ? childError : childOutput;
      for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        relay.Line(std::string_view(text).substr(start, end - start), error);
        start = end;
      }
    }
    for (int64_t left = childMs; left > 0; left -= kRelayTickMs) {
      monotonicMs += std::min<int64_t>(left, kRelayTickMs);
      relay.Tick();
    }
    EndChild();
    return outcome;
  }

  void WriteError(std::string_view text) override { errorOutput.append(text); }
  bool ErrorIsTerminal() override { return errorIsTerminal; }
  int TerminalColumns() override { return columns; }
  int64_t MonotonicMs() override { return monotonicMs; }

  ChildOutcome StartChild(const std::string& commandLine, const ChildStreams& streams,
                          uint32_t timeoutMs) {
    events.push_back("run " + commandLine);
    commands.push_back(commandLine);
    lastTimeout = timeoutMs;
    // "." is our own directory, as an empty one is.
    commandDirs.push_back(
        streams.directory.empty() || streams.directory == "." ? cwd : streams.directory);
    commandStreams.push_back(streams);
    // As the real layers do: the output file is emptied before the child runs.
    if (!streams.outputPath.empty()) files[streams.outputPath].clear();
    if (!outcomes.empty()) {
      ChildOutcome o = outcomes.front();
      outcomes.pop_front();
      return o;
    }
    return child ? child(*this, commandLine) : Exit(0);
  }

  using Platform::StartCapturedChild;
  /// Runs `job` (or exits 0, printing nothing) at once, puts what it
  /// printed into `outputPath`, and keeps its outcome until WaitForChildren
  /// reports it.
  ChildOutcome StartCapturedChild(const std::string& commandLine, const std::string& directory,
                                  const std::string& outputPath, uint32_t timeoutMs,
                                  ChildId* id) override {
    auto hold = Hold();
    events.push_back("start " + commandLine);
    jobs.push_back(commandLine);
    jobDirs.push_back(directory.empty() ? cwd : directory);
    lastTimeout = timeoutMs;
    std::string printed;
    ChildOutcome o = job ? job(*this, commandLine, &printed) : Exit(0);
    if (!o.started) return o;
    files[outputPath] = printed;
    *id = ++lastJob;
    running[*id] = {commandLine, o};
    if (running.size() > mostRunning) mostRunning = running.size();
    return ChildOutcome{true, 0, false, 0};
  }

  /// Reports the first running one of `children`, or the last with
  /// `newestEndsFirst`.
  bool WaitForChildren(const std::vector<ChildId>& children, uint32_t, size_t* which,
                       ChildOutcome* outcome) override {
    auto hold = Hold();
    for (size_t n = 0; n < children.size(); ++n) {
      const size_t i = newestEndsFirst ? children.size() - 1 - n : n;
      auto it = running.find(children[i]);
      if (it == running.end()) continue;
      events.push_back("end " + it->second.first);
      *outcome = it->second.second;
      *which = i;
      running.erase(it);
      return true;
    }
    return false;
  }

  int ReadKey() override {
    auto hold = Hold();
    events.push_back("key");
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.pop_front();
    return k;
  }

  /// Kept for the test to call, as an interrupt would.
  void OnInterrupt(InterruptText text) override { interrupt = std::move(text); }
  InterruptText interrupt;  ///< empty: interrupts are the system's

  void Sleep(uint32_t ms) override {
    auto hold = Hold();
    events.push_back("sleep " + std::to_string(ms));
    monotonicMs += ms;
  }

  int64_t CurrentTime() override { return now; }

  std::string LocalTimeText() override {
    if (times.empty()) return "LATER";
    std::string t = times.front();
    times.pop_front();
    return t;
  }

  /// Local time is UTC plus `utcOffsetSeconds`, all year.
  bool LocalTimeToUtc(int year, int month, int day, int hour, int minute,
                      int64_t* utcSeconds) override {
    if (!IsCalendarTime(year, month, day, hour, minute)) return false;
    *utcSeconds = CivilSeconds(year, month, day, hour, minute) - utcOffsetSeconds;
    return true;
  }

  std::string ReadProfileString(const std::string&, const std::string& key,
                                const std::string& defaultValue, const std::string&) override {
    auto it = profile.find(key);
    return it == profile.end() ? defaultValue : it->second;
  }
  std::vector<std::string> ReadProfileKeys(const std::string&, const std::string&) override {
    std::vector<std::string> keys;
    for (const auto& entry : profile) keys.push_back(entry.first);
    return keys;
  }

  std::string JoinPath(const std::string& path, const std::string& name) override {
    if (path.empty()) return name;
    if (path.back() == kPathSeparator) return path + name;
    return path + kPathSeparator + name;
  }

  bool FullPath(const std::string& path, std::string* full) override {
    auto it = fullPaths.find(path);
    if (it == fullPaths.end()) {
      *full = path;
      return true;
    }
    *full = it->second;
    return !full->empty();
  }
  bool PathExists(const std::string& path) override {
    auto hold = Hold();
    return files.count(path) != 0 || dirs.count(path) != 0;
  }
  bool ChangeDirectory(const std::string& path) override {
    auto hold = Hold();
    events.push_back("cd " + path);
    if (dirs.count(path) == 0) return false;
    cwd = path;
    return true;
  }
  bool MakeDirectory(const std::string& path) override {
    auto hold = Hold();
    events.push_back("mkdir " + path);
    return dirs.insert(path).second;
  }
  bool RemoveFile(const std::string& path) override {
    auto hold = Hold();
    events.push_back("rm " + path);
    return files.erase(path) != 0;
  }
  bool RemoveTree(const std::string& path) override {
    auto hold = Hold();
    events.push_back("rmtree " + path);
    bool found = dirs.count(path) != 0;
    auto below = [&](const std::string& p) {
      return p == path || (p.size() > path.size() && p.compare(0, path.size(), path) == 0 &&
                           p[path.size()] == kPathSeparator);
    };
    for (auto it = dirs.begin(); it != dirs.end();) it = below(*it) ? dirs.erase(it) : ++it;
    for (auto it = files.begin(); it != files.end();)
      it = below(it->first) ? files.erase(it) : ++it;
    return found;
  }
  bool WriteWholeFile(const std::string& path, std::string_view content) override {
    auto hold = Hold();
    events.push_back("write " + path);
    files[path] = std::string(content);
    return true;
  }
  // Kept out of `events`, so that the sequences tests expect stay those
  // of the commands and work files.
  bool AppendDurably(const std::string& path, std::string_view text) override {
    auto hold = Hold();
    if (failAppends) return false;
    files[path].append(text);
    ++durableAppends;
    return true;
  }
  /// The length of the file's content, or its entry in `sizes`.
  bool FileSize(const std::string& path, uint64_t* size) override {
    auto hold = Hold();
    auto it = files.find(path);
    if (it == files.end()) return false;
    auto declared = sizes.find(path);
    *size = declared != sizes.end() ? declared->second : it->second.size();
    return true;
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    auto hold = Hold();
    events.push_back("mv " + from + " " + to);
    auto it = files.find(from);
    if (it == files.end()) return false;
    std::string content = std::move(it->second);
    files.erase(it);
    files[to] = std::move(content);
    return true;
  }
  bool SameContents(const std::string& a, const std::string& b) override {
    auto hold = Hold();
    auto first = files.find(a), second = files.find(b);
    return first != files.end() && second != files.end() && first->second == second->second;
  }
  bool SetModificationTime(const std::string& path, int64_t seconds) override {
    auto hold = Hold();
    events.push_back("touch " + path + " " + std::to_string(seconds));
    return files.count(path) != 0;
  }
  ReadStatus ReadWholeFile(const std::string& path, std::string* content) override {
    auto hold = Hold();
    content->clear();
    if (files.count(path) == 0) return ReadStatus::kOpenFailed;
    if (unreadable.count(path) != 0) return ReadStatus::kReadFailed;
    *content = files[path];
    return ReadStatus::kOk;
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override;
  /// Kept out of `events`, as AppendDurably; null for a path in `unopenable`.
  std::unique_ptr<OutputFile> AppendOutputFile(const std::string& path) override;
  bool ReadFileHead(const std::string& path, size_t count, std::string* head,
                    uint64_t* size) override {
    auto it = files.find(path);
    if (it == files.end() || unreadable.count(path) != 0) return false;
    *head = it->second.substr(0, count);
    *size = it->second.size();
    return true;
  }
  /// Latin-1 back from UTF-8; a character beyond it (or 0x81) cannot be held.
  bool FromUtf8(std::string_view utf8, std::string* text) override {
    text->clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(utf8[i]);
      if (byte < 0x80) {
        *text += utf8[i];
        continue;
      }
      if ((byte & 0xFE) != 0xC2 || i + 1 == utf8.size()) return false;
      const char latin = static_cast<char>(((byte & 3) << 6) | (utf8[++i] & 0x3F));
      if (static_cast<unsigned char>(latin) == 0x81) return false;
      *text += latin;
    }
    return true;
  }
  /// The reports' code page is Latin-1 here, but for 0x81, which Windows-1252
  /// leaves undefined: it cannot be converted.
  bool ToUtf8(std::string_view text, std::string* utf8) override {
    utf8->clear();
    for (char c : text) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte == 0x81) return false;
      if (byte < 0x80) {
        *utf8 += c;
      } else {
        *utf8 += static_cast<char>(0xC0 | (byte >> 6));
        *utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return true;
  }
  void PutEnvironment(const std::string& nameValue) override {
    auto hold = Hold();
    events.push_back("env " + nameValue);
    environment.push_back(nameValue);
  }
  void RemoveEnvironment(const std::string& name) override {
    auto hold = Hold();
    removedEnvironment.push_back(name);
  }
  /// Held by another process when `lockHolders` names the path (with the
  /// file's text), failed when `unlockable` does.
  LockStatus LockFileExclusive(const std::string& path, std::string* holder) override {
    auto hold = Hold();
    auto it = lockHolders.find(path);
    if (it != lockHolders.end()) {
      *holder = it->second;
      return LockStatus::kHeld;
    }
    if (unlockable.count(path) != 0) return LockStatus::kFailed;
    locked.push_back(path);
    return LockStatus::kLocked;
  }
  LeadByteTest LeadByte() override { return isLead; }
  bool LocaleCarries(std::string_view text) override {
    return notInLocale.count(std::string(text)) == 0;
  }
  std::string LocaleCharset() override { return localeCharset; }

  void EndChild() {
    childOutput.clear();
    childError.clear();
    childMs = 0;
  }

  uint32_t lastTimeout = 0;
  std::vector<std::string> relayed;          ///< the commands run with their output relayed
  int durableAppends = 0;                    ///< calls of AppendDurably that succeeded
  bool failAppends = false;                  ///< every AppendDurably fails
  std::vector<std::string> commandDirs;      ///< the working directory of each command
  std::vector<ChildStreams> commandStreams;  ///< the streams of each command (the last: back())

  /// Decides the outcome of one child started by StartCapturedChild and
  /// what it prints; may change `files` (what it writes).
  using Job =
      std::function<ChildOutcome(FakePlatform&, const std::string& commandLine, std::string*)>;
  Job job;                           ///< default: exit 0, printing nothing
  std::vector<std::string> jobs;     ///< the command lines of StartCapturedChild
  std::vector<std::string> jobDirs;  ///< the working directory of each of them
  bool newestEndsFirst = false;      ///< started children end in the reverse order
  size_t mostRunning = 0;            ///< the most started children running at once
  /// How many children StartCapturedChild was asked for so far, while the
  /// thread that starts them runs.
  size_t JobsSoFar() {
    auto hold = Hold();
    return jobs.size();
  }

 private:
  std::unique_lock<std::recursive_mutex> Hold() {
    return std::unique_lock<std::recursive_mutex>(lock_);
  }

  std::recursive_mutex lock_;
  ChildId lastJob = 0;
  std::map<ChildId, std::pair<std::string, ChildOutcome>> running;
};

/// Writes straight into the platform's files.
class FakeOutputFile : public OutputFile {
 public:
  FakeOutputFile(FakePlatform& platform, std::string path, bool append = false)
      : platform_(platform), path_(std::move(path)), append_(append) {
    if (!append_) platform_.files[path_].clear();
  }
  bool Write(std::string_view data) override {
    platform_.files[path_].append(data);
    written_ += data.size();
    return true;
  }
  bool AppendFile(const std::string& path, uint64_t offset, uint64_t size) override {
    auto it = platform_.files.find(path);
    if (it == platform_.files.end() || offset + size > it->second.size()) return false;
    const std::string piece = it->second.substr(offset, size);
    return Write(piece);
  }
  uint64_t BytesWritten() const override { return written_; }
  bool Close() override {
    if (!append_) platform_.events.push_back("close " + path_);
    return true;
  }

 private:
  FakePlatform& platform_;
  std::string path_;
  bool append_;
  uint64_t written_ = 0;
};

inline std::unique_ptr<OutputFile> FakePlatform::CreateOutputFile(const std::string& path) {
  events.push_back("create " + path);
  return std::make_unique<FakeOutputFile>(*this, path);
}

inline std::unique_ptr<OutputFile> FakePlatform::AppendOutputFile(const std::string& path) {
  if (unopenable.count(path) != 0) return nullptr;
  return std::make_unique<FakeOutputFile>(*this, path, true);
}

/// Shift-JIS lead bytes, for the double-byte cases (0x95 0x5C is one
/// character whose trail byte is '\').
inline bool ShiftJisLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

}  // namespace tessark
