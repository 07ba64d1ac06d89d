// File-system and process operations of the stand-in. Paths are narrow byte
// strings handed to the C runtime as they stand: UTF-8 on POSIX, the ANSI code
// page on Windows, the same way the program that calls the stand-in sees them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

bool PathIsDirectory(const std::string& path);
bool PathIsFile(const std::string& path);

/// Creates one directory level; true when the directory exists afterwards.
bool MakeDirectory(const std::string& path);

bool ReadWholeFile(const std::string& path, std::string* bytes);

/// Replaces the file's content; a read-only file is made writable first.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool AppendToFile(const std::string& path, const std::string& bytes);

/// Renames a file or folder; the target must not exist.
bool RenamePath(const std::string& from, const std::string& to);
/// Removes a folder with everything in it.
bool RemoveTree(const std::string& path);
bool RemoveFile(const std::string& path);

bool SetFileWritable(const std::string& path, bool writable);
bool SetFileModificationTime(const std::string& path, std::time_t when);

void SleepMilliseconds(int milliseconds);

/// An exclusive lock on a file (made when missing) that other processes and
/// threads wait for, held until the object goes.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  /// Waits for the lock; false when the file cannot be opened or locked.
  bool Lock(const std::string& path);

 private:
  std::intptr_t handle_ = -1;
};

/// Standard output and error carry "\r\n" and binary bytes unchanged on Windows too.
void UseBinaryStandardStreams();
