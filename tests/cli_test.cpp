// The built program, run as a user runs it: no operator at the keyboard.
#ifndef _WIN32

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "helpers/temp_dir.h"

namespace tessark {
namespace {

// Compared with the program's whole output, byte for byte, so a change of wording there must be
// repeated here. The text ends without a line end.
const char kUsage[] =
    "Usage: Tessark <full path to config.ini>\n\n"
    "The configuration INI file should contain:\n"
    "[Settings]\n"
    "VSSWIN32=<dir> # VSS\\Win32 directory which contains ss.exe\n"
    "VSSDIR=<dir> #VSS repository directory (contains srcsafe.ini)\n"
    "VSSPROJ=<proj> #VSS project to start at (ie $/Product)\n"
    "VSSUSER=<user> #User to use for VSS commands, use blank for none\n"
    "VSSPASSWORD=<password> #password to use for VSS commands, blank is OK\n\n"
    "SVNWIN32=<dir> # SVN\\bin directory which contains svn.exe\n"
    "SVNUSER=<user> #User to use for SVN commands, use blank for none\n"
    "SVNPASSWORD=<password> #password to use for SVN commands, blank is OK\n"
    "SVNURL=<dir> #URL to use for the root of the check in\n\n"
    "SVNPROJ=<proj> #SVN project to start at (ie $/Product)\n"
    "WORKDIR=<dir> #Directory under which files and directories will be created as work "
    "progresses\n"
    "DEBUG=1 #turn on debug output, blank is OK\n"
    "AUTORETRY=1 #if a command fails to run, it will be run automatically 1 time before failing\n"
    "\n\nPress any key";

// The status is the program's exit code, or -1 if it did not exit normally, for instance after a
// signal.
struct Result {
  int status;
  std::string output;
};

// The arguments go through the shell as they stand, so a caller must quote a path that holds a
// blank. Input comes from /dev/null, so a wait for a key meets end of file instead of hanging the
// test.
Result RunTessark(const std::string& arguments) {
  char name[] = "/tmp/tessark-cli-XXXXXX";
  // mkstemp creates the file and writes its final name into the array. The descriptor is not
  // needed, since the shell opens the file again by name.
  int fd = mkstemp(name);
  close(fd);
  std::string command =
      std::string(TESSARK_EXE) + " " + arguments + " </dev/null >" + name + " 2>&1";
  int raw = std::system(command.c_str());
  std::ifstream in(name, std::ios::binary);
  // std::system returns a wait status, not an exit code, and WEXITSTATUS is meaningful only when
  // WIFEXITED holds.
  Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
                std::string(std::istreambuf_iterator<char>(in), {})};
  std::remove(name);
  return result;
}

// The three strings give the program no argument, two and three; it accepts exactly one.
TEST(Cli, WrongArgumentCountGivesTheUsageText) {
  for (const char* arguments : {"", "a.ini b.ini", "a b c"}) {
    Result r = RunTessark(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_EQ(r.output, kUsage) << arguments;
  }
}

TEST(Cli, ARejectedConfigurationPrintsItsReasonAboveTheUsage) {
  TempDir dir;
  const std::string ini = dir.path + "/bad config.ini";
  // Every rule fails; only the first is reported.
  std::ofstream(ini) << "[Settings]\r\nVSSWIN32=/nonexistent\r\nVSSDIR=/nonexistent\r\n"
                        "VSSPROJ=$\r\nSVNPROJ=$\r\nWORKDIR=/nonexistent\r\n";
  // The file name holds a blank; without the quotes the program would get two arguments and print
  // the usage alone, with no reason above it.
  Result r = RunTessark("\"" + ini + "\"");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.output,
            "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
            "(Looking for: /nonexistent/ss)\n" +
                std::string(kUsage));

  // A missing file reads as all defaults.
  r = RunTessark(dir.path + "/missing.ini");
  EXPECT_EQ(r.status, 2);
  // With no directory configured, the name looked for is a bare ss, without a separator in front.
  EXPECT_EQ(r.output,
            "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
            "(Looking for: ss)\n" +
                std::string(kUsage));
}

}  // namespace
}  // namespace tessark

#endif  // _WIN32
