#include "subversion/working_copy.h"

#include <vector>

#include "base/command_line.h"
#include "base/dates.h"
#include "base/multibyte.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// The commit of `message`, always in quotes (one that ends in a backslash
// must not eat the closing quote). A time-order message names every
// version of its changeset and may outgrow what one argument (128 KiB on
// Linux) or a whole command line (32,767 characters on Windows) can hold:
// it goes in a work file, without a final line end, which would become
// part of svn:log; in UTF-8, as the load target writes svn:log, whatever
// the clients' locale. False when that file cannot be written.
bool CommitCommand(const WorkingCopy& target, const std::string& message, Command* command) {
  Platform& platform = target.run.platform;
  const Settings& s = target.run.settings;
  *command = Command{s.svnExe, "commit", "--quiet", "--non-interactive", "--non-recursive"};
  command->Option(s.svnUserOption).Option(s.svnPasswordOption);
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

bool SetProperties(WorkingCopy& target, const PlanStep& step, const std::string& changedFile,
                   StepResult* result) {
  Run& run = target.run;
  result->revision = LastChangedRevision(run, changedFile);
  if (result->revision == 0) return false;
  // Dates strictly increase over the migration, whatever the clocks said.
  int64_t date = step.date > target.lastDate ? step.date : target.lastDate + 1;
  if (!SetRevisionAuthor(run, *target.properties, result->revision, step.author)) return false;
  if (!SetRevisionProperty(run, *target.properties, result->revision, "svn:date", SvnDate(date))) {
    return false;
  }
  target.lastDate = date;
  return true;
}

}  // namespace

StepResult WriteStep(WorkingCopy& target, const PlanStep& step) {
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
    platform.ChangeDirectory(s.workDir);
    if (!RunCommand(run, Command{s.svnExe, "add", kSvnAddOptions, "--depth", "empty",
                                 Quoted(folders.back())})) {
      Print(platform, "Failed to add folder: %s\n", project.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  }

  PlanStep fetched = step;
  fetched.versions.clear();
  std::vector<WorkingFile> files;
  std::string changedFile;  // a file whose bytes changed, to read the revision from
  for (const PlannedVersion& version : step.versions) {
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
  if (single) platform.ChangeDirectory(files[0].directory);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = fetched.versions[i].projectPath;
    if (target.versioned.count(path) != 0) continue;
    if (!single) platform.ChangeDirectory(files[i].directory);
    platform.RemoveFile(resultPath);
    if (!RunCommand(run,
                    Command{s.svnExe, "add", kSvnAddOptions, Quoted(SvnFileName(files[i].name))})) {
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
    if (!CommitCommand(target, message, &commit) ||
        !RunCommand(run, commit.Add(Quoted(SvnFileName(files[0].name))))) {
      Print(platform, "Failed to commit file: %s\n", fetched.versions[0].projectPath.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  } else {
    // The files are named in a work file, so that no command line outgrows
    // what Windows allows.
    std::string targets;
    for (const std::string& folder : folders) targets += folder + "\n";
    for (const WorkingFile& file : files) {
      targets += file.directory + kPathSeparator + file.name + "\n";
    }
    const std::string targetsPath = s.workDir + kCommitTargetsName;
    platform.ChangeDirectory(s.workDir);
    platform.RemoveFile(resultPath);
    Command commit;
    if (!platform.WriteWholeFile(targetsPath, targets) ||
        !CommitCommand(target, message, &commit) ||
        !RunCommand(run, commit.Add({"--targets", Quoted(targetsPath)}))) {
      Print(platform, "Failed to commit the changeset of %s and %d more files\n",
            fetched.versions.empty() ? step.folders[0].c_str()
                                     : fetched.versions[0].projectPath.c_str(),
            static_cast<int>(files.size() + folders.size() - 1));
      result.outcome = Outcome::kFailed;
      return result;
    }
  }
  platform.ChangeDirectory(s.workDir);
  if (changedFile.empty() && !folders.empty()) changedFile = folders.front();
  result.committed = !changedFile.empty();
  if (result.committed && target.properties != nullptr &&
      !SetProperties(target, fetched, changedFile, &result)) {
    result.outcome = Outcome::kFailed;
  }
  return result;
}

}  // namespace tessark
