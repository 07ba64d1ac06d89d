#include "subversion/skeleton.h"

#include <algorithm>
#include <string>

#include "base/command_line.h"
#include "base/dates.h"
#include "base/multibyte.h"
#include "plan/plan.h"
#include "services/command_runner.h"
#include "sourcesafe/version_source.h"

namespace tessark {

namespace {

// A project path without its "$/" (the first two characters, whatever they are).
std::string WithoutPrefix(const std::string& projectPath) {
  return projectPath.substr(std::min<size_t>(2, projectPath.size()));
}

// The local directory that mirrors `projectPath` below `migrateDir`.
std::string MirrorPath(const Run& run, const std::string& projectPath) {
  std::string path = run.settings.migrateDir + kPathSeparator + WithoutPrefix(projectPath);
  ReplaceChar(path, '/', kPathSeparator, run.isLead);
  return path;
}

bool SeparateWorkingCopy(const Run& run) {
  return run.settings.tree == TreeShape::kHistory;
}

// Makes every prefix of `path` in turn, so that missing parents come first;
// existing ones fail quietly. An empty prefix (a path from the root) names none.
void MakeDirectoryChain(Run& run, const std::string& path) {
  for (size_t at = FindChar(path, kPathSeparator, run.isLead); at != std::string::npos;
       at = FindChar(path, kPathSeparator, run.isLead, at + 1)) {
    if (at > 0) run.platform.MakeDirectory(path.substr(0, at));
  }
  run.platform.MakeDirectory(path);
}

}  // namespace

std::string ProjectUrl(const Run& run) {
  std::string url = run.settings.svnUrl + "/" + UrlPathPart(WithoutPrefix(run.settings.svnProject));
  ReplaceChar(url, '\\', '/', run.isLead);
  return url;
}

namespace {

// A line of `svn update` that marks a conflict: four status columns, one of
// them C, then a blank.
bool ReportsConflict(const std::string& output) {
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.size() < 6 || line[4] != ' ') continue;
    bool status = true, conflict = false;
    for (int i = 0; i < 4; ++i) {
      status = status && std::string(" ADUCGERB").find(line[i]) != std::string::npos;
      conflict = conflict || line[i] == 'C';
    }
    if (status && conflict) return true;
  }
  return false;
}

// Cleans, reverts and updates the working copy; false when it is not there,
// or any of these fails or reports a conflict. A reverted addition stays on
// disk, where the update would find it in the way of the file that the
// interrupted commit added, so the unversioned files go once more after the
// revert.
bool RestoreWorkingCopy(Run& run) {
  const Settings& s = run.settings;
  const std::string root = WorkingCopyRoot(run);
  if (!run.platform.PathExists(run.platform.JoinPath(root, ".svn"))) return false;
  const Command cleanup = SvnCommand(s, {"cleanup", "--remove-unversioned", Quoted(PegSafe(root))});
  std::string output;
  return RunCommand(run, cleanup) &&
         RunCommand(run,
                    SvnCommand(s, {"revert", "--recursive", "--quiet", Quoted(PegSafe(root))})) &&
         RunCommand(run, cleanup) &&
         RunForOutput(run, SvnServerCommand(s, {"update"}, PegSafe(root)), &output) &&
         !ReportsConflict(output);
}

}  // namespace

bool BringBackWorkingCopy(Run& run) {
  Print(run.platform, "##### Restoring the working copy\n");
  return RestoreWorkingCopy(run) || CheckOutProject(run);
}

std::string LocalProjectRoot(const Run& run) {
  return MirrorPath(run, run.settings.vssProject);
}

std::string WorkingCopyRoot(const Run& run) {
  if (!SeparateWorkingCopy(run)) return LocalProjectRoot(run);
  return run.settings.workDir + kPathSeparator + kCheckoutFolderName;
}

std::string WorkingCopyPath(const Run& run, const std::string& projectPath) {
  if (!SeparateWorkingCopy(run)) {
    const WorkingFile file = LocateWorkingFile(run, projectPath);
    return file.directory + kPathSeparator + file.name;
  }
  std::string project = run.settings.vssProject;
  while (!project.empty() && project.back() == '/') project.pop_back();
  std::string path = WorkingCopyRoot(run);
  if (projectPath.size() <= project.size() + 1) return path;
  std::string below = RelativePath(projectPath, run.settings.vssProject);
  ReplaceChar(below, '/', kPathSeparator, run.isLead);
  return path + kPathSeparator + below;
}

bool CreateDirectories(Run& run) {
  Print(run.platform, "##### Creating directories\n");
  for (const std::string& entry : run.projectDirs) MakeDirectoryChain(run, MirrorPath(run, entry));
  return true;
}

bool ImportDirectories(Run& run, const std::vector<std::string>* folders) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  Print(platform, "##### Importing directories\n");
  platform.RemoveFile(s.workDir + kImportDirsName);

  const std::string url = ProjectUrl(run);
  const std::string root = WorkingCopyRoot(run);
  if (SeparateWorkingCopy(run)) {
    platform.RemoveTree(root);
    MakeDirectoryChain(run, root);
    if (folders == nullptr) {
      for (const std::string& dir : run.projectDirs)
        MakeDirectoryChain(run, WorkingCopyPath(run, dir));
    } else {
      for (const std::string& dir : *folders) MakeDirectoryChain(run, WorkingCopyPath(run, dir));
    }
  }
  // The import takes whatever its current directory is, so it must not run
  // from anywhere but the project root. Its URL is read as it stands, an
  // "@" included.
  if (!platform.PathExists(root)) {
    Print(platform, "Cannot enter the local project root %s; nothing was imported\n", root.c_str());
    return false;
  }
  Command import{s.svnExe, "--message",    Quoted("Initial import"),
                 "import", kSvnAddOptions, Quoted(url)};
  import.Option(s.svnUserOption).Option(s.svnPasswordOption);
  ChildStreams inRoot;
  inRoot.directory = root;
  if (!RunCommand(run, import, inRoot)) return false;
  return CheckOutProject(run);
}

bool SignImport(Run& run, const RevisionProperties& properties, int32_t revision, int64_t date) {
  return (!run.settings.svnUser.empty() ||
          SetRevisionAuthor(run, properties, revision, std::string())) &&
         SetRevisionProperty(run, properties, revision, "svn:date", SvnDate(date));
}

bool CheckOutProject(Run& run) {
  const Settings& s = run.settings;
  const std::string url = ProjectUrl(run);
  const std::string root = WorkingCopyRoot(run);
  if (SeparateWorkingCopy(run)) {
    // The mirror tree holds the places the versions are fetched to.
    Print(run.platform, "Cleaning %s\n", root.c_str());
    run.platform.RemoveTree(root);
  } else {
    CleanWorkArea(run);
  }
  // A root that ends in a separator (VSSPROJ written as $/Product/) must not
  // escape its closing quote on Windows. The folder is read as it stands.
  Command checkout{s.svnExe, "--non-interactive", "checkout", Quoted(PegSafe(url)), Quoted(root)};
  checkout.Option(s.svnUserOption).Option(s.svnPasswordOption);
  return RunCommand(run, checkout);
}

}  // namespace tessark
