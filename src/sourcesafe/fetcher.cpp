#include "sourcesafe/fetcher.h"

#include <system_error>

#include "services/command_runner.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

// How often the fetching thread looks whether the writer made room, while
// only the bound ahead keeps it from starting a get.
constexpr uint32_t kRoomPollMs = 20;

}  // namespace

Fetcher::Fetcher(Run& run, const std::vector<PlanStep>& plan, size_t first)
    : run_(run),
      plan_(plan),
      folder_(run.platform.JoinPath(run.settings.workDir, kFetchFolderName)),
      jobs_(static_cast<size_t>(run.settings.fetchJobs)),
      nextStep_(first) {
  if (jobs_ <= 1) return;
  for (size_t i = first; i < plan.size(); ++i) total_ += plan[i].versions.size();
  // What an interrupted run left here is of no use.
  run.platform.RemoveTree(folder_);
  run.platform.MakeDirectory(folder_);
  try {
    thread_ = std::thread(&Fetcher::Work, this);
  } catch (const std::system_error&) {
    Print(run.platform, "Cannot start a thread to fetch ahead: one version is fetched at a time\n");
    return;
  }
  run.fetcher = this;
}

bool Fetcher::MayStart() const {
  if (stopping_ || running_.size() >= jobs_ || started_ == total_) return false;
  // The version the writer waits for always starts.
  if (started_ == taken_) return true;
  return started_ - released_ < kFetchAheadVersions && waitingBytes_ < kFetchAheadBytes;
}

std::string Fetcher::OutputPath(size_t number) const {
  return folder_ + kPathSeparator + std::to_string(number) + ".txt";
}

void Fetcher::Work() {
  Platform& platform = run_.platform;
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    while (MayStart()) {
      const PlanStep& step = plan_[nextStep_];
      const PlannedVersion& version = step.versions[nextVersion_];
      if (++nextVersion_ == step.versions.size()) {
        ++nextStep_;
        nextVersion_ = 0;
      }
      const size_t number = started_++;
      Job job;
      job.folder = folder_ + kPathSeparator + std::to_string(number);
      job.file = job.folder + kPathSeparator + LocateWorkingFile(run_, version.projectPath).name;
      job.get = GetCommand(run_, job.folder, version);
      const std::string get = job.get, folder = job.folder;
      window_.push_back(std::move(job));
      lock.unlock();
      platform.MakeDirectory(folder);
      ChildId id = 0;
      ChildOutcome outcome =
          platform.StartCapturedChild(get, OutputPath(number), kCommandTimeoutMs, &id);
      lock.lock();
      if (outcome.started) {
        running_.push_back({id, number});
      } else {
        JobNumber(number).outcome = outcome;
        JobNumber(number).done = true;
        changed_.notify_all();
      }
    }
    if (running_.empty()) {
      if (stopping_ || started_ == total_) return;
      changed_.wait(lock);
      continue;
    }
    std::vector<ChildId> ids;
    std::vector<std::string> files;
    for (const Running& child : running_) {
      ids.push_back(child.id);
      files.push_back(JobNumber(child.job).file);
    }
    // Only the bound keeps a get from starting: room may come before an end.
    const bool bound = !stopping_ && running_.size() < jobs_ && started_ < total_;
    lock.unlock();
    size_t which = 0;
    ChildOutcome outcome;
    const bool ended =
        platform.WaitForChildren(ids, bound ? kRoomPollMs : UINT32_MAX, &which, &outcome);
    uint64_t bytes = 0;
    if (ended && outcome.exitCode == 0) {
      platform.FileSize(files[which], &bytes);
    }
    lock.lock();
    if (!ended) continue;
    const size_t number = running_[which].job;
    running_.erase(running_.begin() + static_cast<ptrdiff_t>(which));
    Job& job = JobNumber(number);
    job.outcome = outcome;
    job.bytes = bytes;
    job.done = true;
    waitingBytes_ += bytes;
    changed_.notify_all();
  }
}

void Fetcher::PrintGet(const Job& job, size_t number) {
  Platform& platform = run_.platform;
  const std::string shown = MaskPasswords(run_, job.get);
  ++run_.counters.commandsRun;
  if (run_.settings.debugOutput) Print(platform, "Running [%s]\n", shown.c_str());
  if (!job.outcome.started) {
    Print(platform, "Failed to start %s.  LastError=%d\n", shown.c_str(), job.outcome.startError);
    return;
  }
  std::string printed;
  if (platform.ReadWholeFile(OutputPath(number), &printed) == ReadStatus::kOk) {
    platform.Write(printed);
  }
  platform.RemoveFile(OutputPath(number));
  if (!job.outcome.ended) {
    Print(platform, "Error waiting for %s to launch and finish--will continue anyway\n",
          shown.c_str());
  }
}

bool Fetcher::Take(const std::string& destination, std::string* get) {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait(lock, [this] { return !window_.empty() && window_.front().done; });
  Job job = std::move(window_.front());
  window_.pop_front();
  const size_t number = taken_++;
  lock.unlock();

  Platform& platform = run_.platform;
  PrintGet(job, number);
  *get = job.get;
  bool passed = job.outcome.started && job.outcome.exitCode == 0;
  if (job.outcome.started && !passed) {
    // The retry runs here, with the writer waiting for this very version.
    const std::string shown = MaskPasswords(run_, job.get);
    Print(platform, "Command failed: %s\n", shown.c_str());
    Print(platform, "Will auto-retry in 10 seconds...\n");
    platform.Sleep(kAutoRetryPauseMs);
    const Attempt retry = RunAttempt(run_, job.get, ChildStreams());
    if (retry == Attempt::kFailed) Print(platform, "Command failed: %s\n", shown.c_str());
    passed = retry == Attempt::kPassed;
  }
  if (passed && platform.PathExists(job.file) && !platform.RenameFile(job.file, destination)) {
    Print(platform, "Failed to move %s to %s\n", job.file.c_str(), destination.c_str());
  }
  platform.RemoveTree(job.folder);
  // Room ahead only once the file has left the fetch folder.
  lock.lock();
  ++released_;
  waitingBytes_ -= job.bytes;
  changed_.notify_all();
  return passed;
}

void Fetcher::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  run_.fetcher = nullptr;
  // Gets that ran ahead of a writer that stopped count as every command does.
  for (size_t i = 0; i < window_.size(); ++i) {
    PrintGet(window_[i], taken_ + i);
    if (window_[i].outcome.started && window_[i].outcome.exitCode != 0) {
      Print(run_.platform, "Command failed: %s\n", MaskPasswords(run_, window_[i].get).c_str());
    }
  }
  window_.clear();
  run_.platform.RemoveTree(folder_);
}

}  // namespace tessark
