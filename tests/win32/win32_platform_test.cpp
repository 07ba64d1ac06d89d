// The Win32 platform layer with real processes, files and standard input:
// the shared cases (platform_contract.cpp) and those of this layer alone.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "platform/platform.h"
#include "platform_contract.h"
#include "win32_test_util.h"

namespace tessark {
namespace {

const std::string kChild = TestBinaryDir() + "\\win32_child.exe";

// Our standard output handle replaced by a file opened without inheritance,
// as a parent may hand one over, for as long as the object lives.
class StdoutTo {
 public:
  explicit StdoutTo(const std::string& path)
      : saved_(GetStdHandle(STD_OUTPUT_HANDLE)),
        own_(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                         nullptr)) {
    SetStdHandle(STD_OUTPUT_HANDLE, own_);
  }
  ~StdoutTo() {
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(own_);
  }
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  HANDLE saved_;
  HANDLE own_;
};

std::string ReadBytes(const std::string& path) {
  std::string text;
  SystemPlatform().ReadWholeFile(path, &text);
  return text;
}

// What a relayed child wrote, per stream, and how often the wait looked up.
struct Relayed final : ChildRelay {
  std::vector<std::string> lines[2];  // standard output, standard error
  int ticks = 0;
  void Line(std::string_view line, bool error) override { lines[error].emplace_back(line); }
  void Tick() override { ++ticks; }
};

// Children created from two threads at once never inherit each other's
// files: the file a finished command wrote can be removed at once, though
// children started beside it are still running.
TEST(Win32StartedChildren, ChildrenCreatedFromTwoThreadsShareNoFiles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  std::thread beside([&] {
    for (int i = 0; i < 20; ++i) {
      ChildId id = 0;
      const std::string output = dir.path + "\\job" + std::to_string(i) + ".txt";
      if (!platform.StartCapturedChild(child + " --sleep 100", output, 30000, &id).started)
        continue;
      size_t which = 0;
      ChildOutcome outcome;
      platform.WaitForChildren({id}, 30000, &which, &outcome);
    }
  });
  int kept = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string output = dir.path + "\\run" + std::to_string(i) + ".txt";
    platform.RunChild(child + " --print x", {"", output}, 30000);
    if (!DeleteFileA(output.c_str())) ++kept;
  }
  beside.join();
  EXPECT_EQ(kept, 0);
}

// A child given handles of its own inherits those alone: never a handle
// that another thread has made inheritable for a child of its own.
TEST(Win32StartedChildren, AChildInheritsOnlyItsOwnHandles) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  // The stray handle's value lies above every handle a child opens for
  // itself, so that the child finds it only when it was inherited.
  std::vector<HANDLE> below(512);
  for (HANDLE& handle : below) handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  const HANDLE stray = CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  for (HANDLE handle : below) CloseHandle(handle);
  ASSERT_NE(stray, nullptr);
  const std::string line =
      QuoteArgument(kChild) + " --handle " + std::to_string(reinterpret_cast<uintptr_t>(stray));
  const std::string output = dir.path + "\\out.txt";
  ChildOutcome outcome = platform.RunChild(line, {"", output}, 30000);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(ReadBytes(output), "not inherited\n") << "RunChild";

  Relayed relay;
  outcome = platform.RunChildRelayed(line, ChildStreams(), 30000, relay);
  EXPECT_EQ(outcome.exitCode, 0u);
  EXPECT_EQ(relay.lines[0], std::vector<std::string>{"not inherited\n"}) << "RunChildRelayed";

  ChildId id = 0;
  ASSERT_TRUE(platform.StartCapturedChild(line, output, 30000, &id).started);
  size_t which = 0;
  ASSERT_TRUE(platform.WaitForChildren({id}, 30000, &which, &outcome));
  EXPECT_EQ(ReadBytes(output), "not inherited\n") << "StartCapturedChild";
  CloseHandle(stray);
}

// A relayed child (svn while the status line is shown) started while the
// fetching thread starts its gets ends with its own lines, and the gets'
// files are free the moment each get ends.
TEST(Win32StartedChildren, ARelayEndsWhileChildrenAreStartedBesideIt) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string child = QuoteArgument(kChild);
  int kept = 0;
  std::thread beside([&] {
    for (int i = 0; i < 10; ++i) {
      ChildId id = 0;
      const std::string output = dir.path + "\\job" + std::to_string(i) + ".txt";
      if (!platform.StartCapturedChild(child + " --sleep 300", output, 30000, &id).started)
        continue;
      size_t which = 0;
      ChildOutcome outcome;
      platform.WaitForChildren({id}, 30000, &which, &outcome);
      if (!DeleteFileA(output.c_str())) ++kept;
    }
  });
  for (int i = 0; i < 10; ++i) {
    Relayed relay;
    ChildOutcome outcome =
        platform.RunChildRelayed(child + " --sleep 150 --print x", ChildStreams(), 30000, relay);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(relay.lines[0], std::vector<std::string>{"x\n"});
  }
  beside.join();
  EXPECT_EQ(kept, 0);
}

// LockFileEx locks belong to a handle, so a second lock in this process
// stands in for another run: refused, with the holder's id still readable.
TEST(Win32LockFile, HeldByTheFirstAndReadableBeside) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string path = dir.path + "\\Tessark.lock";
  WriteBytes(path, "an earlier run's longer text");
  std::string text;
  ASSERT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kLocked);
  EXPECT_EQ(platform.LockFileExclusive(path, &text), LockStatus::kHeld);
  EXPECT_EQ(text, std::to_string(GetCurrentProcessId())) << "the earlier text replaced";
  EXPECT_EQ(platform.LockFileExclusive(dir.path + "\\no\\such\\Tessark.lock", &text),
            LockStatus::kFailed);
}

TEST(Win32Console, ReadKeyTakesAPipeByteByByte) {
  Platform& platform = SystemPlatform();
  HANDLE readEnd, writeEnd;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  DWORD written;
  WriteFile(writeEnd, "Y", 1, &written, nullptr);
  CloseHandle(writeEnd);
  {
    StdinFrom keys(readEnd);
    EXPECT_EQ(platform.ReadKey(), 'Y');
    EXPECT_EQ(platform.ReadKey(), -1);  // the pipe is closed
  }
}

TEST(Win32Files, ReadWholeFileSharesNothing) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  WriteBytes(dir.path + "\\f.txt", "x");
  std::string content;
  ASSERT_EQ(platform.ReadWholeFile(dir.path + "\\f.txt", &content), ReadStatus::kOk);
  // A report that its writer still holds open cannot be read.
  HANDLE held = CreateFileA((dir.path + "\\f.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(platform.ReadWholeFile(dir.path + "\\f.txt", &content), ReadStatus::kOpenFailed);
  CloseHandle(held);
}

TEST(Win32Files, RemoveTreeStepsOutOfATreeThatHoldsTheCurrentDirectory) {
  TempDir dir;
  Platform& platform = SystemPlatform();
  const std::string root = dir.path + "\\_migrate";
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(root + "\\Product"));
  const std::string saved = CurrentDirectory();
  ASSERT_TRUE(platform.ChangeDirectory(root + "\\Product"));
  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_FALSE(platform.PathExists(root));
  EXPECT_EQ(CurrentDirectory(), dir.path);
  platform.ChangeDirectory(saved);

  // A current directory beside the tree stays where it is.
  ASSERT_TRUE(platform.MakeDirectory(root));
  ASSERT_TRUE(platform.MakeDirectory(dir.path + "\\_migrate2"));
  ASSERT_TRUE(platform.ChangeDirectory(dir.path + "\\_migrate2"));
  EXPECT_TRUE(platform.RemoveTree(root));
  EXPECT_EQ(CurrentDirectory(), dir.path + "\\_migrate2");
  platform.ChangeDirectory(saved);
}

TEST(Win32Files, JoinPathTakesDrivesAndPathsBeyondMaxPath) {
  Platform& platform = SystemPlatform();
  EXPECT_EQ(platform.JoinPath("C:\\VSS\\win32", "ss.exe"), "C:\\VSS\\win32\\ss.exe");
  EXPECT_EQ(platform.JoinPath("C:\\VSS\\win32\\", "ss.exe"), "C:\\VSS\\win32\\ss.exe");
  EXPECT_EQ(platform.JoinPath("C:\\Program Files\\svn", "svn.exe"),
            "C:\\Program Files\\svn\\svn.exe");
  EXPECT_EQ(platform.JoinPath("", "ss.exe"), "ss.exe");
  // Beyond MAX_PATH PathAppendA refuses; the message still shows the path.
  const std::string longPath = "C:\\" + std::string(300, 'a');
  EXPECT_EQ(platform.JoinPath(longPath, "ss.exe"), longPath + "\\ss.exe");
}

// A child that the console's Ctrl-C ended (STATUS_CONTROL_C_EXIT) is no
// failure to act on while interrupts are armed: the wait for it holds
// until the interrupt ends the process, or a few seconds pass when none
// does. Unarmed, it is a failure at once. (Wine without a console cannot
// send the console's events, so the interrupt itself is not run here.)
TEST(Win32Interrupt, AChildThatCtrlCEndedHoldsTheWaitWhileArmed) {
  Platform& platform = SystemPlatform();
  const std::string line = QuoteArgument(kChild) + " --exit -1073741510";
  for (bool armed : {false, true}) {
    SCOPED_TRACE(armed ? "armed" : "unarmed");
    if (armed) platform.OnInterrupt([] { return std::string("Interrupted\n"); });
    const ULONGLONG start = GetTickCount64();
    const ChildOutcome outcome = platform.RunChild(line, 60000);
    const ULONGLONG took = GetTickCount64() - start;
    platform.OnInterrupt(nullptr);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, static_cast<uint32_t>(STATUS_CONTROL_C_EXIT));
    if (armed) {
      EXPECT_GE(took, 4900u);
    } else {
      EXPECT_LT(took, 4000u);
    }
  }
}

// The tests run with the ANSI code page 1252 (run.sh), whose letters all
// have a UTF-8 form.
TEST(Win32Text, ToUtf8ConvertsFromTheAnsiCodePage) {
  ASSERT_EQ(GetACP(), 1252u);
  std::string utf8;
  EXPECT_TRUE(
      SystemPlatform().ToUtf8("Gr\xFC\xDF"
                              "e \x80",
                              &utf8));
  EXPECT_EQ(utf8,
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x82\xAC");
  EXPECT_TRUE(SystemPlatform().ToUtf8("", &utf8));
  EXPECT_EQ(utf8, "");
}

PlatformUnderTest Win32Layer() {
  PlatformUnderTest p;
  p.name = "Win32";
  p.layer = &SystemPlatform;
  p.child = kChild;
  p.childFromDir = "win32_child.exe";
  p.missingProgram = TestBinaryDir() + "\\missing.exe";
  p.nullDevice = "NUL";
  p.startMs = 1500;
  p.fileNotFound = ERROR_FILE_NOT_FOUND;
  p.folderNotFound = ERROR_PATH_NOT_FOUND;
  p.streamIsFolder = 0;
  p.inputTwice = 0;
  p.inputTooLarge = 0;
  p.noWorkingDir = 0;
  p.errorLineEnd = "\r\n";  // standard error in text mode
  p.inputFrom = [](const std::string& path) { return Scope(std::make_shared<StdinFrom>(path)); };
  // A handle that is not inheritable, as a parent may hand one over.
  p.outputTo = [](const std::string& path) { return Scope(std::make_shared<StdoutTo>(path)); };
  p.makeReadOnly = [](const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
  };
  p.running = [](const std::string& pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) != WAIT_OBJECT_0;
    CloseHandle(process);
    return running;
  };
  // Wine takes the system's zone from TZ when a process starts (Windows
  // itself has no such variable for these calls), and a TZ put into the
  // environment later is not seen: CMake runs the test once per zone.
  p.inZone = [](const std::string& zone) {
    const char* tz = std::getenv("TZ");
    return tz != nullptr && zone == tz ? Scope(std::make_shared<int>(0)) : Scope();
  };
  return p;
}

INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract, ::testing::Values(Win32Layer()));

}  // namespace
}  // namespace tessark
