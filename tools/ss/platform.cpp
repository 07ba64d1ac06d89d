/*
 * Wraps file, time, lock and stream calls so that the rest of the program needs no platform
 * branches. Failures come back as false, without a reason. FileLock is the one part that keeps
 * state: Lock stores a handle, and the destructor gives the lock up.
 */
#include "platform.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/utime.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <chrono>
#include <thread>
#endif

namespace {

#ifdef _WIN32
using StatBuffer = struct _stat64;
#else
using StatBuffer = struct stat;
#endif

bool StatPath(const std::string& path, StatBuffer* buffer) {
#ifdef _WIN32
  // _stat64 refuses "C:\dir\" but accepts "C:\dir" and "C:\".
  std::string trimmed = path;
  // Stops before the slash that follows a colon and at a single character, so "C:\" and "/"
  // survive.
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/') &&
         trimmed[trimmed.size() - 2] != ':')
    trimmed.pop_back();
  return _stat64(trimmed.c_str(), buffer) == 0;
#else
  return stat(path.c_str(), buffer) == 0;
#endif
}

}  // namespace

bool PathIsDirectory(const std::string& path) {
  StatBuffer buffer;
  return StatPath(path, &buffer) && (buffer.st_mode & S_IFMT) == S_IFDIR;
}

bool PathIsFile(const std::string& path) {
  StatBuffer buffer;
  return StatPath(path, &buffer) && (buffer.st_mode & S_IFMT) == S_IFREG;
}

bool MakeDirectory(const std::string& path) {
#ifdef _WIN32
  _mkdir(path.c_str());
#else
  mkdir(path.c_str(), 0777);
#endif
  // The result of the call above is not used: a directory that existed already counts as success.
  // Missing parents are not created.
  return PathIsDirectory(path);
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
  // After an error, bytes holds what was read so far.
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

namespace {

bool WriteWithMode(const std::string& path, const std::string& bytes, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose writes out what is still buffered, so a full disk may show only here. It stands first
  // so that the file is closed even after a short write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  // Opening a read-only file for writing would fail, so the flag is lifted first and not put back.
  if (PathIsFile(path)) SetFileWritable(path, true);
  return WriteWithMode(path, bytes, "wb");
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
  return WriteWithMode(path, bytes, "ab");
}

bool RenamePath(const std::string& from, const std::string& to) {
  // An existing target file is replaced on POSIX but makes the call fail on Windows.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(path), error);
  // A path that does not exist is no error for remove_all, so removing it succeeds.
  return !error && !PathIsDirectory(path);
}

bool RemoveFile(const std::string& path) {
  return std::remove(path.c_str()) == 0;
}

bool SetFileWritable(const std::string& path, bool writable) {
#ifdef _WIN32
  return _chmod(path.c_str(), writable ? (_S_IREAD | _S_IWRITE) : _S_IREAD) == 0;
#else
  StatBuffer buffer;
  if (!StatPath(path, &buffer)) return false;
  mode_t mode = buffer.st_mode & 07777;
  // Write permission is given to the owner only but taken from everyone: 0644 becomes 0444, and
  // 0444 becomes 0644 again.
  mode = writable ? (mode | S_IWUSR) : (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH));
  return chmod(path.c_str(), mode) == 0;
#endif
}

bool SetFileModificationTime(const std::string& path, std::time_t when) {
#ifdef _WIN32
  struct __utimbuf64 times;
  times.actime = when;
  times.modtime = when;
  return _utime64(path.c_str(), &times) == 0;
#else
  struct utimbuf times;
  times.actime = when;
  times.modtime = when;
  return utime(path.c_str(), &times) == 0;
#endif
}

void SleepMilliseconds(int milliseconds) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(milliseconds));
#else
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
#endif
}

#ifdef _WIN32
// One byte locked from offset 0: every holder locks the same range.
FileLock::~FileLock() {
  // -1 means that no lock was obtained.
  if (handle_ == -1) return;
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  OVERLAPPED at = {};
  UnlockFileEx(file, 0, 1, 0, &at);
  CloseHandle(file);
}

bool FileLock::Lock(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED at = {};
  // Without the fail-immediately flag this waits for the present holder. The byte need not exist,
  // so an empty file will do.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}
#else
// Closing the descriptor releases its lock.
FileLock::~FileLock() {
  if (handle_ != -1) close(static_cast<int>(handle_));
}

bool FileLock::Lock(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  int locked;
  // flock waits for the lock, and a signal can interrupt that wait, which is no failure.
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}
#endif

void UseBinaryStandardStreams() {
#ifdef _WIN32
  // In text mode Windows writes "\n" as "\r\n", so the "\r\n" that the program prints would come
  // out as "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}
