#include "subversion/working_copy.h"

#include <vector>

#include "base/command_line.h"
#include "services/command_runner.h"
#include "base/dates.h"
#include "sourcesafe/fetcher.h"
#include "base/multibyte.h"

namespace tessark {

std::string GetCommand(const Run& run, const std::string& folder, const PlannedVersion& version) {
  const Settings& s = run.settings;
  return s.ssExe + " GET -GTM -W -I-Y -GL" + QuoteAlways(folder) + " -V" +
         std::to_string(version.number) + " " + s.vssLogin + " \"" + version.projectPath + "\"";
}

Fetch FetchVersion(Run& run, const WorkingFile& file, const PlannedVersion& version,
                   int64_t* stamp) {
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string working = file.directory + kPathSeparator + file.name;
  const std::string previous = s.workDir + kPreviousVersionName;
  const bool hadPrevious = platform.RenameFile(working, previous);
  auto restore = [&] {
    if (hadPrevious) platform.RenameFile(previous, working);
  };

  std::string get;
  bool ran;
  if (run.fetcher != nullptr) {
    ran = run.fetcher->Take(working, &get);
  } else {
    get = GetCommand(run, file.directory, version);
    platform.RemoveFile(s.workDir + kGetResultName);
    ran = RunCommand(run, get);
  }
  if (!ran) {
    Print(platform, "Failed to run %s\n", MaskPasswords(run, get).c_str());
    restore();
    return Fetch::kFailed;
  }
  if (!platform.PathExists(working)) {
    Print(platform, "No file was written by %s\n", MaskPasswords(run, get).c_str());
    restore();
    return Fetch::kFailed;
  }
  // Subversion takes a file whose size and time are those it recorded for
  // unchanged; every fetched file gets a time of its own.
  if (stamp != nullptr) {
    platform.SetModificationTime(working, *stamp);
    *stamp += 2;  // FAT keeps times in steps of two seconds
  }
  const bool identical = hadPrevious && platform.SameContents(working, previous);
  if (hadPrevious) platform.RemoveFile(previous);
  if (identical) {
    Print(platform,
          "Version %d of %s is identical to the one before; Subversion makes no revision for it\n",
          version.number, version.projectPath.c_str());
    return Fetch::kIdentical;
  }
  return Fetch::kChanged;
}

namespace {

std::string CommitPrefix(const Run& run, const std::string& message) {
  const Settings& s = run.settings;
  return s.svnExe + " commit --quiet --non-interactive --non-recursive " + s.svnUserOption + " " +
         s.svnPasswordOption + " --message \"" + EscapeQuotes(message) + "\" ";
}

bool SetProperties(WorkingCopy& target, const PlanStep& step, const std::string& changedFile,
                   StepResult* result) {
  Run& run = target.run;
  result->revision = LastChangedRevision(run, changedFile);
  if (result->revision == 0) return false;
  // Dates strictly increase over the migration, whatever the clocks said.
  int64_t date = step.date > target.lastDate ? step.date : target.lastDate + 1;
  if (!step.author.empty() &&
      !SetRevisionProperty(run, *target.properties, result->revision, "svn:author", step.author)) {
    return false;
  }
  if (!SetRevisionProperty(run, *target.properties, result->revision, "svn:date", SvnDate(date))) {
    return false;
  }
  target.lastDate = date;
  return true;
}

}  // namespace

WorkingFile LocateWorkingFile(const Run& run, const std::string& projectPath) {
  // The "$" goes; the "/" after it becomes the separator after migrateDir.
  std::string mirror = run.settings.migrateDir + projectPath.substr(projectPath.empty() ? 0 : 1);
  ReplaceChar(mirror, '/', kPathSeparator, run.isLead);
  size_t last = FindLastChar(mirror, kPathSeparator, run.isLead);
  if (last == std::string::npos) return {std::string(), mirror};
  return {mirror.substr(0, last), mirror.substr(last + 1)};
}

StepResult WriteStep(WorkingCopy& target, const PlanStep& step) {
  Run& run = target.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string resultPath = s.workDir + kGetResultName;
  StepResult result;

  PlanStep fetched = step;
  fetched.versions.clear();
  std::vector<WorkingFile> files;
  std::string changedFile;  // a file whose bytes changed, to read the revision from
  for (const PlannedVersion& version : step.versions) {
    WorkingFile file = LocateWorkingFile(run, version.projectPath);
    switch (FetchVersion(run, file, version, &target.nextStamp)) {
      case Fetch::kFailed:
        result.outcome = Outcome::kIncomplete;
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
  if (fetched.versions.empty()) return result;

  // One file is added and committed in its own directory, as the default
  // order always did; several are committed from the work folder.
  const bool single = files.size() == 1;
  if (single) platform.ChangeDirectory(files[0].directory);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = fetched.versions[i].projectPath;
    if (target.versioned.count(path) != 0) continue;
    if (!single) platform.ChangeDirectory(files[i].directory);
    platform.RemoveFile(resultPath);
    if (!RunCommand(
            run, s.svnExe + " add " + kSvnAddOptions + " \"" + SvnFileName(files[i].name) + "\"")) {
      Print(platform, "Failed to add file: %s\n", path.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
    target.versioned.insert(path);
  }

  const std::string message = StepMessage(fetched, s.vssProject);
  if (single) {
    platform.RemoveFile(resultPath);
    if (!RunCommand(run, CommitPrefix(run, message) + "\"" + SvnFileName(files[0].name) + "\"")) {
      Print(platform, "Failed to commit file: %s\n", fetched.versions[0].projectPath.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  } else {
    // The files are named in a work file, so that no command line outgrows
    // what Windows allows.
    std::string targets;
    for (const WorkingFile& file : files) {
      targets += file.directory + kPathSeparator + file.name + "\n";
    }
    const std::string targetsPath = s.workDir + kCommitTargetsName;
    platform.ChangeDirectory(s.workDir);
    platform.RemoveFile(resultPath);
    if (!platform.WriteWholeFile(targetsPath, targets) ||
        !RunCommand(run, CommitPrefix(run, message) + "--targets " + QuoteAlways(targetsPath))) {
      Print(platform, "Failed to commit the changeset of %s and %d more files\n",
            fetched.versions[0].projectPath.c_str(), static_cast<int>(files.size() - 1));
      result.outcome = Outcome::kFailed;
      return result;
    }
  }
  platform.ChangeDirectory(s.workDir);
  result.committed = !changedFile.empty();
  if (result.committed && target.properties != nullptr &&
      !SetProperties(target, fetched, changedFile, &result)) {
    result.outcome = Outcome::kFailed;
  }
  return result;
}

}  // namespace tessark
