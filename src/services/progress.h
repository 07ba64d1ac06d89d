// The status line: how far the run has come, kept on the last line of the
// terminal while our output and the children's scrolls above it; and the
// run log, which takes that output too.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tessark {

/// How far the run has come. The phases set it; the status line shows it,
/// and an interrupt reads the counts from a thread of its own.
struct Progress {
  /// What is counted ("files"); null: nothing to show yet.
  std::atomic<const char*> unit{nullptr};
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> total{0};
  std::string current;  ///< the file being worked on
  int32_t phase = 0;    ///< counts the phases begun, so that the rate starts afresh

  void Begin(const char* what, int64_t count) {
    unit = what;
    total = count;
    done = 0;
    current.clear();
    ++phase;
  }
  /// Nothing more to show: the line goes with the next text written.
  void End() { unit = nullptr; }
};

/// The window of the recent rate.
inline constexpr int64_t kRateWindowMs = 60000;
/// The status line is drawn at most this often.
inline constexpr int64_t kRedrawMs = 250;

/// The rate of the recent steps: those of the last kRateWindowMs, and at
/// least the last one.
class RateEstimate {
 public:
  /// Starts afresh at `nowMs` with `done` steps.
  void Reset(int64_t nowMs, int64_t done);
  /// `done` steps were done at `nowMs`.
  void Record(int64_t nowMs, int64_t done);
  /// The milliseconds left until `total` steps at that rate, measured up to
  /// `nowMs`, so that a step that takes long slows it; -1 while no step
  /// has been recorded.
  int64_t LeftMs(int64_t nowMs, int64_t total) const;

 private:
  std::deque<std::pair<int64_t, int64_t>> samples_;  ///< (ms, done), the oldest one the baseline
};

/// "12/50 files  24%  0:01:05 elapsed  ~0:03:20 left  $/P/src/main.c" in
/// fewer than `columns` bytes (80 when 0), so that it never wraps: a file
/// too long loses its beginning to "...", and nothing is cut inside a
/// character. `leftMs` -1: not known yet.
std::string StatusText(const Progress& progress, int64_t elapsedMs, int64_t leftMs, int columns,
                       LeadByteTest isLead);

/// The platform as the run sees it: everything passes through to `inner`
/// until Show finds standard error a terminal, or StartLog opens the run
/// log. From then on children write through pipes, line by line, and
/// every line written, ours or a child's, goes to the log too. While a
/// phase is under way the status line stands below the output: it is
/// erased before every line written and drawn again after (at most every
/// kRedrawMs, and never after a line not yet ended).
class StatusLine final : public Platform, private ChildRelay {
 public:
  explicit StatusLine(Platform& inner) : inner_(inner), isLead_(inner.LeadByte()) {}
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;
  ~StatusLine() override {
    Hide();
    EndLog();
  }

  /// Shows `progress` from now on, when standard error is a terminal.
  void Show(const Progress* progress);
  /// Erases the line for good.
  void Hide();

  /// Appends `heading` to the log at `path`, after a blank line when the
  /// log holds an earlier run, and from then on everything written. A log
  /// that cannot be written gets one line, and the output goes on without it.
  bool StartLog(const std::string& path, std::string_view heading);
  /// Ends the log's last line and closes it.
  void EndLog();

  void Write(std::string_view text) override;
  using Platform::RunChild;
  ChildOutcome RunChild(const std::string& commandLine, const ChildStreams& streams,
                        uint32_t timeoutMs) override;
  ChildOutcome RunChildRelayed(const std::string& commandLine, const ChildStreams& streams,
                               uint32_t timeoutMs, ChildRelay& relay) override {
    return inner_.RunChildRelayed(commandLine, streams, timeoutMs, relay);
  }
  using Platform::StartCapturedChild;
  // What these children write goes to a file: nothing to keep below.
  ChildOutcome StartCapturedChild(const std::string& commandLine, const std::string& directory,
                                  const std::string& outputPath, uint32_t timeoutMs,
                                  ChildId* id) override {
    return inner_.StartCapturedChild(commandLine, directory, outputPath, timeoutMs, id);
  }
  bool WaitForChildren(const std::vector<ChildId>& children, uint32_t waitMs, size_t* which,
                       ChildOutcome* outcome) override {
    return inner_.WaitForChildren(children, waitMs, which, outcome);
  }
  void WriteError(std::string_view text) override;
  int ReadKey() override;
  void OnInterrupt(InterruptText text) override;
  void Sleep(uint32_t milliseconds) override;

  bool ErrorIsTerminal() override { return inner_.ErrorIsTerminal(); }
  int TerminalColumns() override { return inner_.TerminalColumns(); }
  int64_t MonotonicMs() override { return inner_.MonotonicMs(); }
  int64_t CurrentTime() override { return inner_.CurrentTime(); }
  std::string LocalTimeText() override { return inner_.LocalTimeText(); }
  bool LocalTimeToUtc(int year, int month, int day, int hour, int minute,
                      int64_t* utcSeconds) override {
    return inner_.LocalTimeToUtc(year, month, day, hour, minute, utcSeconds);
  }
  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue,
                                const std::string& iniPath) override {
    return inner_.ReadProfileString(section, key, defaultValue, iniPath);
  }
  std::vector<std::string> ReadProfileKeys(const std::string& section,
                                           const std::string& iniPath) override {
    return inner_.ReadProfileKeys(section, iniPath);
  }
  std::string JoinPath(const std::string& path, const std::string& name) override {
    return inner_.JoinPath(path, name);
  }
  bool FullPath(const std::string& path, std::string* full) override {
    return inner_.FullPath(path, full);
  }
  bool PathExists(const std::string& path) override { return inner_.PathExists(path); }
  bool ChangeDirectory(const std::string& path) override { return inner_.ChangeDirectory(path); }
  bool MakeDirectory(const std::string& path) override { return inner_.MakeDirectory(path); }
  bool RemoveFile(const std::string& path) override { return inner_.RemoveFile(path); }
  bool RemoveTree(const std::string& path) override { return inner_.RemoveTree(path); }
  bool WriteWholeFile(const std::string& path, std::string_view content) override {
    return inner_.WriteWholeFile(path, content);
  }
  bool AppendDurably(const std::string& path, std::string_view text) override {
    return inner_.AppendDurably(path, text);
  }
  bool FileSize(const std::string& path, uint64_t* size) override {
    return inner_.FileSize(path, size);
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    return inner_.RenameFile(from, to);
  }
  bool SameContents(const std::string& a, const std::string& b) override {
    return inner_.SameContents(a, b);
  }
  bool SetModificationTime(const std::string& path, int64_t seconds) override {
    return inner_.SetModificationTime(path, seconds);
  }
  ReadStatus ReadWholeFile(const std::string& path, std::string* content) override {
    return inner_.ReadWholeFile(path, content);
  }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    return inner_.CreateOutputFile(path);
  }
  std::unique_ptr<OutputFile> AppendOutputFile(const std::string& path) override {
    return inner_.AppendOutputFile(path);
  }
  bool ReadFileHead(const std::string& path, size_t count, std::string* head,
                    uint64_t* size) override {
    return inner_.ReadFileHead(path, count, head, size);
  }
  bool FromUtf8(std::string_view utf8, std::string* text) override {
    return inner_.FromUtf8(utf8, text);
  }
  bool ToUtf8(std::string_view text, std::string* utf8) override {
    return inner_.ToUtf8(text, utf8);
  }
  void PutEnvironment(const std::string& nameValue) override { inner_.PutEnvironment(nameValue); }
  void RemoveEnvironment(const std::string& name) override { inner_.RemoveEnvironment(name); }
  LockStatus LockFileExclusive(const std::string& path, std::string* holder) override {
    return inner_.LockFileExclusive(path, holder);
  }
  LeadByteTest LeadByte() override { return isLead_; }
  bool LocaleCarries(std::string_view text) override { return inner_.LocaleCarries(text); }
  std::string LocaleCharset() override { return inner_.LocaleCharset(); }

 private:
  // ChildRelay: what a child writes while the line is shown or logged.
  void Line(std::string_view line, bool error) override;
  void Tick() override;

  // Ours or a child's: to the log and the console.
  void Out(std::string_view text, bool error);
  // To the log; false when it could not take it (the log is closed then).
  bool Log(std::string_view text);
  void LogFailed();
  void Erase();
  // Draws the line when it is due, or at once when `now` is set.
  void Refresh(bool now);
  void Written(std::string_view text);

  Platform& inner_;
  LeadByteTest isLead_;
  /// Guards what follows: an interrupt writes from a thread of its own.
  std::mutex output_;
  bool stopped_ = false;             ///< interrupted: nothing more is written
  std::unique_ptr<OutputFile> log_;  ///< null: no log
  std::string logPath_;
  bool logAtLineStart_ = true;
  const Progress* progress_ = nullptr;  ///< null: passing through
  int64_t startMs_ = 0;
  int64_t lastDrawMs_ = 0;
  size_t drawn_ = 0;         ///< the bytes of the line on the terminal; 0: none
  bool atLineStart_ = true;  ///< the last text written ended its line
  int32_t phase_ = 0;        ///< the phase the rate belongs to
  int64_t done_ = 0;         ///< the steps last recorded
  RateEstimate rate_;
};

}  // namespace tessark
