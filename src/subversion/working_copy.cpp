// A step in the working copy: the versions-only steps of both orders (get,
// svn add, one commit, the author and date) and the commit helpers.
#include "subversion/working_copy.h"

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/dates.h"
#include "services/command_runner.h"
#include "subversion/skeleton.h"
#include "subversion/working_copy_steps.h"

namespace tessark {

bool AddMessage(const WorkingCopy& target, const std::string& message, Command* command) {
  Platform& platform = target.run.platform;
  const Settings& s = target.run.settings;
  if (target.properties == nullptr) {
    command->Add({"--message", Quoted(message)});
    return true;
  }
  std::string utf8;
  if (!platform.ToUtf8(message, &utf8)) {
    Print(platform, "The message \"%s\" cannot be converted to UTF-8\n", message.c_str());
    return false;
  }
  const std::string path = s.workDir + kCommitMessageName;
  if (!platform.WriteWholeFile(path, utf8)) {
    Print(platform, "Failed to write %s\n", path.c_str());
    return false;
  }
  command->Add({"--file", Quoted(path), "--encoding", "UTF-8"});
  return true;
}

bool CommitCommand(const WorkingCopy& target, const std::string& message, Command* command,
                   std::initializer_list<CommandArg> depth) {
  const Settings& s = target.run.settings;
  *command = Command{s.svnExe, "commit", "--quiet", "--non-interactive"};
  command->Add(depth).Option(s.svnUserOption).Option(s.svnPasswordOption);
  return AddMessage(target, message, command);
}

bool CommitListed(const WorkingCopy& target, const std::string& message, const std::string& targets,
                  std::initializer_list<CommandArg> depth) {
  Run& run = target.run;
  const std::string path = run.settings.workDir + kCommitTargetsName;
  Command command;
  return run.platform.WriteWholeFile(path, targets) &&
         CommitCommand(target, message, &command, depth) &&
         RunCommand(run, command.Add({"--targets", Quoted(path)}));
}

bool SignRevision(WorkingCopy& target, const PlanStep& step, StepResult* result) {
  Run& run = target.run;
  // Dates strictly increase over the migration, whatever the clocks said.
  const int64_t date = StepDate(step.date, target.lastDate);
  if (!SetRevisionAuthor(run, *target.properties, result->revision, step.author)) return false;
  if (!SetRevisionProperty(run, *target.properties, result->revision, "svn:date", SvnDate(date))) {
    return false;
  }
  target.lastDate = date;
  return true;
}

namespace {

bool SetProperties(WorkingCopy& target, const PlanStep& step, const std::string& changedFile,
                   StepResult* result) {
  result->revision = LastChangedRevision(target.run, changedFile);
  return result->revision != 0 && SignRevision(target, step, result);
}

}  // namespace

std::string ProjectPathUrl(const Run& run, const std::string& projectPath) {
  std::string project = run.settings.vssProject;
  while (!project.empty() && project.back() == '/') project.pop_back();
  if (projectPath.size() <= project.size() + 1) return ProjectUrl(run);
  return ProjectUrl(run) + "/" + UrlPathPart(RelativePath(projectPath, run.settings.vssProject));
}

StepResult WriteStep(WorkingCopy& target, const PlanStep& step) {
  if (InTags(step)) return WriteTagStep(target, step);
  if (!step.operations.empty() || !step.landings.empty()) return WriteTreeStep(target, step);
  Run& run = target.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string resultPath = s.workDir + kGetResultName;
  StepResult result;

  // The folders the step makes are added first, each without what it
  // holds, and committed with its files.
  std::vector<std::string> folders;
  for (const std::string& project : step.folders) {
    const WorkingFile place = LocateWorkingFile(run, project);
    folders.push_back(place.directory + kPathSeparator + place.name);
    platform.MakeDirectory(folders.back());
    if (!RunCommand(run, Command{s.svnExe, "add", kSvnAddOptions, "--depth", "empty",
                                 Quoted(PegSafe(folders.back()))})) {
      Print(platform, "Failed to add folder: %s\n", project.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  }

  PlanStep fetched = step;
  fetched.versions.clear();
  std::vector<WorkingFile> files;
  std::string changedFile;  // a file whose bytes changed, to read the revision from
  for (const FileVersion& version : step.versions) {
    WorkingFile file = LocateWorkingFile(run, version.projectPath);
    switch (target.source->FetchVersion(file, version, &target.nextStamp)) {
      case Fetch::kFailed:
        result.outcome = Outcome::kIncomplete;
        result.failed.push_back(version);
        continue;
      case Fetch::kChanged:
        if (changedFile.empty()) changedFile = file.directory + kPathSeparator + file.name;
        break;
      case Fetch::kIdentical:
        break;
    }
    fetched.versions.push_back(version);
    files.push_back(std::move(file));
  }
  if (fetched.versions.empty() && folders.empty()) return result;

  // One file is added and committed in its own directory, as the default
  // order always did; several are committed from the work folder.
  const bool single = files.size() == 1 && folders.empty();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = fetched.versions[i].projectPath;
    if (target.versioned.count(path) != 0) continue;
    platform.RemoveFile(resultPath);
    ChildStreams inFolder;
    inFolder.directory = files[i].directory;
    if (!RunCommand(
            run,
            Command{s.svnExe, "add", kSvnAddOptions, Quoted(PegSafe(SvnFileName(files[i].name)))},
            inFolder)) {
      Print(platform, "Failed to add file: %s\n", path.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
    target.versioned.insert(path);
    result.added.push_back(path);
  }

  const std::string message = StepMessage(fetched, s.vssProject);
  if (single) {
    platform.RemoveFile(resultPath);
    Command commit;
    ChildStreams inFolder;
    inFolder.directory = files[0].directory;
    if (!CommitCommand(target, message, &commit) ||
        !RunCommand(run, commit.Add(Quoted(PegSafe(SvnFileName(files[0].name)))), inFolder)) {
      Print(platform, "Failed to commit file: %s\n", fetched.versions[0].projectPath.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  } else {
    std::string targets;
    for (const std::string& folder : folders) targets += PegSafe(folder) + "\n";
    for (const WorkingFile& file : files) {
      targets += PegSafe(file.directory + kPathSeparator + file.name) + "\n";
    }
    platform.RemoveFile(resultPath);
    if (!CommitListed(target, message, targets, {"--non-recursive"})) {
      Print(platform, "Failed to commit the changeset of %s and %d more files\n",
            fetched.versions.empty() ? step.folders[0].c_str()
                                     : fetched.versions[0].projectPath.c_str(),
            static_cast<int>(files.size() + folders.size() - 1));
      result.outcome = Outcome::kFailed;
      return result;
    }
  }
  if (changedFile.empty() && !folders.empty()) changedFile = folders.front();
  result.committed = !changedFile.empty();
  if (result.committed && target.properties != nullptr &&
      !SetProperties(target, fetched, changedFile, &result)) {
    result.outcome = Outcome::kFailed;
  }
  return result;
}

bool ReportLanded(const WorkingCopy& target, size_t index, StepResult result, LandingSink& sink) {
  StepLanding landing;
  landing.step = index;
  landing.committed = result.committed;
  landing.revision = result.revision;
  if (target.properties != nullptr) landing.date = target.lastDate;
  landing.added = std::move(result.added);
  landing.failed = std::move(result.failed);
  landing.nextStamp = target.nextStamp;
  landing.outcome = result.outcome;
  return sink.StepLanded(landing);
}

}  // namespace tessark
