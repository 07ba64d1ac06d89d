// What every platform layer promises about reading a report file, checked
// against the real file system of the platform the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace tessark {
namespace {

TEST(PlatformFiles, ReadWholeFileKeepsEveryByte) {
  namespace fs = std::filesystem;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tessark-files-" + std::to_string(stamp));
  fs::create_directories(dir);
  const std::string base = dir.string() + kPathSeparator;
  Platform& platform = SystemPlatform();
  const std::string bytes("line\r\nnul\0byte\r\n", 16);
  std::ofstream(base + "f.txt", std::ios::binary) << bytes;
  std::ofstream(base + "empty.txt", std::ios::binary).close();
  std::string content;
  EXPECT_EQ(platform.ReadWholeFile(base + "f.txt", &content), ReadStatus::kOk);
  EXPECT_EQ(content, bytes);
  EXPECT_EQ(platform.ReadWholeFile(base + "empty.txt", &content), ReadStatus::kOk);
  EXPECT_EQ(content, "");
  EXPECT_EQ(platform.ReadWholeFile(base + "missing.txt", &content), ReadStatus::kOpenFailed);
  EXPECT_EQ(platform.ReadWholeFile(dir.string(), &content), ReadStatus::kOpenFailed);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tessark
