/*
 * Puts one version of a file at its place in the mirror tree and tells whether its contents differ
 * from the file that stood there before. With more than one fetch job, a Fetcher gets the versions
 * ahead, each into a numbered folder, and FetchVersion takes them from it; otherwise each call
 * runs its own GET. Take is not told which version is wanted, so the calls must follow the order
 * of the `ahead` list.
 */
#include "sourcesafe/version_source.h"

#include "base/multibyte.h"
#include "services/command_runner.h"
#include "sourcesafe/fetcher.h"

namespace tessark {

// With migrateDir "m", "$/P/a.c" gives directory "m/P" and name "a.c", written with the platform's
// separator.
WorkingFile LocateWorkingFile(const Run& run, const std::string& projectPath) {
  // The "$" goes; the "/" after it becomes the separator after migrateDir.
  std::string mirror = run.settings.migrateDir + projectPath.substr(projectPath.empty() ? 0 : 1);
  ReplaceChar(mirror, '/', kPathSeparator, run.isLead);
  // A backslash byte can be the second half of a double-byte character, so the search needs isLead
  // to find a true separator.
  size_t last = FindLastChar(mirror, kPathSeparator, run.isLead);
  if (last == std::string::npos) return {std::string(), mirror};
  return {mirror.substr(0, last), mirror.substr(last + 1)};
}

Command GetCommand(const Settings& s, const std::string& folder, const FileVersion& version) {
  return Command{s.ssExe,
                 "GET",
                 "-GTM",
                 "-W",
                 "-I-Y",
                 Switch("-GL", Quoted(folder)),
                 "-V" + std::to_string(version.number),
                 s.vssLogin,
                 Quoted(version.projectPath)};
}

std::vector<FetchJob> FetchJobs(const Run& run, const std::vector<FileVersion>& versions,
                                const std::string& folder) {
  std::vector<FetchJob> jobs;
  jobs.reserve(versions.size());
  for (const FileVersion& version : versions) {
    FetchJob job;
    job.directory = run.settings.workDir;
    // The size before the push is the job's index: the first job gets folder 0, the third folder
    // 2. Versions of one file share its name, so a common folder would let them overwrite each
    // other.
    job.folder = folder + kPathSeparator + std::to_string(jobs.size());
    job.file = job.folder + kPathSeparator + LocateWorkingFile(run, version.projectPath).name;
    job.get = GetCommand(run.settings, job.folder, version);
    jobs.push_back(std::move(job));
  }
  return jobs;
}

VersionSource::VersionSource(Run& run) : run_(run) {}

VersionSource::VersionSource(Run& run, const std::vector<FileVersion>& ahead) : run_(run) {
  if (run.settings.fetchJobs <= 1) return;
  const std::string folder = run.platform.JoinPath(run.settings.workDir, kFetchFolderName);
  fetcher_ = std::make_unique<Fetcher>(run.platform, FetchJobs(run, ahead, folder), folder,
                                       static_cast<size_t>(run.settings.fetchJobs));
  // Without a fetcher, FetchVersion falls back to running each GET itself.
  if (!fetcher_->Started()) fetcher_.reset();
}

VersionSource::~VersionSource() {
  if (fetcher_) fetcher_->Stop(run_);
}

Fetch VersionSource::FetchVersion(const WorkingFile& file, const FileVersion& version,
                                  int64_t* stamp) {
  Platform& platform = run_.platform;
  const Settings& s = run_.settings;
  const std::string working = file.directory + kPathSeparator + file.name;
  const std::string previous = s.workDir + kPreviousVersionName;
  // Moving the old file aside keeps it for the comparison and for restore, and means that a file
  // found here afterwards came from this fetch.
  const bool hadPrevious = platform.RenameFile(working, previous);
  auto restore = [&] {
    if (hadPrevious) platform.RenameFile(previous, working);
  };

  Command get;
  bool ran;
  if (fetcher_) {
    ran = fetcher_->Take(run_, working, &get);
  } else {
    get = GetCommand(s, file.directory, version);
    platform.RemoveFile(s.workDir + kGetResultName);
    ran = RunCommand(run_, get);
  }
  if (!ran) {
    Print(platform, "Failed to run %s\n", get.Shown().c_str());
    restore();
    return Fetch::kFailed;
  }
  if (!platform.PathExists(working)) {
    Print(platform, "No file was written by %s\n", get.Shown().c_str());
    restore();
    return Fetch::kFailed;
  }
  // Subversion takes a file whose size and time are those it recorded for
  // unchanged; every fetched file gets a time of its own.
  if (stamp != nullptr) {
    // From a stamp of 100, this file gets 100 and the next 102; a failed fetch returns earlier and
    // uses up no time.
    platform.SetModificationTime(working, *stamp);
    *stamp += 2;  // FAT keeps times in steps of two seconds
  }
  // With no earlier file to compare, the version counts as changed.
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

}  // namespace tessark
