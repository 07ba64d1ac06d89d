// tessark-verify: compares every version of every file of a SourceSafe
// project, as its client gives it, with the Subversion project that a
// migration made of it, at the revision whose message ends in "(vss N)".
// After a migration in check-in order (ORDER=time) it finds a version by
// its line of a changeset's message too, and checks the revisions' authors,
// dates and order.
//
//   tessark-verify <full path to config.ini>
//
// The INI file is the one the migration ran with. Exit status 0 when every
// version is there with the same bytes, 1 otherwise, 2 on a bad argument or
// configuration.
//
// This file is the run: the listing, the checks in their order, the
// closing line and the exit status.
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/exclusions.h"
#include "clients.h"
#include "file_checks.h"
#include "findings.h"
#include "platform/platform.h"
#include "reports.h"
#include "services/command_runner.h"
#include "services/settings.h"
#include "subversion/svn_client.h"
#include "tags.h"
#include "time_promises.h"
#include "tree_checks.h"

namespace verify {

namespace {

constexpr int kExitSame = 0;
constexpr int kExitDiffers = 1;
constexpr int kExitUsage = 2;

// EXCLUDE: what the migration leaves out is not checked.
std::set<std::string> Kept(const Clients& clients, std::set<std::string> listed) {
  for (auto it = listed.begin(); it != listed.end();) {
    it = tessark::IsExcluded(clients.settings.exclude, *it, clients.platform.LeadByte())
             ? listed.erase(it)
             : std::next(it);
  }
  return listed;
}

// The tree's checks ask the clients through the verifier's own commands.
std::unique_ptr<TreeChecks> MakeTreeChecks(Clients& c, const std::string& projectUrl) {
  TreeClients clients;
  clients.platform = &c.platform;
  clients.svn = [&c](const std::string& subcommand, const std::string& url, std::string* out) {
    int code = 0;
    if (!c.Run(c.SvnCommand(subcommand, url), &code) || code != 0) return false;
    *out = c.Read(c.outPath);
    return true;
  };
  clients.projectReport = [&c](const std::string& project, std::string* report) {
    return c.ProjectReport(project, report);
  };
  clients.get = [&c](const std::string& file, int version, std::string* bytes) {
    const std::string getDir = c.scratch + tessark::kPathSeparator + "get";
    return c.Get(file, version, getDir,
                 getDir + tessark::kPathSeparator + file.substr(file.rfind('/') + 1), bytes);
  };
  clients.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
  return std::make_unique<TreeChecks>(std::move(clients), projectUrl, c.settings.vssProject);
}

int Verify(Clients& clients) {
  tessark::Platform& platform = clients.platform;
  tessark::Settings& settings = clients.settings;
  const tessark::Settings& s = settings;
  clients.Begin();
  Findings findings;

  std::string listing;
  const std::string listPath = clients.scratch + tessark::kFileListName;
  if (!clients.SourceSafeReport(
          tessark::Command{s.ssExe, "DIR", tessark::AsNeeded(s.vssProject), "-I-", "-R",
                           tessark::ReportSwitch(listPath), s.vssLogin}
              .Text(),
          s.vssProject, listPath, true, &listing)) {
    platform.RemoveTree(clients.scratch);
    return kExitDiffers;
  }
  if (!ListingIsWhole(listing)) {
    std::printf(
        "the SourceSafe listing of %s was cut short (it does not end in its item(s) "
        "line)\n",
        s.vssProject.c_str());
    platform.RemoveTree(clients.scratch);
    return kExitDiffers;
  }
  // The migration's folders and paths follow the listing's spelling.
  settings.vssProject = ListedProject(listing, s.vssProject);
  const std::map<std::string, int> listedPins = ListedPins(listing);
  // Below VSSPROJ the tree stands at SVNURL/SVNPROJ, as the migration put it.
  std::string projectUrl = s.svnUrl + "/" + tessark::UrlPathPart(s.svnProject.substr(2));
  for (char& c : projectUrl) c = c == '\\' ? '/' : c;
  std::string project = s.vssProject;
  if (project.back() != '/') project += '/';
  // With TREE=history: where versions landed, and the tree's own checks.
  std::unique_ptr<TreeChecks> tree;
  if (s.tree == tessark::TreeShape::kHistory) {
    std::vector<std::string> dirs, listed;
    const std::string stem = project.substr(0, project.size() - 1);
    for (const std::string& dir : Kept(clients, ListedProjects(listing))) {
      if (dir == stem || dir.compare(0, project.size(), project) == 0) dirs.push_back(dir);
    }
    for (const std::string& file : Kept(clients, ListedFiles(listing))) {
      if (file.compare(0, project.size(), project) == 0) listed.push_back(file);
    }
    tree = MakeTreeChecks(clients, projectUrl);
    if (!tree->Begin(dirs, listed)) {
      platform.RemoveTree(clients.scratch);
      return kExitDiffers;
    }
  }
  int files = 0;
  for (const std::string& file : Kept(clients, ListedFiles(listing))) {
    if (file.compare(0, project.size(), project) != 0) continue;
    ++files;
    CheckFile(clients, tree.get(), listedPins, file,
              projectUrl + "/" + tessark::UrlPathPart(file.substr(project.size())), &findings);
  }
  if (files == 0) {
    std::printf("Nothing to check: SourceSafe lists no file below %s\n", s.vssProject.c_str());
    platform.RemoveTree(clients.scratch);
    return kExitDiffers;
  }
  if (!s.tags.empty()) {
    std::set<std::string> projects, files;
    for (const std::string& dir : Kept(clients, ListedProjects(listing))) {
      if (dir + "/" == project || dir.compare(0, project.size(), project) == 0) {
        projects.insert(dir);
      }
    }
    for (const std::string& file : Kept(clients, ListedFiles(listing))) {
      if (file.compare(0, project.size(), project) == 0) files.insert(file);
    }
    CheckTags(clients, tree != nullptr, projectUrl, projects, files, &findings);
  }
  if (s.order == tessark::MigrationOrder::kTime && !findings.timeFiles.empty()) {
    CheckTimes(clients, &findings);
  }
  if (tree) tree->Finish();

  const Findings& f = findings;
  std::printf("%d versions checked, %d differ, %d missing", f.checked, f.differ, f.missing);
  if (f.unchanged > 0) std::printf(", %d unchanged", f.unchanged);
  if (f.outside > 0) std::printf(", %d checked in outside the project", f.outside);
  if (tree) std::printf(", %d differences in the tree", tree->problems());
  if (!s.tags.empty()) std::printf(", %d tags checked, %d differ", f.tagsChecked, f.tagsDiffer);
  std::printf("\n");
  platform.RemoveTree(clients.scratch);
  const bool treeDiffers = tree && (tree->problems() > 0 || tree->unreadable());
  return f.differ == 0 && f.missing == 0 && !f.unreadable && !f.revisionsDiffer && !treeDiffers &&
                 f.tagProblems == 0
             ? kExitSame
             : kExitDiffers;
}

}  // namespace

}  // namespace verify

int main(int argc, char** argv) {
  tessark::Platform& platform = tessark::SystemPlatform();
  if (argc != 2) {
    std::printf("Usage: tessark-verify <full path to config.ini>\n");
    return verify::kExitUsage;
  }
  tessark::Settings settings;
  if (!tessark::LoadSettings(platform, argv[1], &settings)) return verify::kExitUsage;
  verify::Clients clients(platform, settings);
  int status = verify::Verify(clients);
  // The loader creates the mirror root; it goes again unless a run left something in it.
  std::error_code ignored;
  std::filesystem::remove(settings.migrateDir, ignored);
  return status;
}
