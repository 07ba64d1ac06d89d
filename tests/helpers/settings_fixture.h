// The settings the tests start from: a [Settings] block for the tests that
// load one, and the loaded settings for those that drive a module with
// scripted clients. Each test changes only what it is about.
#pragma once

#include <string>

#include "fake_platform.h"
#include "services/settings.h"

namespace tessark {

/// A [Settings] block on which every rule passes: the clients in "vss" and
/// "svnbin", the database in "db", `project` into file:///r under the same
/// name, WORKDIR "work"; the client files and the folders it names are there.
inline void ConfigureSettingsBlock(FakePlatform& p, const std::string& project = "$/P") {
  const std::string sep(1, kPathSeparator);
  p.profile = {{"VSSWIN32", "vss"},    {"VSSDIR", "db"},        {"VSSPROJ", project},
               {"SVNWIN32", "svnbin"}, {"SVNURL", "file:///r"}, {"SVNPROJ", project},
               {"WORKDIR", "work"}};
  p.files = {{"vss" + sep + kSsExeName, ""}, {"svnbin" + sep + kSvnExeName, ""}};
  p.dirs = {"db" + sep + "data", "work"};
}

/// Loaded settings for clients named "ss", "svn" and "svnadmin": $/P into
/// $/P, WORKDIR `workDir` with its mirror tree `workDir`/_migrate.
inline Settings RunSettings(const std::string& workDir = "w") {
  Settings s;
  s.ssExe = "ss";
  s.svnExe = "svn";
  s.svnadminExe = "svnadmin";
  s.vssProject = s.svnProject = "$/P";
  s.workDir = workDir;
  s.migrateDir = workDir + kPathSeparator + "_migrate";
  return s;
}

}  // namespace tessark
