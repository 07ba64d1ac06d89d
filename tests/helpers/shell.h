// Shell command lines for the tests that set up and read real Subversion
// repositories (POSIX only).
#pragma once

#ifndef _WIN32

#include <cstdio>
#include <string>

namespace tessark {

/// Runs `command` with /bin/sh; its standard output, and its wait status
/// in `status`.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  return output;
}

/// `text` as one word of a shell command line, whatever it holds.
inline std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace tessark

#endif  // _WIN32
