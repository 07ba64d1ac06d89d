// The platform layer on Windows: the Win32 and C-runtime calls that Tessark
// is written against, used as they are.
// One file: it is the whole of one implementation of the Platform interface (Win32Platform).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// windows.h first: shlwapi.h needs its types.
#include <shlwapi.h>

#include <conio.h>
#include <direct.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../base/multibyte.h"
#include "local_time.h"
#include "platform.h"

namespace tessark {

namespace {

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

bool IsLeadByteOfCodePage(unsigned char byte) {
  return IsDBCSLeadByte(byte) != 0;
}

// _getch reads the console, never a redirected standard input (and under
// wine it returns at once without reading it), so without a console the
// key is the next byte of standard input.
bool StandardInputIsConsole() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  return in != nullptr && in != INVALID_HANDLE_VALUE && GetFileType(in) == FILE_TYPE_CHAR &&
         GetConsoleMode(in, &mode) != 0;
}

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

// Deletes `path` with everything below it, clearing read-only attributes
// on the way, as "del /f /s /q" followed by "rmdir /s /q" would. Links to
// directories are removed, not followed.
void RemoveEntry(const std::string& path, DWORD attributes) {
  const bool isDir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (isDir && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    const std::string prefix = EndsWithSeparator(path) ? path : path + "\\";
    std::vector<std::pair<std::string, DWORD>> entries;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((prefix + "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
          entries.emplace_back(prefix + name, entry.dwFileAttributes);
      } while (FindNextFileA(find, &entry));
      FindClose(find);
    }
    for (const auto& [child, childAttributes] : entries) RemoveEntry(child, childAttributes);
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (isDir) {
    RemoveDirectoryA(path.c_str());
  } else {
    DeleteFileA(path.c_str());
  }
}

// Windows cannot remove a directory that is a process's current directory,
// and a run that ends inside the mirror tree (a failed commit leaves it in
// the file's directory) cleans it from there: step out to the tree's parent
// first, so that the tree goes as it does on POSIX.
void LeaveTree(const std::string& path) {
  char full[MAX_PATH];
  char cwd[MAX_PATH];
  DWORD fullLength = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  DWORD cwdLength = GetCurrentDirectoryA(MAX_PATH, cwd);
  if (fullLength == 0 || fullLength >= MAX_PATH || cwdLength == 0 || cwdLength >= MAX_PATH) return;
  std::string tree(full, fullLength);
  if (EndsWithSeparator(tree)) tree.pop_back();
  const std::string current(cwd, cwdLength);
  const bool inside = current.size() >= tree.size() &&
                      (current.size() == tree.size() || current[tree.size()] == '\\') &&
                      CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, current.data(),
                                     static_cast<int>(tree.size()), tree.data(),
                                     static_cast<int>(tree.size())) == CSTR_EQUAL;
  if (!inside) return;
  size_t last = FindLastChar(tree, '\\', IsLeadByteOfCodePage);
  if (last == std::string::npos) return;
  // Just below a drive's root, the parent is the root with its separator.
  _chdir(tree.substr(0, last == 2 ? 3 : last).c_str());
}

// A pipe whose read end becomes a child's standard input and whose write
// end only we hold, made to hold all of the bytes, so that writing them
// never waits for the child.
bool OpenInputPipe(const ChildStreams& streams, HANDLE* read, HANDLE* write, int* error) {
  const size_t size = streams.inputBytes->size();
  if (!streams.inputPath.empty() || size > kMaxChildInputBytes) {
    *error = streams.inputPath.empty() ? ERROR_BAD_LENGTH : ERROR_INVALID_PARAMETER;
    return false;
  }
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  if (!CreatePipe(read, write, &inheritable, static_cast<DWORD>(std::max<size_t>(size, 4096)))) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  if (!SetHandleInformation(*write, HANDLE_FLAG_INHERIT, 0)) {
    *error = static_cast<int>(GetLastError());
    CloseHandle(*read);
    CloseHandle(*write);
    return false;
  }
  return true;
}

// Writes the bytes and closes the pipe; a child that has ended or closed
// its end (a broken pipe) is no error.
void FeedPipe(HANDLE write, const std::string& bytes) {
  size_t done = 0;
  DWORD wrote = 0;
  while (done < bytes.size() &&
         WriteFile(write, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &wrote,
                   nullptr) &&
         wrote > 0) {
    done += wrote;
  }
  CloseHandle(write);
}

// The handles a child gets as its standard streams when some are redirected:
// the files, and inheritable copies of ours for the streams that stay. With
// nothing redirected the child inherits our streams as before.
class StreamHandles {
 public:
  StreamHandles() = default;
  StreamHandles(const StreamHandles&) = delete;
  StreamHandles& operator=(const StreamHandles&) = delete;
  ~StreamHandles() {
    Close();
    if (feed_ != nullptr) CloseHandle(feed_);
  }

  bool Open(const ChildStreams& streams, STARTUPINFOA* startup, int* error) {
    if (streams.inputPath.empty() && streams.outputPath.empty() && !streams.inputBytes) return true;
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE* slots[] = {&startup->hStdInput, &startup->hStdOutput, &startup->hStdError};
    const std::string* paths[] = {&streams.inputPath, &streams.outputPath, nullptr};
    const DWORD ours[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE handle = INVALID_HANDLE_VALUE;
      if (i == 0 && streams.inputBytes) {
        if (!OpenInputPipe(streams, &handle, &feed_, error)) return false;
      } else if (paths[i] != nullptr && !paths[i]->empty()) {
        handle = i == 0 ? CreateFileA(paths[i]->c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : CreateFileA(paths[i]->c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
          *error = static_cast<int>(GetLastError());
          return false;
        }
      } else {
        // Our own handle may not be inheritable; a copy of it is. Without
        // one (no console), the child gets none either.
        HANDLE own = GetStdHandle(ours[i]);
        if (own == nullptr || own == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &handle, 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
          handle = INVALID_HANDLE_VALUE;
      }
      owned_[i] = handle;
      *slots[i] = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
    }
    startup->dwFlags |= STARTF_USESTDHANDLES;
    return true;
  }

  void Close() {
    for (HANDLE& handle : owned_) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
      handle = INVALID_HANDLE_VALUE;
    }
  }

  /// The write end of the input pipe, for the caller to feed once the
  /// child runs; null without one.
  HANDLE TakeFeed() {
    HANDLE feed = feed_;
    feed_ = nullptr;
    return feed;
  }

 private:
  HANDLE owned_[3] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
  HANDLE feed_ = nullptr;
};

int64_t SecondsOf(const SYSTEMTIME& time) {
  return CivilSeconds(time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond);
}

// Seconds since 1970 as a SYSTEMTIME, through the FILETIME count of 100 ns
// steps since 1601.
bool ToSystemTime(int64_t seconds, SYSTEMTIME* time) {
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
  if (seconds < -kSecondsFrom1601To1970) return false;
  uint64_t ticks = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000ULL;
  FILETIME file;
  file.dwLowDateTime = static_cast<DWORD>(ticks);
  file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return FileTimeToSystemTime(&file, time) != 0;
}

// Writes through a buffer of its own, unless `direct`; the first failed
// write is kept.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE file, bool direct) : file_(file), direct_(direct) {}
  ~Win32OutputFile() override { Close(); }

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
    HANDLE in = OpenForReading(path);
    if (in == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    bool ok = SetFilePointerEx(in, at, nullptr, FILE_BEGIN) && Flush();
    while (ok && size > 0) {
      DWORD got = 0;
      ok = ReadFile(in, buffer_, static_cast<DWORD>(std::min<uint64_t>(size, sizeof buffer_)), &got,
                    nullptr) &&
           got > 0 && WriteOut(buffer_, got);
      if (ok) {
        size -= got;
        written_ += got;
      }
    }
    CloseHandle(in);
    return ok;
  }

  uint64_t BytesWritten() const override { return written_; }

  bool Close() override {
    if (file_ == INVALID_HANDLE_VALUE) return ok_;
    Flush();
    if (!CloseHandle(file_)) ok_ = false;
    file_ = INVALID_HANDLE_VALUE;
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
      DWORD wrote = 0;
      if (!WriteFile(file_, data, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) {
        ok_ = false;
      }
      data += wrote;
      size -= wrote;
    }
    return ok_;
  }

  HANDLE file_;
  bool direct_;
  bool ok_ = true;
  uint64_t written_ = 0;
  size_t used_ = 0;
  char buffer_[1 << 16];
};

// One of a relayed child's streams: an anonymous pipe whose write end the
// child inherits, and the part of a line not relayed yet. Anonymous pipes
// cannot be waited on, so the relay looks into them (PeekNamedPipe).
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
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    if (!CreatePipe(&read_, &write_, &inheritable, 0) ||
        !SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0)) {
      *error = static_cast<int>(GetLastError());
      return false;
    }
    return true;
  }
  HANDLE WriteEnd() const { return write_; }
  bool IsOpen() const { return read_ != nullptr; }
  // Only the child may hold the write end, or the end of its stream never comes.
  void CloseWriteEnd() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
  }

  // Relays what the pipe holds now, line by line; true when it held
  // something. At the end of the stream relays the rest and closes it.
  bool Pump() {
    if (read_ == nullptr) return false;
    DWORD available = 0;
    if (!PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr)) {
      Finish();
      return false;
    }
    if (available == 0) return false;
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(read_, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
        got == 0) {
      Finish();
      return false;
    }
    pending_.append(buffer, got);
    size_t start = 0;
    for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
      relay_.Line(std::string_view(pending_).substr(start, end + 1 - start), error_);
    }
    pending_.erase(0, start);
    return true;
  }

  void Finish() {
    if (!pending_.empty()) relay_.Line(pending_, error_);
    pending_.clear();
    if (read_ != nullptr) CloseHandle(read_);
    read_ = nullptr;
  }

 private:
  bool error_;
  ChildRelay& relay_;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  std::string pending_;
};

// The file a relayed child reads its standard input from, or writes its
// output to; an empty path leaves the slot as it is.
bool OpenStreamFile(const std::string& path, bool input, HANDLE* slot, HANDLE* owned, int* error) {
  if (path.empty()) return true;
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  *owned = input ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                 : CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (*owned == INVALID_HANDLE_VALUE) {
    *owned = nullptr;
    *error = static_cast<int>(GetLastError());
    return false;
  }
  *slot = *owned;
  return true;
}

// The job that every child joins: closing its last handle, as the system
// does when Tessark ends however it ends, kills whatever is still running
// in it, so that no client of a killed run races the run that resumes it.
// Null when the system refuses one.
HANDLE ChildrenJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made != nullptr &&
        !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(made);
      made = nullptr;
    }
    return made;
  }();
  return job;
}

// A child's working directory for CreateProcessA: null keeps ours.
const char* DirectoryOrNull(const std::string& directory) {
  return directory.empty() ? nullptr : directory.c_str();
}

// Creates the child suspended. When `startup` names its standard handles,
// it inherits those alone (a handle list), never a handle made inheritable
// for a child created beside it: one that held another's pipe or file open
// would keep a relay waiting and the file locked. Without them it inherits
// as CreateProcessA does, which the caller's lock keeps safe.
bool CreateChild(std::vector<char>& commandLine, const std::string& directory,
                 const STARTUPINFOA& startup, PROCESS_INFORMATION* process, int* error) {
  std::vector<HANDLE> handles;
  if ((startup.dwFlags & STARTF_USESTDHANDLES) != 0) {
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
      // The list refuses nulls and repeats.
      if (handle != nullptr && std::find(handles.begin(), handles.end(), handle) == handles.end())
        handles.push_back(handle);
    }
  }
  STARTUPINFOEXA extended;
  ZeroMemory(&extended, sizeof extended);
  extended.StartupInfo = startup;
  extended.StartupInfo.cb = sizeof extended;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list(size);
  extended.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
  const bool listed = (startup.dwFlags & STARTF_USESTDHANDLES) != 0;
  if (listed && (!InitializeProcThreadAttributeList(extended.lpAttributeList, 1, 0, &size) ||
                 (!handles.empty() &&
                  !UpdateProcThreadAttribute(extended.lpAttributeList, 0,
                                             PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                             handles.size() * sizeof(HANDLE), nullptr, nullptr)))) {
    *error = static_cast<int>(GetLastError());
    return false;
  }
  const BOOL created =
      listed ? CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, !handles.empty(),
                              CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                              DirectoryOrNull(directory), &extended.StartupInfo, process)
             : CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                              nullptr, DirectoryOrNull(directory),
                              const_cast<STARTUPINFOA*>(&startup), process);
  if (!created) *error = static_cast<int>(GetLastError());
  if (listed) DeleteProcThreadAttributeList(extended.lpAttributeList);
  return created != 0;
}

// What an interrupt says, for the handler the system calls on a thread of
// its own at Ctrl-C, Ctrl-Break and the console's closing.
struct Interrupts {
  std::mutex lock;  ///< guards the two below
  InterruptText text;
  bool registered = false;
  std::atomic<bool> armed{false};
  std::atomic<bool> underWay{false};
};

Interrupts& TheInterrupts() {
  static Interrupts interrupts;
  return interrupts;
}

// While an interrupt is under way, a thread that has seen a child end
// waits for it to end the process: the console's Ctrl-C reaches the
// children too, and a child it ended failed only because of it. One that
// ended so while the process goes on counts as failed after a few seconds.
void AwaitInterrupt(DWORD exitCode) {
  Interrupts& interrupts = TheInterrupts();
  if (!interrupts.armed || !(interrupts.underWay || exitCode == STATUS_CONTROL_C_EXIT)) return;
  ::Sleep(5000);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  TheInterrupts().underWay = TheInterrupts().armed.load();
  InterruptText text;
  {
    std::lock_guard<std::mutex> hold(TheInterrupts().lock);
    text = TheInterrupts().text;
  }
  if (!text) return FALSE;  // the system's own handling
  const std::string line = text();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // The job that holds the children is closed with the process.
  std::_Exit(1);
}

class Win32Platform final : public Platform {
 public:
  void Write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }

  ChildOutcome RunChild(const std::string& commandLine, const ChildStreams& streams,
                        uint32_t timeoutMs) override {
    ChildOutcome outcome;
    // CreateProcessA may write into the command line it is given.
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    HANDLE feed = nullptr;
    {
      std::lock_guard<std::mutex> hold(creating_);
      StreamHandles handles;
      if (!handles.Open(streams, &startup, &outcome.startError)) return outcome;
      // The child writes into the same console; what we printed comes first.
      std::fflush(stdout);
      if (!CreateChild(writable, streams.directory, startup, &process, &outcome.startError))
        return outcome;
      feed = handles.TakeFeed();
    }
    outcome.started = true;
    // Still suspended, so it cannot start a child of its own outside the job.
    if (ChildrenJob() != nullptr) AssignProcessToJobObject(ChildrenJob(), process.hProcess);
    ResumeThread(process.hThread);
    if (feed != nullptr) FeedPipe(feed, *streams.inputBytes);
    outcome.ended = WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0;
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (!outcome.ended) {
      // Never leave an instance running beside its retry.
      if (TerminateProcess(process.hProcess, 1)) {
        WaitForSingleObject(process.hProcess, INFINITE);
      }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (outcome.ended) AwaitInterrupt(exitCode);
    outcome.exitCode = exitCode;
    return outcome;
  }

  ChildOutcome StartCapturedChild(const std::string& commandLine, const std::string& directory,
                                  const std::string& outputPath, uint32_t timeoutMs,
                                  ChildId* id) override {
    ChildOutcome outcome;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);
    {
      std::lock_guard<std::mutex> hold(creating_);
      SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
      HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (output == INVALID_HANDLE_VALUE) {
        outcome.startError = static_cast<int>(GetLastError());
        return outcome;
      }
      HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      startup.dwFlags |= STARTF_USESTDHANDLES;
      startup.hStdInput = input == INVALID_HANDLE_VALUE ? nullptr : input;
      startup.hStdOutput = output;
      startup.hStdError = output;
      const bool created = CreateChild(writable, directory, startup, &process, &outcome.startError);
      CloseHandle(output);
      if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
      if (!created) return outcome;
    }
    outcome.started = true;
    if (ChildrenJob() != nullptr) AssignProcessToJobObject(ChildrenJob(), process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    std::lock_guard<std::mutex> hold(startedLock_);
    *id = ++lastId_;
    started_[*id] = {process.hProcess, GetTickCount64() + timeoutMs};
    return outcome;
  }

  bool WaitForChildren(const std::vector<ChildId>& children, uint32_t waitMs, size_t* which,
                       ChildOutcome* outcome) override {
    std::vector<HANDLE> handles;
    std::vector<ULONGLONG> deadlines;
    std::vector<size_t> index;
    {
      std::lock_guard<std::mutex> hold(startedLock_);
      for (size_t i = 0; i < children.size() && handles.size() < MAXIMUM_WAIT_OBJECTS; ++i) {
        auto it = started_.find(children[i]);
        if (it == started_.end()) continue;
        handles.push_back(it->second.process);
        deadlines.push_back(it->second.deadlineMs);
        index.push_back(i);
      }
    }
    if (handles.empty()) return false;
    const ULONGLONG until = GetTickCount64() + waitMs;
    for (;;) {
      size_t first = 0;
      for (size_t i = 1; i < deadlines.size(); ++i) {
        if (deadlines[i] < deadlines[first]) first = i;
      }
      const ULONGLONG now = GetTickCount64();
      const ULONGLONG end = std::min(until, deadlines[first]);
      const DWORD ready = WaitForMultipleObjects(
          static_cast<DWORD>(handles.size()), handles.data(), FALSE,
          end > now ? static_cast<DWORD>(std::min<ULONGLONG>(end - now, INFINITE - 1)) : 0);
      size_t done;
      if (ready >= WAIT_OBJECT_0 && ready < WAIT_OBJECT_0 + handles.size()) {
        done = ready - WAIT_OBJECT_0;
        DWORD exitCode = 0;
        GetExitCodeProcess(handles[done], &exitCode);
        AwaitInterrupt(exitCode);
        outcome->ended = true;
        outcome->exitCode = exitCode;
      } else if (ready == WAIT_TIMEOUT && GetTickCount64() >= deadlines[first]) {
        done = first;
        if (TerminateProcess(handles[done], 1)) WaitForSingleObject(handles[done], INFINITE);
        outcome->ended = false;
        outcome->exitCode = kStillActive;
      } else if (ready == WAIT_TIMEOUT && GetTickCount64() < until) {
        continue;
      } else {
        return false;
      }
      outcome->started = true;
      CloseHandle(handles[done]);
      std::lock_guard<std::mutex> hold(startedLock_);
      started_.erase(children[index[done]]);
      *which = index[done];
      return true;
    }
  }

  ChildOutcome RunChildRelayed(const std::string& commandLine, const ChildStreams& streams,
                               uint32_t timeoutMs, ChildRelay& relay) override {
    ChildOutcome outcome;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process;
    ZeroMemory(&process, sizeof process);

    RelayPipe output(false, relay), error(true, relay);
    HANDLE input = nullptr, outputFile = nullptr, ownInput = nullptr, feed = nullptr;
    auto closeFiles = [&] {
      for (HANDLE* handle : {&input, &outputFile, &ownInput}) {
        if (*handle != nullptr) CloseHandle(*handle);
        *handle = nullptr;
      }
    };
    {
      // Its pipes and files are inheritable only while no other child is made.
      std::lock_guard<std::mutex> hold(creating_);
      // Standard input stays ours, as a copy the child can inherit, unless a
      // file takes its place.
      HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
      if (streams.inputBytes) {
        if (!OpenInputPipe(streams, &input, &feed, &outcome.startError)) return outcome;
        startup.hStdInput = input;
      } else if (streams.inputPath.empty() && own != nullptr && own != INVALID_HANDLE_VALUE &&
                 DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &ownInput, 0, TRUE,
                                 DUPLICATE_SAME_ACCESS)) {
        startup.hStdInput = ownInput;
      }
      const bool pipeOutput = streams.outputPath.empty();
      if (!OpenStreamFile(streams.inputPath, true, &startup.hStdInput, &input,
                          &outcome.startError) ||
          !OpenStreamFile(streams.outputPath, false, &startup.hStdOutput, &outputFile,
                          &outcome.startError) ||
          (pipeOutput && !output.Open(&outcome.startError)) || !error.Open(&outcome.startError)) {
        closeFiles();
        if (feed != nullptr) CloseHandle(feed);
        return outcome;
      }
      if (pipeOutput) startup.hStdOutput = output.WriteEnd();
      startup.hStdError = error.WriteEnd();

      std::fflush(stdout);
      const bool created =
          CreateChild(writable, streams.directory, startup, &process, &outcome.startError);
      closeFiles();
      output.CloseWriteEnd();
      error.CloseWriteEnd();
      if (!created) {
        if (feed != nullptr) CloseHandle(feed);
        return outcome;
      }
    }
    outcome.started = true;
    if (ChildrenJob() != nullptr) AssignProcessToJobObject(ChildrenJob(), process.hProcess);
    ResumeThread(process.hThread);
    if (feed != nullptr) FeedPipe(feed, *streams.inputBytes);

    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    ULONGLONG lastTick = GetTickCount64();
    for (;;) {
      bool busy = output.Pump();
      busy = error.Pump() || busy;
      const ULONGLONG now = GetTickCount64();
      if (now - lastTick >= kRelayTickMs) {
        relay.Tick();
        lastTick = now;
      }
      if (now >= deadline) break;
      // A quiet child is waited for a little; one that ended leaves what
      // its pipes still hold to be relayed, whoever else holds them open.
      if (WaitForSingleObject(process.hProcess, busy ? 0 : 20) == WAIT_OBJECT_0) {
        outcome.ended = true;
        while (output.Pump() || error.Pump()) {
        }
        output.Finish();
        error.Finish();
        break;
      }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    if (!outcome.ended && TerminateProcess(process.hProcess, 1)) {
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (outcome.ended) AwaitInterrupt(exitCode);
    outcome.exitCode = exitCode;
    return outcome;
  }

  void WriteError(std::string_view text) override {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
  }

  bool ErrorIsTerminal() override {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    return error != nullptr && error != INVALID_HANDLE_VALUE &&
           GetFileType(error) == FILE_TYPE_CHAR && GetConsoleMode(error, &mode) != 0;
  }

  int TerminalColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
  }

  int64_t MonotonicMs() override { return static_cast<int64_t>(GetTickCount64()); }

  int ReadKey() override {
    std::fflush(stdout);
    if (StandardInputIsConsole()) return _getch();
    unsigned char byte;
    DWORD got = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) || got != 1) return -1;
    return byte;
  }

  void OnInterrupt(InterruptText text) override {
    Interrupts& interrupts = TheInterrupts();
    std::lock_guard<std::mutex> hold(interrupts.lock);
    const bool armed = static_cast<bool>(text);
    interrupts.text = std::move(text);
    interrupts.armed = armed;
    if (armed != interrupts.registered &&
        SetConsoleCtrlHandler(OnConsoleEvent, armed ? TRUE : FALSE)) {
      interrupts.registered = armed;
    }
  }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  int64_t CurrentTime() override { return static_cast<int64_t>(std::time(nullptr)); }

  std::string LocalTimeText() override {
    _tzset();
    time_t now = time(nullptr);
    struct tm* local = localtime(&now);
    char buffer[100];
    size_t n = local != nullptr ? strftime(buffer, sizeof buffer, "%c", local) : 0;
    return std::string(buffer, n);
  }

  bool LocalTimeToUtc(int year, int month, int day, int hour, int minute,
                      int64_t* utcSeconds) override {
    if (!IsCalendarTime(year, month, day, hour, minute)) return false;
    // The zone's rules for that year: the rules of today's zone may differ
    // (the United States moved its changes in 2007).
    DYNAMIC_TIME_ZONE_INFORMATION dynamicZone;
    TIME_ZONE_INFORMATION zone;
    const TIME_ZONE_INFORMATION* rules = nullptr;
    if (GetDynamicTimeZoneInformation(&dynamicZone) != TIME_ZONE_ID_INVALID &&
        GetTimeZoneInformationForYear(static_cast<USHORT>(year), &dynamicZone, &zone))
      rules = &zone;
    auto wallAt = [rules](int64_t utc, int64_t* wall) {
      SYSTEMTIME universal;
      SYSTEMTIME local;
      if (!ToSystemTime(utc, &universal) ||
          !SystemTimeToTzSpecificLocalTime(rules, &universal, &local))
        return false;
      *wall = SecondsOf(local);
      return true;
    };
    SYSTEMTIME local = {};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    local.wHour = static_cast<WORD>(hour);
    local.wMinute = static_cast<WORD>(minute);
    SYSTEMTIME universal;
    int64_t guess = 0;
    bool converted = TzSpecificLocalTimeToSystemTime(rules, &local, &universal) != 0;
    if (converted) guess = SecondsOf(universal);
    return ResolveLocalTime(CivilSeconds(year, month, day, hour, minute),
                            converted ? &guess : nullptr, wallAt, utcSeconds);
  }

  std::string ReadProfileString(const std::string& section, const std::string& key,
                                const std::string& defaultValue,
                                const std::string& iniPath) override {
    char buffer[1000];
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer,
                                       sizeof buffer, iniPath.c_str());
    return std::string(buffer, n);
  }

  // Of the reader's list of the section's keys, those it reads a value for
  // are kept, each once: not comments, nor key lines without a value.
  std::vector<std::string> ReadProfileKeys(const std::string& section,
                                           const std::string& iniPath) override {
    std::vector<char> buffer(4096);
    DWORD n;
    while ((n = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                         static_cast<DWORD>(buffer.size()), iniPath.c_str())) ==
           buffer.size() - 2) {
      buffer.resize(buffer.size() * 2);
    }
    std::vector<std::string> keys;
    std::vector<std::string> seen;
    for (size_t at = 0; at < n;) {
      const std::string key(buffer.data() + at);
      at += key.size() + 1;
      bool repeated = false;
      for (const std::string& earlier : seen) {
        repeated = repeated || CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, earlier.data(),
                                              static_cast<int>(earlier.size()), key.data(),
                                              static_cast<int>(key.size())) == CSTR_EQUAL;
      }
      if (repeated || key.empty()) continue;
      seen.push_back(key);
      // A key without a value reads as whatever default it is given.
      const bool valued = ReadProfileString(section, key, "\x01", iniPath) != "\x01" ||
                          ReadProfileString(section, key, "\x02", iniPath) != "\x02";
      if (key.front() != ';' && valued) keys.push_back(key);
    }
    return keys;
  }

  std::string JoinPath(const std::string& path, const std::string& name) override {
    // PathAppendA expects a buffer of MAX_PATH and refuses longer results;
    // then the plain join stands in, so that messages show the whole path.
    std::vector<char> buffer(std::max<size_t>(MAX_PATH, path.size() + name.size() + 2), '\0');
    std::copy(path.begin(), path.end(), buffer.begin());
    if (PathAppendA(buffer.data(), name.c_str())) return buffer.data();
    return EndsWithSeparator(path) ? path + name : path + "\\" + name;
  }

  bool FullPath(const std::string& path, std::string* full) override {
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    // "C:w" is relative to the drive's current directory; "\\w" stays on the
    // drive of the mirror tree, so it does not move.
    if ((!path.empty() && isSeparator(path[0])) ||
        (path.size() >= 3 && path[1] == ':' && isSeparator(path[2]))) {
      *full = path;
      return true;
    }
    DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return false;
    std::vector<char> buffer(size);
    DWORD n = GetFullPathNameA(path.c_str(), size, buffer.data(), nullptr);
    if (n == 0 || n >= size) return false;
    full->assign(buffer.data(), n);
    return true;
  }

  bool PathExists(const std::string& path) override { return _access(path.c_str(), 0) == 0; }
  bool ChangeDirectory(const std::string& path) override { return _chdir(path.c_str()) == 0; }
  bool MakeDirectory(const std::string& path) override {
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
  }
  bool RemoveFile(const std::string& path) override { return DeleteFileA(path.c_str()) != 0; }

  bool WriteWholeFile(const std::string& path, std::string_view content) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    BOOL ok = content.empty() ||
              WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &wrote, nullptr);
    ok = CloseHandle(file) && ok && wrote == content.size();
    return ok != 0;
  }

  bool AppendDurably(const std::string& path, std::string_view text) override {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD wrote = 0;
    BOOL ok = text.empty() ||
              WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
    ok = ok && wrote == text.size() && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    return ok != 0;
  }

  bool FileSize(const std::string& path, uint64_t* size) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
  }

  bool RenameFile(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }

  bool SameContents(const std::string& a, const std::string& b) override {
    HANDLE first = OpenForReading(a);
    if (first == INVALID_HANDLE_VALUE) return false;
    HANDLE second = OpenForReading(b);
    if (second == INVALID_HANDLE_VALUE) {
      CloseHandle(first);
      return false;
    }
    LARGE_INTEGER sizeA, sizeB;
    bool same = GetFileSizeEx(first, &sizeA) && GetFileSizeEx(second, &sizeB) &&
                sizeA.QuadPart == sizeB.QuadPart;
    static char bufferA[1 << 16], bufferB[1 << 16];
    while (same) {
      DWORD gotA = 0, gotB = 0;
      same = ReadFile(first, bufferA, sizeof bufferA, &gotA, nullptr) &&
             ReadFile(second, bufferB, gotA, &gotB, nullptr) && gotA == gotB &&
             std::memcmp(bufferA, bufferB, gotA) == 0;
      if (gotA == 0) break;
    }
    CloseHandle(first);
    CloseHandle(second);
    return same;
  }

  bool SetModificationTime(const std::string& path, int64_t seconds) override {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // FILETIME counts 100-nanosecond steps from 1601.
    ULARGE_INTEGER ticks;
    ticks.QuadPart = static_cast<ULONGLONG>(seconds + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    BOOL ok = SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok != 0;
  }

  bool RemoveTree(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    LeaveTree(path);
    RemoveEntry(path, attributes);
    return true;
  }

  ReadStatus ReadWholeFile(const std::string& path, std::string* content) override {
    content->clear();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadStatus::kOpenFailed;
    // One read of the whole file; 2 GiB and more (or a size that cannot be
    // read) is a failed read rather than an allocation that cannot succeed.
    DWORD high = 0;
    DWORD size = GetFileSize(file, &high);
    if ((size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0 ||
        size >= 0x80000000u) {
      CloseHandle(file);
      return ReadStatus::kReadFailed;
    }
    std::string data(size, '\0');
    DWORD got = 0;
    BOOL ok = ReadFile(file, &data[0], size, &got, nullptr);
    CloseHandle(file);
    if (!ok) return ReadStatus::kReadFailed;
    data.resize(got);
    *content = std::move(data);
    return ReadStatus::kOk;
  }

  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path) override {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OutputFile>(file, false);
  }

  std::unique_ptr<OutputFile> AppendOutputFile(const std::string& path) override {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OutputFile>(file, true);
  }

  bool ReadFileHead(const std::string& path, size_t count, std::string* head,
                    uint64_t* size) override {
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length;
    bool ok = GetFileSizeEx(file, &length) != 0;
    if (ok) {
      *size = static_cast<uint64_t>(length.QuadPart);
      head->assign(static_cast<size_t>(std::min<uint64_t>(count, *size)), '\0');
      DWORD got = 0;
      ok = head->empty() ||
           ReadFile(file, &(*head)[0], static_cast<DWORD>(head->size()), &got, nullptr) != 0;
      if (ok) head->resize(got);
    }
    CloseHandle(file);
    return ok;
  }

  bool ToUtf8(std::string_view text, std::string* utf8) override {
    utf8->clear();
    if (text.empty()) return true;
    const int length = static_cast<int>(text.size());
    int wide = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide <= 0) return false;
    std::wstring units(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, &units[0], wide);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    utf8->assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, &(*utf8)[0], bytes, nullptr, nullptr);
    return true;
  }

  bool FromUtf8(std::string_view utf8, std::string* text) override {
    text->clear();
    if (utf8.empty()) return true;
    const int length = static_cast<int>(utf8.size());
    int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (wide <= 0) return false;
    std::wstring units(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, &units[0], wide);
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(), wide, nullptr, 0,
                                    nullptr, &lossy);
    if (bytes <= 0 || lossy) return false;
    text->assign(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, units.data(), wide, &(*text)[0], bytes,
                        nullptr, nullptr);
    return true;
  }

  void PutEnvironment(const std::string& nameValue) override { _putenv(nameValue.c_str()); }

  // Both the process's block, which children inherit, and the C runtime's
  // copy, which getenv reads.
  void RemoveEnvironment(const std::string& name) override {
    SetEnvironmentVariableA(name.c_str(), nullptr);
    _putenv((name + "=").c_str());
  }

  LockStatus LockFileExclusive(const std::string& path, std::string* holder) override {
    const HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LockStatus::kFailed;
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = kLockByteOffset;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const bool held = GetLastError() == ERROR_LOCK_VIOLATION;
      if (held) ReadHolder(file, holder);
      CloseHandle(file);
      return held ? LockStatus::kHeld : LockStatus::kFailed;
    }
    const std::string id = std::to_string(GetCurrentProcessId());
    DWORD wrote = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(file) ||
        !WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &wrote, nullptr) ||
        wrote != id.size()) {
      CloseHandle(file);
      return LockStatus::kFailed;
    }
    locks_.push_back(file);
    return LockStatus::kLocked;
  }

  LeadByteTest LeadByte() override { return IsLeadByteOfCodePage; }

  bool LocaleCarries(std::string_view) override { return true; }

  std::string LocaleCharset() override { return "CP" + std::to_string(GetACP()); }

 private:
  // A child of StartCapturedChild that WaitForChildren has not reported yet.
  struct Started {
    HANDLE process;
    ULONGLONG deadlineMs;  ///< when it is terminated, on GetTickCount64's clock
  };

  // Children are created one at a time on every start path, so that one
  // started without a handle list (nothing redirected) never inherits the
  // handles made for a child created beside it.
  std::mutex creating_;
  std::mutex startedLock_;
  std::map<ChildId, Started> started_;
  ChildId lastId_ = 0;

  // The text of a lock file another process holds. It writes its id just
  // after it takes the lock, so an empty file is read again a few times.
  static void ReadHolder(HANDLE file, std::string* holder) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      char buffer[64];
      DWORD got = 0;
      OVERLAPPED at;
      ZeroMemory(&at, sizeof at);
      if (!ReadFile(file, buffer, sizeof buffer, &got, &at)) got = 0;
      holder->assign(buffer, got);
      if (!holder->empty()) return;
      ::Sleep(20);
    }
  }

  std::vector<HANDLE> locks_;  ///< the files locked by LockFileExclusive, open for good
};

}  // namespace

Platform& SystemPlatform() {
  static Win32Platform platform;
  return platform;
}

}  // namespace tessark
