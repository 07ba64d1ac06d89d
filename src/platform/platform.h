// The one seam between Tessark and the operating system.
//
// Every process start, key press, pause, file change and INI read goes
// through `Platform`, so that the run can be driven by a scripted double in
// tests. posix.cpp and win32.cpp implement it; CMake picks one. No platform
// type appears here.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessark {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr const char* kSsExeName = "ss.exe";
inline constexpr const char* kSvnExeName = "svn.exe";
inline constexpr const char* kSvnadminExeName = "svnadmin.exe";
inline constexpr const char* kSvnrdumpExeName = "svnrdump.exe";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kSsExeName = "ss";
inline constexpr const char* kSvnExeName = "svn";
inline constexpr const char* kSvnadminExeName = "svnadmin";
inline constexpr const char* kSvnrdumpExeName = "svnrdump";
#endif

/// The exit code a child reports while it is still running (STILL_ACTIVE).
inline constexpr uint32_t kStillActive = 259;

/// What became of one command line that was started and waited for.
struct ChildOutcome {
  bool started = false;   ///< false: the process could not be created
  int startError = 0;     ///< the platform's error code when not started
  bool ended = false;     ///< false: the wait ran out or failed
  uint32_t exitCode = 0;  ///< kStillActive when the child had not ended
};

/// Files that take the place of a child's standard streams; an empty path
/// leaves that stream inherited. Standard error is always inherited. The
/// paths are taken from our own current directory, whatever `directory` is.
struct ChildStreams {
  std::string inputPath;   ///< standard input read from this file
  std::string outputPath;  ///< standard output written to this file, created or emptied first
  /// The child's working directory; empty: ours. A start there that fails
  /// (no such directory) starts nothing. A relative program path is found
  /// from our directory, as on Windows.
  std::string directory = {};
  /// Bytes for standard input in place of a file, for texts kept off
  /// command lines: written through a pipe after the start, with no line
  /// end added, then the pipe is closed; a child that never reads them
  /// holds nothing up. Empty bytes are an input at its end at once, unlike
  /// none. At most kMaxChildInputBytes, and not with `inputPath`, or the
  /// child is not started.
  std::optional<std::string> inputBytes = {};
};

/// What a pipe holds without its reader (Linux lets a pipe grow to 1 MiB).
inline constexpr size_t kMaxChildInputBytes = 1 << 20;

/// Names a child started by StartCapturedChild until WaitForChildren has
/// reported its end.
using ChildId = uint64_t;

enum class ReadStatus { kOk, kOpenFailed, kReadFailed };

/// How a lock on a file went: held by us now, held by another process, or
/// not to be had (the file cannot be opened, or the system refuses).
enum class LockStatus { kLocked, kHeld, kFailed };

/// Where the lock of LockFileExclusive lies: far beyond any content, since
/// on Windows a locked byte cannot be read.
inline constexpr uint32_t kLockByteOffset = 0x40000000;

/// Takes what a child run by RunChildRelayed writes, while it runs.
class ChildRelay {
 public:
  virtual ~ChildRelay() = default;
  /// One line of the child's standard output, or of its standard error
  /// when `error` is set, with its "\n"; the last piece of a stream may
  /// lack one.
  virtual void Line(std::string_view line, bool error) = 0;
  /// Called about every kRelayTickMs while the child runs.
  virtual void Tick() = 0;
};

/// How often a relayed child's wait looks up from the pipes.
inline constexpr uint32_t kRelayTickMs = 100;

/// True when `byte` opens a two-byte character of the multibyte code page.
using LeadByteTest = bool (*)(unsigned char byte);

/// Says what the run had done when it was interrupted: the line to print.
using InterruptText = std::function<std::string()>;

/// A file written piece by piece, with what other files hold copied in
/// without passing through memory whole.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(std::string_view data) = 0;
  /// Appends `size` bytes of the file at `path`, from `offset`, read in
  /// pieces; false when it cannot be read or holds fewer bytes.
  virtual bool AppendFile(const std::string& path, uint64_t offset, uint64_t size) = 0;
  /// Every byte written or appended so far.
  virtual uint64_t BytesWritten() const = 0;
  /// Writes what is buffered and closes; false when any write failed.
  virtual bool Close() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  /// Appends text to standard output.
  virtual void Write(std::string_view text) = 0;

  /// Starts `commandLine` (its first token names the program; no shell),
  /// inheriting environment, current directory and standard handles, and
  /// waits up to `timeoutMs`. A child still running when the wait ends is
  /// terminated and reaped, so two instances of a command never overlap;
  /// it is still reported with `ended` false and kStillActive. No child
  /// outlives Tessark, however Tessark ends (on Linux the parent-death
  /// signal, which follows the thread that started the child: a thread
  /// that starts children must outlive them; on Windows a job).
  ChildOutcome RunChild(const std::string& commandLine, uint32_t timeoutMs) {
    return RunChild(commandLine, ChildStreams(), timeoutMs);
  }

  /// The same with standard input and/or output taken from `streams`. A
  /// stream file that cannot be opened leaves the child not started, with
  /// the error of that open as `startError`.
  virtual ChildOutcome RunChild(const std::string& commandLine, const ChildStreams& streams,
                                uint32_t timeoutMs) = 0;

  /// StartCapturedChild in our own current directory.
  ChildOutcome StartCapturedChild(const std::string& commandLine, const std::string& outputPath,
                                  uint32_t timeoutMs, ChildId* id) {
    return StartCapturedChild(commandLine, std::string(), outputPath, timeoutMs, id);
  }

  /// Starts `commandLine` as RunChild does, in `directory` (empty: ours,
  /// as ChildStreams::directory), but returns at once. Its
  /// standard output and error both go to `outputPath` (created or emptied
  /// first) and its standard input is the null device, so that children
  /// running side by side never mix their lines nor take the operator's
  /// keys. It may run until `timeoutMs` after its start; `*id` names it for
  /// WaitForChildren. The outcome tells whether it started (`ended` false).
  /// This, WaitForChildren, MakeDirectory and FileSize may be called from
  /// one thread while another uses the rest of the platform.
  virtual ChildOutcome StartCapturedChild(const std::string& commandLine,
                                          const std::string& directory,
                                          const std::string& outputPath, uint32_t timeoutMs,
                                          ChildId* id) = 0;

  /// Waits up to `waitMs` for one of `children` (at most 64) to end, and
  /// for them alone: never for any child at all, which would reap the one
  /// that RunChild waits for. A child still running at the end of its own
  /// time is terminated and reaped, and reported as RunChild reports it
  /// (`ended` false, kStillActive). True with `*which`, its index in
  /// `children`, and its `*outcome`; false when none ended within `waitMs`
  /// (or none of `children` is running).
  virtual bool WaitForChildren(const std::vector<ChildId>& children, uint32_t waitMs, size_t* which,
                               ChildOutcome* outcome) = 0;

  /// RunChild with the child's standard output (unless `streams` names a
  /// file for it) and standard error going through pipes: `relay` gets
  /// each line as soon as it is complete, and its Tick while the child is
  /// quiet. Input, start errors, the wait and its end as in RunChild.
  virtual ChildOutcome RunChildRelayed(const std::string& commandLine, const ChildStreams& streams,
                                       uint32_t timeoutMs, ChildRelay& relay) = 0;

  /// Appends text to standard error, after everything written to standard
  /// output so far, so that both keep their order on one terminal.
  virtual void WriteError(std::string_view text) = 0;

  /// True when standard error is a terminal (on Windows, a console).
  virtual bool ErrorIsTerminal() = 0;

  /// The width in columns of the terminal on standard error; 0 when unknown.
  virtual int TerminalColumns() = 0;

  /// Milliseconds of a clock that only moves forward, whatever is done to
  /// the time of day.
  virtual int64_t MonotonicMs() = 0;

  /// One key press without echo; -1 when there is no operator (end of input).
  virtual int ReadKey() = 0;

  /// From now on an interrupt (Ctrl-C; on POSIX also the terminal hanging
  /// up, SIGHUP; on Windows also Ctrl-Break and the console closed) calls
  /// `text` once, on a thread of its own, writes the line it gives to
  /// standard output and ends the process with status 1 at once, whatever
  /// the rest of Tessark is doing; its children die with it, and a terminal
  /// that ReadKey had taken out of its line mode gets it back. An empty
  /// `text` gives interrupts back to the system; one that was ignored when
  /// Tessark started (SIG_IGN) is ignored throughout.
  virtual void OnInterrupt(InterruptText text) = 0;

  virtual void Sleep(uint32_t milliseconds) = 0;

  /// The current time in seconds since 1970 (UTC).
  virtual int64_t CurrentTime() = 0;

  /// The current local date and time formatted by strftime's "%c".
  virtual std::string LocalTimeText() = 0;

  /// The UTC instant, in seconds since 1970, of a local date and time of
  /// this machine, under its time-zone rules for that year (POSIX: the C
  /// library's, `TZ` honoured; Windows: the system's). A time in the hour
  /// that a daylight-saving change repeats is taken as its first occurrence;
  /// a time in the hour it skips, as if the clock had not yet moved. False
  /// for no real calendar date and time of the years 1970 to 9999.
  virtual bool LocalTimeToUtc(int year, int month, int day, int hour, int minute,
                              int64_t* utcSeconds) = 0;

  /// GetPrivateProfileStringA with a buffer of 1000: at most 999 characters.
  virtual std::string ReadProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue,
                                        const std::string& iniPath) = 0;

  /// The names of the keys with a value (a line with `=`, not a `;`
  /// comment) in the `section` that ReadProfileString reads, in the order
  /// of the file, each once, spelt as its first line has it.
  virtual std::vector<std::string> ReadProfileKeys(const std::string& section,
                                                   const std::string& iniPath) = 0;

  /// PathAppendA: `path`, exactly one separator, `name`.
  virtual std::string JoinPath(const std::string& path, const std::string& name) = 0;

  /// `path` as a full path, which no later change of the current directory
  /// moves: unchanged, byte for byte, when it already is one (on Windows
  /// one that begins with a separator, or a drive and a separator); else
  /// made full from the current directory (realpath, GetFullPathNameA).
  /// False when that fails.
  virtual bool FullPath(const std::string& path, std::string* full) = 0;

  virtual bool PathExists(const std::string& path) = 0;
  virtual bool ChangeDirectory(const std::string& path) = 0;
  virtual bool MakeDirectory(const std::string& path) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;

  /// Deletes every file below `path` (read-only ones included), then every
  /// directory, `path` last. False when `path` did not exist.
  virtual bool RemoveTree(const std::string& path) = 0;

  /// Creates or replaces `path` with `content`.
  virtual bool WriteWholeFile(const std::string& path, std::string_view content) = 0;

  /// Appends `text` to `path` (created when missing) and returns once it is
  /// on disk (fsync; FlushFileBuffers), so that it outlives a killed run
  /// and a power cut.
  virtual bool AppendDurably(const std::string& path, std::string_view text) = 0;

  /// The size of the file at `path`; false when there is none.
  virtual bool FileSize(const std::string& path, uint64_t* size) = 0;

  /// Renames `from` to `to`, replacing a file already at `to`.
  virtual bool RenameFile(const std::string& from, const std::string& to) = 0;

  /// True when both files could be read and hold the same bytes. Reads in
  /// pieces, so files of any size cost no more memory than a small buffer.
  virtual bool SameContents(const std::string& a, const std::string& b) = 0;

  /// Sets the modification time of `path`, in seconds since 1970 (UTC).
  virtual bool SetModificationTime(const std::string& path, int64_t seconds) = 0;

  /// The whole file as stored, without sharing while it is open.
  virtual ReadStatus ReadWholeFile(const std::string& path, std::string* content) = 0;

  /// Creates or empties `path` for writing; null when it cannot be opened.
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) = 0;

  /// Opens `path` to write at its end (created when missing; others may
  /// read it meanwhile, children never inherit it). Every Write is handed
  /// to the system before it returns, with no buffer of ours, so that a
  /// killed run loses none of it; null when it cannot be opened.
  virtual std::unique_ptr<OutputFile> AppendOutputFile(const std::string& path) = 0;

  /// The size of the file at `path` and its first `count` bytes (all of
  /// them when it is shorter); false when it cannot be read.
  virtual bool ReadFileHead(const std::string& path, size_t count, std::string* head,
                            uint64_t* size) = 0;

  /// `text` in the code page of the client's reports (the ANSI code page on
  /// Windows, the locale's character set on POSIX) as UTF-8; false when it
  /// holds bytes that code page cannot convert. `utf8` is another string than `text`.
  virtual bool ToUtf8(std::string_view text, std::string* utf8) = 0;

  /// The inverse of ToUtf8: UTF-8 `utf8` in the reports' code page; false
  /// when it holds a character that code page cannot hold.
  virtual bool FromUtf8(std::string_view utf8, std::string* text) = 0;

  /// Adds "name=value" to the environment that every later child inherits.
  virtual void PutEnvironment(const std::string& nameValue) = 0;

  /// Removes `name` from the environment that every later child inherits.
  virtual void RemoveEnvironment(const std::string& name) = 0;

  /// Locks `path` (created when missing; never deleted) for this process
  /// until it ends, however it ends: an exclusive lock on the byte at
  /// kLockByteOffset (fcntl F_SETLK, LockFileEx), which the system releases
  /// with the process. Once locked, the file holds this process's id
  /// alone. kHeld, with the file's text in `holder`, when another process
  /// holds the lock. The file stays open inside the platform: on POSIX,
  /// closing any descriptor of it would release the lock.
  virtual LockStatus LockFileExclusive(const std::string& path, std::string* holder) = 0;

  virtual LeadByteTest LeadByte() = 0;

  /// True when `text` converts into characters of the character set that
  /// the clients work in: on POSIX that of the environment's locale, as svn
  /// sets it for itself (the C locale when it cannot be set); always true
  /// on Windows, where the ANSI code page is the reports' own.
  virtual bool LocaleCarries(std::string_view text) = 0;

  /// The name of that character set, for messages.
  virtual std::string LocaleCharset() = 0;
};

/// The real operating system.
Platform& SystemPlatform();

/// printf to the platform's standard output.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
inline void
Print(Platform& platform, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(length) < sizeof small) {
    platform.Write(std::string_view(small, static_cast<size_t>(length)));
  } else {
    std::string large(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&large[0], large.size(), format, again);
    large.resize(static_cast<size_t>(length));
    platform.Write(large);
  }
  va_end(again);
}

}  // namespace tessark
