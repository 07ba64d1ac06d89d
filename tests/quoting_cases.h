// Credentials, tool folders, projects and work folders with blanks, tabs,
// quotes and backslashes, each configured as it stands: the listing,
// history, get, import and checkout commands built from them must hand the
// clients exactly these values. Shared by the unit test, which splits the commands as the C
// runtime does, and the Windows test, which starts them as real processes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/multibyte.h"
#include "fake_platform.h"
#include "services/command_runner.h"
#include "services/settings.h"
#include "sourcesafe/history_reports.h"
#include "sourcesafe/listing.h"
#include "sourcesafe/version_source.h"
#include "subversion/skeleton.h"

namespace tessark {

struct QuotingCase {
  const char* name;
  std::string vssUser, vssPassword, svnUser, svnPassword;
  std::string vssProject;  ///< also the mirror root below the work folder
  std::string clientDir;   ///< holds the folders of both clients
  std::string workDir;
};

inline void PrintTo(const QuotingCase& c, std::ostream* os) {
  *os << c.name;
}

inline const std::vector<QuotingCase>& QuotingCases() {
  const std::string sep(1, kPathSeparator);
  static const std::vector<QuotingCase> cases = {
      {"Plain", "jo", "s3cret", "jo", "svn-pw", "$/P", "bin", "work"},
      {"Blanks", "Jane Doe", "pass word", "Jane Doe", "two words", "$/My Product", "Program Files",
       "Migration Work"},
      {"Quotes", "jo\"e", "say \"hi\"", "\"jo\"", "a\"b", "$/P\"q", "b\"in", "w\"rk"},
      {"QuoteAlone", "\"", "\"", "\"", "\"", "$/\"", "\"", "\""},
      {"BackslashesBeforeQuotes", "d\\\"o", "a\\\\\"b c", "x\\\"", "p\\\\\"w", "$/P\\\"", "b\\\"in",
       "w\\\\\"k"},
      // A trailing backslash must not eat the closing quote.
      {"TrailingBackslashes", "dom\\", "pw \\", "dom\\ x\\\\", "end \\", "$/P\\", "tools\\",
       "C:" + sep + "w dir" + sep},
      {"OnlyBackslashes", "\\\\", "\\", "\\\\srv\\", "\\\\\\", "$/\\\\", "\\\\", "\\"},
      {"Tabs", "a\tb", "t\tab", "u\tv", "p\tw", "$/P\tQ", "b\tin", "w\tk"},
      {"NoPasswords", "jo", "", "", "", "$/P", "bin", "work"},
      {"Mixed", "Jane \"JD\" Doe", "C:\\Pa\"th\\ \\\"x\\", "me\\\\", "\" lead and trail \\",
       "$/A \"B\"\\", "Program Files\\\\(x86) \"q\"", "My \\\"Work\\\" Dir"},
  };
  return cases;
}

/// The commands of a run that go to SourceSafe: the listing, a history, a get.
inline constexpr size_t kQuotedSourceSafeCommands = 3;

/// What one case's configuration makes of the first commands of a run.
struct QuotedRun {
  Settings settings;
  std::vector<std::string> commands;                ///< listing, history, get, import, checkout
  std::vector<std::vector<std::string>> arguments;  ///< what each client must receive
  std::vector<std::vector<std::string>> shown;      ///< the masked form, split the same way
  std::vector<std::string> echoed;                  ///< the lines DEBUG=1 echoes
};

inline QuotedRun RunQuotingCase(const QuotingCase& c) {
  const std::string sep(1, kPathSeparator);
  FakePlatform platform;
  const std::string vssDir = c.clientDir + sep + "vss", svnDir = c.clientDir + sep + "svn";
  platform.profile = {{"VSSWIN32", vssDir},           {"VSSDIR", "db"},
                      {"VSSPROJ", c.vssProject},      {"VSSUSER", c.vssUser},
                      {"VSSPASSWORD", c.vssPassword}, {"SVNWIN32", svnDir},
                      {"SVNUSER", c.svnUser},         {"SVNPASSWORD", c.svnPassword},
                      {"SVNURL", "svn://host/r"},     {"SVNPROJ", "$/P"},
                      {"WORKDIR", c.workDir},         {"DEBUG", "1"}};
  const std::string ssPath = platform.JoinPath(vssDir, kSsExeName);
  const std::string svnPath = platform.JoinPath(svnDir, kSvnExeName);
  platform.files = {{ssPath, ""}, {svnPath, ""}};
  platform.dirs = {platform.JoinPath("db", "data"), c.workDir};

  QuotedRun result;
  tessark::Settings settings;
  tessark::Run run(platform, settings);
  if (!LoadSettings(platform, "config.ini", &settings)) return result;
  std::string listedProject;
  BuildFileList(run, &listedProject);  // the listing stays empty: only its command counts here
  const std::string file = c.vssProject + "/f.txt";
  FileHistory history;
  ReadFileHistory(run, file, &history);
  const WorkingFile working = LocateWorkingFile(run, file);
  VersionSource(run).FetchVersion(working, {file, 1}, nullptr);
  run.projectDirs.insert(c.vssProject);
  CreateDirectories(run);
  ImportDirectories(run);
  result.settings = run.settings;
  result.commands = platform.commands;
  for (size_t at = platform.output.find("Running ["); at != std::string::npos;
       at = platform.output.find("Running [", at + 1)) {
    const size_t end = platform.output.find("]\n", at);
    result.echoed.push_back(platform.output.substr(at + 9, end - at - 9));
  }

  const std::string url = "svn://host/r/P";
  std::string root = run.settings.migrateDir + sep + c.vssProject.substr(2);
  ReplaceChar(root, '/', kPathSeparator, NoLeadBytes);
  std::vector<std::string> vssLogin, svnLogin, vssShown, svnShown;
  if (!c.vssUser.empty()) {
    vssLogin = {"-Y" + c.vssUser + (c.vssPassword.empty() ? "" : "," + c.vssPassword)};
    vssShown = {"-Y" + c.vssUser + (c.vssPassword.empty() ? "" : ",********")};
  }
  if (!c.svnUser.empty()) {
    svnLogin = {"--username", c.svnUser};
    svnShown = svnLogin;
  }
  if (!c.svnPassword.empty()) {
    svnLogin.insert(svnLogin.end(), {"--password", c.svnPassword});
    svnShown.insert(svnShown.end(), {"--password", "********"});
  }
  std::vector<std::string> addOptions = SplitCommandLine(kSvnAddOptions);
  auto commands = [&](const std::vector<std::string>& vss, const std::vector<std::string>& svn) {
    std::vector<std::vector<std::string>> all(5);
    all[0] = {ssPath, "DIR", c.vssProject, "-I-", "-R", "-O@" + c.workDir + kFileListName};
    all[0].insert(all[0].end(), vss.begin(), vss.end());
    all[1] = {ssPath, "HISTORY", "-I-", "-O@" + c.workDir + kFileHistName, file};
    all[1].insert(all[1].end(), vss.begin(), vss.end());
    all[2] = {ssPath, "GET", "-GTM", "-W", "-I-Y", "-GL" + working.directory, "-V1"};
    all[2].insert(all[2].end(), vss.begin(), vss.end());
    all[2].push_back(file);
    all[3] = {svnPath, "--message", "Initial import", "import"};
    all[3].insert(all[3].end(), addOptions.begin(), addOptions.end());
    all[3].push_back(url);
    all[3].insert(all[3].end(), svn.begin(), svn.end());
    all[4] = {svnPath, "--non-interactive", "checkout", url, root};
    all[4].insert(all[4].end(), svn.begin(), svn.end());
    return all;
  };
  result.arguments = commands(vssLogin, svnLogin);
  result.shown = commands(vssShown, svnShown);
  return result;
}

}  // namespace tessark
