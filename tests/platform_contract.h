// What every platform layer must do, with real processes and real files:
// the cases are written once (platform_contract.cpp) and compiled into the
// POSIX test program and the Windows one (run under wine), each of which
// instantiates them with its own layer and what differs between the
// systems. The cases of one layer alone stay in its own test file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/platform.h"

namespace tessark {

/// Something set for as long as the object lives (a standard stream of
/// ours taken from or sent to a file, a time zone).
using Scope = std::shared_ptr<void>;

/// One system's layer, its test child (helpers/child.cpp) and the few
/// facts of the system the shared cases depend on.
struct PlatformUnderTest {
  const char* name;
  Platform& (*layer)();        ///< the layer under test
  std::string child;           ///< the test child's full path
  std::string childFromDir;    ///< the child started by a relative path from its own folder
  std::string missingProgram;  ///< a full path where no program is
  std::string nullDevice;      ///< a file that reads as empty at once: no operator
  /// How long a child may take to start and write a line.
  uint32_t startMs;
  /// The start errors of the system; 0 where it has no fixed one.
  int fileNotFound;    ///< a program or stream file that is not there
  int folderNotFound;  ///< a stream file whose folder is not there
  int streamIsFolder;  ///< an output file that is a folder
  int inputTwice;      ///< input from memory and from a file at once
  int inputTooLarge;   ///< more input from memory than a pipe holds
  int noWorkingDir;    ///< a working folder that is not there
  /// A line end the child writes to standard error (text mode on Windows).
  std::string errorLineEnd;
  std::function<Scope(const std::string&path)> inputFrom, outputTo;
  std::function<void(const std::string& path)> makeReadOnly;
  /// True while the process with this id runs, or has ended but was not
  /// waited for yet.
  std::function<bool(const std::string& pid)> running;
  /// The local time of `zone` (a tz name) for as long as the result lives;
  /// null when the layer cannot be put into that zone from inside the
  /// process.
  std::function<Scope(const std::string& zone)> inZone;
};

inline void PrintTo(const PlatformUnderTest& p, std::ostream* os) {
  *os << p.name;
}

class PlatformContract : public ::testing::TestWithParam<PlatformUnderTest> {};

}  // namespace tessark
