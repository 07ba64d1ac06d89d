// What every platform layer promises about reading a report file, checked
// against the real file system of the platform the tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tessark {
namespace {

TEST(PlatformFiles, ReadWholeFileKeepsEveryByte) {
  namespace fs = std::filesystem;
  // Clock ticks in the folder name keep separate runs from sharing files.
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tessark-files-" + std::to_string(stamp));
  fs::create_directories(dir);
  const std::string base = dir.string() + kPathSeparator;
  Platform& platform = SystemPlatform();
  // The explicit length keeps the zero byte and what follows; without it the string would end
  // after "nul", at 9 bytes instead of 16.
  const std::string bytes("line\r\nnul\0byte\r\n", 16);
  // Binary mode stops Windows from changing the line ends. The temporary stream closes at the end
  // of the statement, so the bytes are on file before they are read.
  std::ofstream(base + "f.txt", std::ios::binary) << bytes;
  std::ofstream(base + "empty.txt", std::ios::binary).close();
  std::string content;
  EXPECT_EQ(platform.ReadWholeFile(base + "f.txt", &content), ReadStatus::kOk);
  EXPECT_EQ(content, bytes);
  EXPECT_EQ(platform.ReadWholeFile(base + "empty.txt", &content), ReadStatus::kOk);
  // The string still held the 16 bytes of the previous read, so this also shows that an empty file
  // clears it.
  EXPECT_EQ(content, "");
  EXPECT_EQ(platform.ReadWholeFile(base + "missing.txt", &content), ReadStatus::kOpenFailed);
  // A folder counts as a file that cannot be opened, on every platform.
  EXPECT_EQ(platform.ReadWholeFile(dir.string(), &content), ReadStatus::kOpenFailed);
  std::error_code ignored;
  // The error_code form does not throw, so a failed cleanup cannot fail the test.
  fs::remove_all(dir, ignored);
}

// A relative folder is made full from the current directory; a full one
// stays byte for byte, whatever it looks like.
TEST(PlatformFiles, FullPathFixesARelativeFolderAndKeepsAFullOne) {
  namespace fs = std::filesystem;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tessark-full-" + std::to_string(stamp));
  fs::create_directories(dir / "sub dir");
  Platform& platform = SystemPlatform();
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  const fs::path saved = fs::current_path();
  ASSERT_TRUE(platform.ChangeDirectory(dir.string()));
  std::string full;
  std::vector<std::string> relative = {"sub dir", "." + std::string(1, kPathSeparator) + "sub dir"};
#ifdef _WIN32
  // A drive letter without a separator, as in "C:sub dir", starts from the current directory of
  // that drive.
  relative.push_back(dir.string().substr(0, 2) + "sub dir");  // relative to the drive
#endif
  for (const std::string& path : relative) {
    ASSERT_TRUE(platform.FullPath(path, &full)) << path;
    EXPECT_TRUE(fs::path(full).is_absolute()) << full;
    // Compares the folders themselves, not their spelling, because the temporary path may lead
    // through a link.
    EXPECT_TRUE(fs::equivalent(full, dir / "sub dir")) << full;
  }
#ifdef _WIN32
  const char* fullOnes[] = {"C:\\x\\..\\y\\", "C:/a//b", "\\\\server\\share\\", "\\rooted", "/x"};
#else
  // Doubled separators, dots and a missing folder all stay as typed.
  const char* fullOnes[] = {"/tmp//x/./y/", "/", "/no such folder/.."};
  EXPECT_FALSE(platform.FullPath("no such folder", &full));
#endif
  for (const char* path : fullOnes) {
    ASSERT_TRUE(platform.FullPath(path, &full)) << path;
    EXPECT_EQ(full, path);
  }
  // Must come before the removal, since Windows does not remove a folder that is the current
  // directory.
  fs::current_path(saved);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// The load target's batch files: pieces written, other files' bytes
// appended from an offset, and the first bytes and size of a file.
TEST(PlatformFiles, OutputFileWritesPiecesAndAppendsFiles) {
  namespace fs = std::filesystem;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const fs::path dir = fs::temp_directory_path() / ("tessark-output-" + std::to_string(stamp));
  fs::create_directories(dir);
  const std::string base = dir.string() + kPathSeparator;
  Platform& platform = SystemPlatform();
  // Larger than any buffer, so that appending crosses pieces.
  std::string large(200000, '\0');
  // The pattern repeats every 251 bytes, a prime, so a piece copied from an offset wrong by a
  // power of two shows up as a difference.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  ASSERT_TRUE(platform.WriteWholeFile(base + "large.bin", large));
  ASSERT_TRUE(platform.WriteWholeFile(base + "empty.bin", ""));

  std::unique_ptr<OutputFile> out = platform.CreateOutputFile(base + "out.bin");
  ASSERT_TRUE(out != nullptr);
  EXPECT_TRUE(out->Write("head\r\n"));
  EXPECT_TRUE(out->AppendFile(base + "large.bin", 0, large.size()));
  EXPECT_TRUE(out->AppendFile(base + "empty.bin", 0, 0));
  EXPECT_TRUE(out->Write(std::string(70000, 'w')));
  // Offset 150000 plus 50000 ends exactly at the file's last byte, which still succeeds.
  EXPECT_TRUE(out->AppendFile(base + "large.bin", 150000, 50000));
  // Only one byte exists from 199999 on. The call fails, yet that byte has been written, and both
  // the count and the content below include it.
  EXPECT_FALSE(out->AppendFile(base + "large.bin", 199999, 2)) << "a file shorter than asked";
  EXPECT_FALSE(out->AppendFile(base + "missing.bin", 0, 1));
  // 6 + 200000 + 70000 + 50000 + 1 = 320007; the missing file adds nothing.
  EXPECT_EQ(out->BytesWritten(), 6 + large.size() + 70000 + 50000 + 1);
  EXPECT_TRUE(out->Close());
  std::string content;
  ASSERT_EQ(platform.ReadWholeFile(base + "out.bin", &content), ReadStatus::kOk);
  // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of thousands of bytes.
  EXPECT_TRUE(content == "head\r\n" + large + std::string(70000, 'w') + large.substr(150000) +
                             large.substr(199999, 1));

  std::string head;
  uint64_t size = 0;
  EXPECT_TRUE(platform.ReadFileHead(base + "large.bin", 1024, &head, &size));
  // The size is that of the whole file, although at most 1024 bytes are returned.
  EXPECT_EQ(size, large.size());
  EXPECT_TRUE(head == large.substr(0, 1024));
  EXPECT_TRUE(platform.ReadFileHead(base + "empty.bin", 1024, &head, &size));
  // Both outputs still held the large file's values, so they must be overwritten even for an empty
  // file.
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(head, "");
  EXPECT_FALSE(platform.ReadFileHead(base + "missing.bin", 1024, &head, &size));
  // Missing parent folders are not created; the result is null instead.
  EXPECT_TRUE(platform.CreateOutputFile(base + "no such folder" + kPathSeparator + "x") == nullptr);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace tessark
