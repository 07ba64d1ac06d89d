// A fresh folder for one test, on either system: removed with its content
// when the test passed, kept with its path printed when it failed, so that
// what the test left can be looked into.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <stdlib.h>
#endif

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tessark {

class TempDir {
 public:
  /// kInMemory: below /dev/shm where there is one, for a test whose many
  /// small syncs (a repository's commits) would wait for a disk.
  enum Place { kOnDisk, kInMemory };

  explicit TempDir(Place place = kOnDisk) {
#ifdef _WIN32
    (void)place;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The long form, as the current directory reads back.
    char longTemp[MAX_PATH];
    DWORD n = GetLongPathNameA(temp, longTemp, MAX_PATH);
    std::string base = n > 0 && n < MAX_PATH ? std::string(longTemp, n) : std::string(temp);
    if (!base.empty() && base.back() == '\\') base.pop_back();
    // A name no folder has yet: one of an earlier process may be there.
    static int count = 0;
    for (int tries = 0; tries < 1000 && path.empty(); ++tries) {
      const std::string name = base + "\\tessark-test-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(++count);
      if (CreateDirectoryA(name.c_str(), nullptr)) path = name;
    }
#else
    const char* tmp = std::getenv("TMPDIR");
    std::string name = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    if (place == kInMemory && SystemPlatform().PathExists("/dev/shm")) name = "/dev/shm";
    name += "/tessark-test-XXXXXX";
    if (mkdtemp(&name[0]) != nullptr) path = name;
#endif
    if (path.empty()) ADD_FAILURE() << "no temporary folder could be made";
  }
  ~TempDir() {
    if (path.empty()) return;
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "The failed test's folder is kept: %s\n", path.c_str());
    } else {
      SystemPlatform().RemoveTree(path);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string path;
};

}  // namespace tessark
