// The INI configuration: reading, validating, and the command-line
// fragments derived from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/authors.h"
#include "base/command_line.h"
#include "base/dates.h"
#include "base/exclusions.h"
#include "base/multibyte.h"
#include "platform/platform.h"

namespace tessark {

enum class MigrationOrder {
  kFile,  ///< file after file, each file's versions in turn (the default)
  kTime,  ///< every version in check-in order, grouped into changesets
};

/// The folder below WORKDIR that a dry run works in.
inline constexpr const char* kDryRunFolder = "_dryrun";

/// What the tree around the versions is (TREE).
enum class TreeShape {
  kCurrent,  ///< today's listing from the import on (the default)
  kHistory,  ///< as the projects' own histories say it was at each moment
};

enum class MigrationTarget {
  kWorkingCopy,  ///< svn commit from a working copy (the default)
  kLoad,         ///< a dump stream loaded by svnadmin or svnrdump (time order)
};

/// The validated configuration, written by LoadSettings. The run state
/// holds it read only; only the driver changes it after that (VSSPROJ takes
/// the listing's spelling).
/// In the command-line fragments (tool paths, login, user and password
/// options) a quote, and a run of backslashes before one, is escaped by the
/// C runtime's rules, so that the clients receive exactly the values.
struct Settings {
  bool debugOutput = false;  ///< echo every command line before it starts
  bool autoRetry = false;    ///< one automatic retry of a failed command
  CommandArg ssExe;          ///< VSSWIN32 joined with the client's name, quoted if it has a blank
  std::string ssDir;         ///< VSSDIR, the value of SSDIR
  std::string vssProject;    ///< VSSPROJ, such as $/Product
  CommandArg vssLogin;       ///< -Yuser[,password], quoted after -Y if it has a blank; or empty
  CommandArg svnExe;         ///< SVNWIN32 joined with the client's name, quoted if it has a blank
  std::vector<CommandArg> svnUserOption;      ///< --username "user", or none
  std::vector<CommandArg> svnPasswordOption;  ///< --password value (quoted if needed), or none
  std::string svnUrl;                         ///< SVNURL
  std::string svnProject;                     ///< SVNPROJ, such as $/Product
  std::string workDir;                        ///< WORKDIR: work files and the mirror tree
  std::string journalDir;  ///< WORKDIR itself, where the journal lies, also for a dry run
  std::string migrateDir;  ///< WORKDIR joined with "_migrate": the mirror tree

  // The optional keys.
  MigrationOrder order = MigrationOrder::kFile;  ///< ORDER
  int64_t changesetWindow = 120;  ///< CHANGESETWINDOW: seconds between check-ins of one changeset
  Authors authors;                ///< AUTHORS: the file's mapping
  std::string authorsText;        ///< AUTHORS: the file as read
  bool hasDateOrder = false;      ///< DATEFORMAT given
  DateOrder dateOrder = DateOrder::kMdy;
  std::string svnUser;     ///< SVNUSER: the author of versions without a user
  CommandArg svnadminExe;  ///< time order into a file:// URL: svnadmin beside svn
  int32_t fetchJobs = 1;   ///< FETCHJOBS: how many ss GETs may run at once (time order)
  bool progress = true;    ///< PROGRESS: the status line on a terminal (auto); 0: never
  bool dryRun = false;     ///< DRYRUN: report what a run would do; workDir is then its folder

  MigrationTarget target = MigrationTarget::kWorkingCopy;  ///< TARGET
  CommandArg svnrdumpExe;  ///< TARGET=load into any other URL: svnrdump beside svn
  bool resume = false;     ///< RESUME=1: continue the interrupted run of WORKDIR's journal
  bool sync = false;       ///< SYNC=1: add what was checked in since WORKDIR's finished run
  TreeShape tree = TreeShape::kCurrent;  ///< TREE
  /// TAGS, written like SVNPROJ ("$/Product/tags"): where labels become
  /// tags; empty: no tags.
  std::string tags;
  /// EXCLUDE: the SourceSafe paths and name patterns left out everywhere.
  Exclusions exclude;
  /// HIDEPASSWORDS=1: no password on any command line. The SourceSafe
  /// login goes into the client's environment (SSUSER, SSPWD) in place of
  /// -Y, and svn and svnrdump read their password from standard input.
  bool hidePasswords = false;
  std::string ssUser;      ///< HIDEPASSWORDS=1: VSSUSER, for SSUSER
  std::string ssPassword;  ///< HIDEPASSWORDS=1: VSSPASSWORD, for SSPWD
};

/// Reads and validates the INI file at `iniPath` into `settings`, in key
/// order; at the first rule that fails prints its one reason line and
/// returns false. Creates `migrateDir` once every rule has passed; a dry
/// run creates its own folder below WORKDIR instead, its `workDir`.
/// SVNPROJ or TAGS ("$/Product\\trunk/") as the path below SVNURL it names
/// ("Product/trunk"): without its first two characters, with forward
/// slashes and no final one.
std::string BelowSvnUrl(const std::string& setting, LeadByteTest isLead);

bool LoadSettings(Platform& platform, const std::string& iniPath, Settings* settings);

/// With HIDEPASSWORDS=1, puts the SourceSafe login into the environment
/// that every later child inherits; without it, or without VSSUSER, does
/// nothing. Called once, before the first child starts and before any
/// thread that starts children.
void PutLoginEnvironment(Platform& platform, const Settings& settings);

}  // namespace tessark
