// Small helpers for the Windows-only tests: where the test programs lie,
// files written byte for byte, and a redirected standard input (the
// scratch folder is helpers/temp_dir.h).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "helpers/temp_dir.h"
#include "platform/platform.h"

namespace tessark {

/// The folder of the running test program; the helper programs lie beside it.
inline std::string TestBinaryDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string text(path, n);
  return text.substr(0, text.find_last_of("\\/"));
}

inline std::string CurrentDirectory() {
  char path[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(MAX_PATH, path);
  return std::string(path, n);
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  return std::fclose(out) == 0;
}

inline void RemoveFileIfAny(const std::string& path) {
  DeleteFileA(path.c_str());
}

/// Standard input taken from a file, a device such as NUL, or a pipe's read
/// end (owned from then on), for as long as the object lives.
class StdinFrom {
 public:
  explicit StdinFrom(const std::string& path)
      : StdinFrom(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr)) {}
  explicit StdinFrom(HANDLE handle) : saved_(GetStdHandle(STD_INPUT_HANDLE)), own_(handle) {
    SetStdHandle(STD_INPUT_HANDLE, own_);
  }
  ~StdinFrom() {
    SetStdHandle(STD_INPUT_HANDLE, saved_);
    if (own_ != INVALID_HANDLE_VALUE) CloseHandle(own_);
  }
  StdinFrom(const StdinFrom&) = delete;
  StdinFrom& operator=(const StdinFrom&) = delete;

 private:
  HANDLE saved_;
  HANDLE own_;
};

}  // namespace tessark
