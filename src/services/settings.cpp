/*
 * Turns the INI file's Settings section into a checked Settings value and later hands the
 * SourceSafe login to the environment. LoadSettings reads the required tool, project and folder
 * keys first, then passes its reader to LoadOrderKeys and LoadRunKeys for the optional ones. The
 * first broken rule prints a line and ends the load with false. LoadOrderKeys compares with svnUrl
 * and svnProject, so both must be stored before it runs. Only after every rule has passed are the
 * login and folders adjusted for HIDEPASSWORDS and DRYRUN, and PutLoginEnvironment acts on what
 * that adjustment stored.
 */
#include "services/settings.h"

#include <cstdlib>
#include <functional>
#include <utility>

#include "base/command_line.h"
#include "base/multibyte.h"

namespace tessark {

namespace {

constexpr const char* kSection = "Settings";

// Only `value` is folded, and only its ASCII letters, so `word` must be given in lower case. Both
// must end together: "TIME" equals "time", while "tim" stops at i = 3 with 'e' still left in the
// word and fails.
bool EqualsIgnoringCase(const std::string& value, const char* word) {
  size_t i = 0;
  for (; i < value.size() && word[i] != '\0'; ++i) {
    char c = value[i] >= 'A' && value[i] <= 'Z' ? static_cast<char>(value[i] + 32) : value[i];
    if (c != word[i]) return false;
  }
  return i == value.size() && word[i] == '\0';
}

// SVNPROJ and TAGS are written like SourceSafe paths, whose "\\" the
// program reads as "/" as well.
bool IsProjectPath(const std::string& value) {
  // The size is tested first, so an empty or one-character value never has its second character
  // looked at.
  return value.size() >= 2 && value[0] == '$' && (value[1] == '/' || value[1] == '\\');
}

// The keys that choose how the history is written; each is optional, and
// an empty value counts as absent.
bool LoadOrderKeys(Platform& platform, const std::function<std::string(const char*)>& read,
                   const std::string& svnBin, Settings* settings) {
  Settings& s = *settings;
  // ORDER comes before the other keys because needsTimeOrder and the tool checks at the end depend
  // on it. An empty value leaves the order as it was.
  std::string value = read("ORDER");
  if (EqualsIgnoringCase(value, "time")) {
    s.order = MigrationOrder::kTime;
  } else if (!value.empty() && !EqualsIgnoringCase(value, "file")) {
    Print(platform, "ORDER must be file or time\n");
    return false;
  }
  const bool timeOrder = s.order == MigrationOrder::kTime;
  // Asked only once a key is known to want time order, so SYNC=0 or TREE=current still passes with
  // ORDER=file.
  auto needsTimeOrder = [&](const char* key) {
    if (timeOrder) return true;
    Print(platform, "%s needs ORDER=time\n", key);
    return false;
  };

  value = read("CHANGESETWINDOW");
  if (!value.empty()) {
    if (!needsTimeOrder("CHANGESETWINDOW")) return false;
    // At most nine digits: 999999999 still fits a 32-bit long, so atol cannot overflow. The digit
    // test also refuses signs, blanks and fractions; 0 is accepted.
    if (value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) {
      Print(platform, "CHANGESETWINDOW must be a number of seconds, such as 120\n");
      return false;
    }
    s.changesetWindow = std::atol(value.c_str());
  }

  value = read("AUTHORS");
  if (!value.empty()) {
    if (!needsTimeOrder("AUTHORS")) return false;
    int badLine = 0;
    bool notUtf8 = false;
    // Read ahead of LoadRunKeys, which checks DRYRUN only later. Here anything but "1" simply
    // means that the authors file must be readable.
    const bool dryRun = read("DRYRUN") == "1";
    if (platform.ReadWholeFile(value, &s.authorsText) != ReadStatus::kOk) {
      // The dry run is where the file is made: its authors template.
      if (dryRun && !platform.PathExists(value)) {
        Print(platform,
              "AUTHORS names %s, which does not exist yet; the dry run goes on without it and "
              "writes its authors template\n",
              value.c_str());
        // Whatever the failed read left in the string, the parse below gets an empty text.
        s.authorsText.clear();
      } else {
        Print(platform, "AUTHORS must name a readable file of user names (cannot read %s)\n",
              value.c_str());
        return false;
      }
    }
    // One call reports two kinds of failure: notUtf8 picks the message, and badLine gives the line
    // number for both.
    if (!ParseAuthors(s.authorsText, &s.authors, &badLine, &notUtf8)) {
      if (notUtf8) {
        Print(platform, "AUTHORS must name a file in UTF-8 (%s:%d is not)\n", value.c_str(),
              badLine);
        return false;
      }
      Print(platform,
            "AUTHORS must name a file of lines \"SourceSafe name = svn name\" (%s:%d is not)\n",
            value.c_str(), badLine);
      return false;
    }
  }

  value = read("DATEFORMAT");
  if (!value.empty()) {
    if (!needsTimeOrder("DATEFORMAT")) return false;
    // The result is stored as the flag itself, since HistoriesDateOrder takes dateOrder only when
    // hasDateOrder is true.
    s.hasDateOrder = ReadDateOrderName(value, &s.dateOrder);
    if (!s.hasDateOrder) {
      Print(platform, "DATEFORMAT must be mdy, dmy or ymd\n");
      return false;
    }
  }

  value = read("FETCHJOBS");
  if (!value.empty()) {
    if (!needsTimeOrder("FETCHJOBS")) return false;
    // Text that is too long or not all digits becomes 0, which the range test below refuses with
    // the same message as a real 0. So "07" gives 7, but "007" is refused for its length.
    const int jobs = value.size() <= 2 && value.find_first_not_of("0123456789") == std::string::npos
                         ? std::atoi(value.c_str())
                         : 0;
    if (jobs < 1 || jobs > 32) {
      Print(platform, "FETCHJOBS must be a number from 1 to 32\n");
      return false;
    }
    s.fetchJobs = jobs;
  }

  value = read("SYNC");
  if (value == "1") {
    if (!needsTimeOrder("SYNC")) return false;
    s.sync = true;
  } else if (!value.empty() && value != "0") {
    Print(platform, "SYNC must be 0 or 1\n");
    return false;
  }

  value = read("TREE");
  if (EqualsIgnoringCase(value, "history")) {
    if (!needsTimeOrder("TREE")) return false;
    s.tree = TreeShape::kHistory;
  } else if (!value.empty() && !EqualsIgnoringCase(value, "current")) {
    Print(platform, "TREE must be current or history\n");
    return false;
  }

  value = read("TAGS");
  if (!value.empty()) {
    if (!needsTimeOrder("TAGS")) return false;
    // Both as they map into the repository, whose paths keep letter case.
    auto inRepository = [&platform](const std::string& path) {
      return "/" + BelowSvnUrl(path, platform.LeadByte());
    };
    // The leading slash gives the repository root a name of its own: SVNPROJ=$// passes its own
    // checks, maps to an empty path and becomes "/", the folder that `within` takes to hold
    // everything.
    const std::string tags = inRepository(value), project = inRepository(s.svnProject);
    // The slash after the prefix keeps siblings apart: "/Product/trunk2" starts with
    // "/Product/trunk", but its character at index 14 is '2', so it is not within.
    auto within = [](const std::string& path, const std::string& folder) {
      return path == folder || folder == "/" ||
             (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
              path[folder.size()] == '/');
    };
    // Tested both ways round, so tags below the project, the project below tags and the same path
    // twice are all refused. The size test catches a bare "$/".
    if (value.size() < 3 || within(tags, project) || within(project, tags)) {
      Print(platform,
            "TAGS must be a project path beside SVNPROJ, neither inside the other (such as "
            "SVNPROJ=$/Product/trunk and TAGS=$/Product/tags)\n");
      return false;
    }
    if (!IsProjectPath(value)) {
      Print(platform, "TAGS must be a project path beginning with $/, such as $/Product/tags\n");
      return false;
    }
    s.tags = value;
  }

  value = read("EXCLUDE");
  if (!ParseExclusions(value, platform.LeadByte(), &s.exclude)) {
    Print(platform,
          "EXCLUDE must be SourceSafe paths ($/Product/Binaries) and name patterns (*.exe), "
          "separated by ;\n");
    return false;
  }

  value = read("TARGET");
  if (EqualsIgnoringCase(value, "load")) {
    // needsTimeOrder is not used here: its line would say that TARGET as such needs time order,
    // though TARGET=workingcopy goes with either order.
    if (!timeOrder) {
      Print(platform, "TARGET=load needs ORDER=time\n");
      return false;
    }
    s.target = MigrationTarget::kLoad;
  } else if (!value.empty() && !EqualsIgnoringCase(value, "workingcopy")) {
    Print(platform, "TARGET must be workingcopy or load\n");
    return false;
  }

  // A local repository gets its authors and dates from svnadmin, which
  // needs no hook; a stream goes into any other one through svnrdump.
  auto findTool = [&](const char* program, const char* fileName, CommandArg* exe) {
    // The tool is looked for in the SVNWIN32 directory, beside svn, and `exe` is written only when
    // the file is there.
    const std::string path = platform.JoinPath(svnBin, fileName);
    if (!platform.PathExists(path)) {
      Print(platform,
            "SVNWIN32 does not point at the SVN\\bin directory which contains the %s.exe "
            "file. (Looking for: %s)\n",
            program, path.c_str());
      return false;
    }
    *exe = QuotedIfBlank(path, platform.LeadByte());
    return true;
  };
  const bool local = s.svnUrl.size() >= 7 && EqualsIgnoringCase(s.svnUrl.substr(0, 7), "file://");
  if (timeOrder && local && !findTool("svnadmin", kSvnadminExeName, &s.svnadminExe)) return false;
  if (s.target == MigrationTarget::kLoad && !local &&
      !findTool("svnrdump", kSvnrdumpExeName, &s.svnrdumpExe)) {
    return false;
  }
  return true;
}

// The keys that shape how a run shows itself, or whether it writes at all.
bool LoadRunKeys(Platform& platform, const std::function<std::string(const char*)>& read,
                 Settings* settings) {
  // Progress is on by default, so "auto" and an empty value change nothing; "1" is refused.
  std::string value = read("PROGRESS");
  if (value == "0") {
    settings->progress = false;
  } else if (!value.empty() && !EqualsIgnoringCase(value, "auto")) {
    Print(platform, "PROGRESS must be auto or 0\n");
    return false;
  }
  value = read("DRYRUN");
  if (value == "1") {
    settings->dryRun = true;
  } else if (!value.empty() && value != "0") {
    Print(platform, "DRYRUN must be 0 or 1\n");
    return false;
  }
  value = read("HIDEPASSWORDS");
  if (value == "1") {
    settings->hidePasswords = true;
  } else if (!value.empty() && value != "0") {
    Print(platform, "HIDEPASSWORDS must be 0 or 1\n");
    return false;
  }
  value = read("RESUME");
  if (value == "1") {
    settings->resume = true;
  } else if (!value.empty() && value != "0") {
    Print(platform, "RESUME must be 0 or 1\n");
    return false;
  }
  // Can be judged only now that both keys have been read.
  if (settings->resume && settings->dryRun) {
    Print(platform,
          "RESUME=1 does not go with DRYRUN=1: a dry run neither continues a run nor keeps a "
          "journal\n");
    return false;
  }
  return true;
}

}  // namespace

std::string BelowSvnUrl(const std::string& setting, LeadByteTest isLead) {
  std::string below = setting.substr(std::min<size_t>(2, setting.size()));
  // Replacing comes before trimming, so that a final backslash is removed as well. The lead-byte
  // test is for double-byte characters, whose second byte can have the value of a backslash.
  ReplaceChar(below, '\\', '/', isLead);
  while (!below.empty() && below.back() == '/') below.pop_back();
  return below;
}

// Absent optional keys leave their fields untouched, so `settings` should arrive with its
// defaults. After a failure the fields read up to then stay written, and the value is not fit for
// use.
bool LoadSettings(Platform& platform, const std::string& iniPath, Settings* settings) {
  Settings& s = *settings;
  const LeadByteTest isLead = platform.LeadByte();
  // The default argument lets the same lambda serve as the one-argument function that
  // LoadOrderKeys and LoadRunKeys take.
  auto read = [&](const char* key, const char* defaultValue = "") {
    return platform.ReadProfileString(kSection, key, defaultValue, iniPath);
  };

  std::string ssPath = platform.JoinPath(read("VSSWIN32"), kSsExeName);
  if (!platform.PathExists(ssPath)) {
    Print(platform,
          "VSSWIN32 does not point at the VSS\\Win32 directory which contains the ss.exe file. "
          "(Looking for: %s)\n",
          ssPath.c_str());
    return false;
  }
  s.ssExe = QuotedIfBlank(ssPath, isLead);

  s.ssDir = read("VSSDIR");
  std::string dataPath = platform.JoinPath(s.ssDir, "data");
  if (!platform.PathExists(dataPath)) {
    Print(platform,
          "VSSDIR does not VSS repository (with a Data directory beneath it).  (Looking for: %s)\n",
          dataPath.c_str());
    return false;
  }

  std::string value = read("VSSPROJ");
  // The shortest value that passes has three characters, such as $/a; the root $/ is refused.
  if (value.size() < 3) {
    Print(platform, "VSSPROJ is not set (also must have a project name e.g. $/myProject)\n");
    return false;
  }
  s.vssProject = value;

  // User, comma and password stand together after -Y, in one pair of
  // quotes when they hold a blank: -Y"user,pass word".
  const std::string user = read("VSSUSER");
  // Declared outside the branch because the HIDEPASSWORDS step near the end needs it. Without
  // VSSUSER it stays empty, as VSSPASSWORD is not read at all.
  std::string vssPassword;
  if (!user.empty()) {
    vssPassword = read("VSSPASSWORD");
    const std::string& password = vssPassword;
    s.vssLogin = Switch("-Y", QuotedIfBlank(user, isLead));
    if (!password.empty()) {
      // Shown with the quotes the whole login is written in.
      const CommandArg login = QuotedIfBlank(user + "," + password, isLead);
      std::string shown = EscapeQuotes(user) + ",********";
      // The quotes follow the real login, not the masked text: with the password "pass word" the
      // line shows -Y"user,********", although the mask itself holds no blank.
      if (login.text[0] == '"') shown = "\"" + shown + "\"";
      s.vssLogin = Secret(Switch("-Y", login), Switch("-Y", CommandArg(shown)));
    }
  }

  // Kept for LoadOrderKeys, which looks for svnadmin and svnrdump in the same directory.
  const std::string svnBin = read("SVNWIN32");
  std::string svnPath = platform.JoinPath(svnBin, kSvnExeName);
  if (!platform.PathExists(svnPath)) {
    Print(platform,
          "SVNWIN32 does not point at the SVN\\bin directory which contains the svn.exe file. "
          "(Looking for: %s)\n",
          svnPath.c_str());
    return false;
  }
  s.svnExe = QuotedIfBlank(svnPath, isLead);

  value = read("SVNUSER");
  s.svnUser = value;
  if (!value.empty()) s.svnUserOption = {"--username", Quoted(value)};

  // Unlike the user name, a password without a blank or a quote stays bare.
  const std::string svnPassword = read("SVNPASSWORD");
  if (!svnPassword.empty()) {
    s.svnPasswordOption = {"--password", Secret(AsNeeded(svnPassword), "********")};
  }

  s.svnUrl = read("SVNURL");
  if (s.svnUrl.empty()) {
    Print(platform, "SVNURL is not set (must be the URL of the repository to check in to)\n");
    return false;
  }

  value = read("SVNPROJ");
  if (value.size() < 3) {
    Print(platform, "SVNPROJ is not set (also must have a project name e.g. $/myProject)\n");
    return false;
  }
  // Its first two characters are dropped on the way into the repository.
  if (!IsProjectPath(value)) {
    Print(platform, "SVNPROJ must be a project path beginning with $/, such as $/Product\n");
    return false;
  }
  s.svnProject = value;

  value = read("WORKDIR");
  if (!platform.PathExists(value)) {
    Print(platform, "WORKDIR does not point at an existing directory\n");
    return false;
  }
  // A relative folder would move with every change of the current
  // directory: the checkout would land inside the working copy.
  if (!platform.FullPath(value, &s.workDir)) {
    Print(platform, "WORKDIR cannot be made a full path (%s)\n", value.c_str());
    return false;
  }
  // Runs once svnUrl, svnProject and the full workDir are stored. No folder has been created yet,
  // so a rule that fails in either call leaves the disk unchanged.
  if (!LoadOrderKeys(platform, read, svnBin, &s) || !LoadRunKeys(platform, read, &s)) return false;
  // Must be taken before the dry run moves workDir, or the journal would be looked for in the dry
  // run's own folder.
  s.journalDir = s.workDir;
  // HIDEPASSWORDS is known only after LoadRunKeys, so the options built above are replaced here:
  // the emptied vssLogin takes -Y off the command line, and ssUser and ssPassword carry the login
  // to PutLoginEnvironment.
  if (s.hidePasswords) {
    s.vssLogin = CommandArg();
    s.ssUser = user;
    s.ssPassword = vssPassword;
    // The bytes as they stand: a line end would fail the login.
    if (!svnPassword.empty()) {
      s.svnPasswordOption = {WithInput("--password-from-stdin", svnPassword)};
    }
  }
  // A dry run keeps its work files apart and leaves the work area of a
  // real run as it finds it.
  if (s.dryRun) {
    // With WORKDIR C:\work, workDir becomes its _dryrun folder and migrateDir the _migrate folder
    // below that, while journalDir stays C:\work.
    s.workDir = platform.JoinPath(s.workDir, kDryRunFolder);
    platform.MakeDirectory(s.workDir);
  }
  s.migrateDir = platform.JoinPath(s.workDir, "_migrate");
  if (!s.dryRun) platform.MakeDirectory(s.migrateDir);

  // These two keys never fail the load: atoi turns text that is no number into 0, and any number
  // but 1 means off.
  s.debugOutput = std::atoi(read("DEBUG", "0").c_str()) == 1;
  s.autoRetry = std::atoi(read("AUTORETRY", "0").c_str()) == 1;
  return true;
}

void PutLoginEnvironment(Platform& platform, const Settings& settings) {
  // Without a user the variables stay as the environment has them, even when HIDEPASSWORDS=1.
  if (!settings.hidePasswords || settings.ssUser.empty()) return;
  platform.PutEnvironment("SSUSER=" + settings.ssUser);
  // As -Yuser without a password: none, whatever the environment held.
  if (settings.ssPassword.empty()) {
    platform.RemoveEnvironment("SSPWD");
  } else {
    platform.PutEnvironment("SSPWD=" + settings.ssPassword);
  }
}

}  // namespace tessark
