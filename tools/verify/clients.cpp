/*
 * Turns each question to SourceSafe or Subversion into a command line, runs it through RunCaptured
 * and reads the answer back from files. Begin must come first, since it sets the paths and the
 * environment the other calls depend on. All runs share one output and one error file, so a caller
 * has to read a result before it starts the next command.
 */
#include "clients.h"

#include <algorithm>
#include <cstdio>

#include "capture.h"
#include "plan/plan.h"
#include "services/command_runner.h"

namespace verify {

using tessark::AsNeeded;

void Clients::Begin() {
  platform.PutEnvironment("SSDIR=" + settings.ssDir);
  tessark::PutLoginEnvironment(platform, settings);
  scratch = platform.JoinPath(settings.workDir, "_verify");
  // Removed and made again so that nothing left by an earlier run can pass for a fresh result.
  platform.RemoveTree(scratch);
  platform.MakeDirectory(scratch);
  platform.MakeDirectory(scratch + tessark::kPathSeparator + "get");
  outPath = scratch + tessark::kPathSeparator + "out.txt";
  errPath = scratch + tessark::kPathSeparator + "err.txt";
}

// True means only that the command ran; whether it succeeded is in `exitCode`, so callers test
// both.
bool Clients::Run(const std::string& commandLine, int* exitCode,
                  const std::optional<std::string>& input) {
  std::string error;
  if (RunCaptured(commandLine, input, outPath, errPath, exitCode, &error)) return true;
  std::printf("cannot run %s\n", error.c_str());
  return false;
}

bool Clients::Run(const tessark::Command& command, int* exitCode) {
  return Run(command.Text(), exitCode, command.Input());
}

std::string Clients::Read(const std::string& path) {
  std::string content;
  platform.ReadWholeFile(path, &content);
  return content;
}

std::string Clients::FirstErrorLine() {
  std::string text = Read(errPath);
  if (text.empty()) text = Read(outPath);
  // Without a line break find_first_of gives npos and substr keeps the whole text.
  return text.substr(0, text.find_first_of("\r\n"));
}

bool Clients::SourceSafeReport(const std::string& commandLine, const std::string& item,
                               const std::string& reportPath, bool nothingFoundIsEmpty,
                               std::string* report) {
  platform.RemoveFile(reportPath);
  int code = 0;
  if (!Run(commandLine, &code)) return false;
  // Exit status 1 passes as a valid answer only if the caller said that finding nothing is
  // acceptable; any other nonzero status is a failure.
  if (code != 0 && !(code == 1 && nothingFoundIsEmpty)) {
    // The client writes its error into the report file it was given.
    std::string why = FirstErrorLine();
    if (why.empty()) {
      why = Read(reportPath);
      // The position is capped at the size because erase throws beyond it: for a text of 3
      // characters without a line break it becomes erase(3), which removes nothing.
      why.erase(std::min(why.find_first_of("\r\n"), why.size()));
    }
    std::printf("cannot read %s from SourceSafe: %s\n", item.c_str(), why.c_str());
    return false;
  }
  *report = Read(reportPath);
  return true;
}

bool Clients::ProjectReport(const std::string& project, std::string* report) {
  const std::string path = platform.JoinPath(scratch, "ProjHist.txt");
  return SourceSafeReport(tessark::Command{settings.ssExe, "HISTORY", AsNeeded(project), "-I-",
                                           tessark::ReportSwitch(path), settings.vssLogin}
                              .Text(),
                          project, path, false, report);
}

// With --non-interactive svn fails instead of waiting for an answer at a prompt nobody sees.
tessark::Command Clients::SvnCommand(const std::string& subcommand,
                                     const std::string& target) const {
  tessark::Command command{settings.svnExe, subcommand, "--non-interactive"};
  command.Option(settings.svnUserOption).Option(settings.svnPasswordOption).Add(AsNeeded(target));
  return command;
}

// `fetched` must be the path the client writes to inside `getDir`. It is deleted first so that a
// version fetched earlier under the same name is not taken for this one.
bool Clients::Get(const std::string& file, int version, const std::string& getDir,
                  const std::string& fetched, std::string* source) {
  const tessark::Settings& s = settings;
  platform.RemoveFile(fetched);
  int code = 0;
  if (!Run(tessark::Command{s.ssExe, "GET", "-GTM", "-W", "-I-Y", "-GL\"" + getDir + "\"",
                            "-V" + std::to_string(version), s.vssLogin, AsNeeded(file)}
               .Text(),
           &code) ||
      code != 0) {
    return false;
  }
  *source = Read(fetched);
  return true;
}

// The label and the folder are quoted because either may hold spaces. False covers both a command
// that did not start and one that ended with a nonzero status.
bool Clients::GetLabelled(const std::string& label, const std::string& item, bool recursive,
                          const std::string& folder) {
  platform.RemoveTree(folder);
  platform.MakeDirectory(folder);
  tessark::Command command{settings.ssExe, "GET", "-W", "-I-Y", "-GL\"" + folder + "\""};
  if (recursive) command.Add("-R");
  command.Add("-VL\"" + label + "\"").Add(settings.vssLogin).Add(AsNeeded(item));
  int code = 0;
  return Run(command.Text(), &code) && code == 0;
}

std::string Clients::RelativeUtf8(const std::string& file) {
  // Reads the project from the shared settings at each call, so a spelling changed there takes
  // effect at once.
  const std::string relative = tessark::RelativePath(file, settings.vssProject);
  std::string utf8;
  return platform.ToUtf8(relative, &utf8) ? utf8 : relative;
}

}  // namespace verify
