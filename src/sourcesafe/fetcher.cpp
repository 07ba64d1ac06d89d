/*
 * Runs a list of commands on a background thread, several at once, and hands the results over in
 * list order. Work moves each job from jobs_ into window_, starts its child and marks it done;
 * Take waits for the front of window_, removes it, then prints, retries and moves the file without
 * holding the lock. lock_ guards the window and the counters, and changed_ wakes either side.
 * While the lock is free, window_ holds exactly the jobs numbered from taken_ up to started_ - 1.
 */
#include "sourcesafe/fetcher.h"

#include <system_error>

#include "services/command_runner.h"

namespace tessark {

namespace {

// How often the fetching thread looks whether the writer made room, while
// only the bound ahead keeps it from starting a get.
constexpr uint32_t kRoomPollMs = 20;

}  // namespace

Fetcher::Fetcher(Platform& platform, std::vector<FetchJob> jobs, const std::string& folder,
                 size_t parallel)
    : platform_(platform), jobs_(std::move(jobs)), folder_(folder), parallel_(parallel) {
  platform.RemoveTree(folder_);
  platform.MakeDirectory(folder_);
  try {
    // Started in the body, not in the initializer list: thread_ is declared before lock_ and the
    // counters, which Work uses at once.
    thread_ = std::thread(&Fetcher::Work, this);
  } catch (const std::system_error&) {
    // thread_ stays not joinable here, which makes Started false and lets Join and Stop return at
    // once.
    Print(platform, "Cannot start a thread to fetch ahead: one version is fetched at a time\n");
    platform.RemoveTree(folder_);
  }
}

Fetcher::~Fetcher() {
  // Stop(run) has run when the writer ended normally; this only keeps a
  // thread from outliving its object.
  Join();
}

// Call with lock_ held.
bool Fetcher::MayStart() const {
  if (stopping_ || running_.size() >= parallel_ || started_ == jobs_.size()) return false;
  // The version the writer waits for always starts.
  if (started_ == taken_) return true;
  // Counts from released_, so a version already taken still uses a place until its file has left
  // the folder. With 700 started and 188 released the difference is 512 and nothing starts; at 189
  // one more may.
  return started_ - released_ < kFetchAheadVersions && waitingBytes_ < kFetchAheadBytes;
}

std::string Fetcher::OutputPath(size_t number) const {
  return folder_ + kPathSeparator + std::to_string(number) + ".txt";
}

void Fetcher::Work() {
  Platform& platform = platform_;
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    while (MayStart()) {
      const size_t number = started_++;
      Job job;
      job.job = std::move(jobs_[number]);
      // Copied before the job moves into window_, because the slow calls below run without the
      // lock.
      const std::string get = job.job.get.Text(), folder = job.job.folder;
      const std::string directory = job.job.directory;
      window_.push_back(std::move(job));
      lock.unlock();
      platform.MakeDirectory(folder);
      ChildId id = 0;
      ChildOutcome outcome =
          platform.StartCapturedChild(get, directory, OutputPath(number), kCommandTimeoutMs, &id);
      lock.lock();
      if (outcome.started) {
        running_.push_back({id, number});
      } else {
        // Looked up afresh: Take may have removed earlier jobs while the lock was free, which
        // shifts the index.
        JobNumber(number).outcome = outcome;
        JobNumber(number).done = true;
        changed_.notify_all();
      }
    }
    if (running_.empty()) {
      // With no child running, either the work is over or only the bounds hold it back, and then
      // the writer has to wake this thread.
      if (stopping_ || started_ == jobs_.size()) return;
      changed_.wait(lock);
      continue;
    }
    std::vector<ChildId> ids;
    std::vector<std::string> files;
    for (const Running& child : running_) {
      ids.push_back(child.id);
      files.push_back(JobNumber(child.job).job.file);
    }
    // Only the bound keeps a get from starting: room may come before an end.
    const bool bound = !stopping_ && running_.size() < parallel_ && started_ < jobs_.size();
    lock.unlock();
    size_t which = 0;
    ChildOutcome outcome;
    // changed_ cannot interrupt a wait for children, so when only the bounds hold gets back the
    // wait ends after 20 ms to test MayStart again.
    const bool ended =
        platform.WaitForChildren(ids, bound ? kRoomPollMs : UINT32_MAX, &which, &outcome);
    uint64_t bytes = 0;
    if (ended && outcome.exitCode == 0) {
      platform.FileSize(files[which], &bytes);
    }
    lock.lock();
    if (!ended) continue;
    // `which` still fits after the unlocked wait, since no other thread changes running_.
    const size_t number = running_[which].job;
    running_.erase(running_.begin() + static_cast<ptrdiff_t>(which));
    Job& job = JobNumber(number);
    job.outcome = outcome;
    job.bytes = bytes;
    job.done = true;
    // Take subtracts this same job.bytes, so the sum balances even if a retry fetches a different
    // amount.
    waitingBytes_ += bytes;
    changed_.notify_all();
  }
}

void Fetcher::PrintGet(Run& run, const Job& job, size_t number) {
  Platform& platform = run.platform;
  const std::string shown = job.job.get.Shown();
  CountAttempt(run, shown);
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

bool Fetcher::Take(Run& run, const std::string& destination, Command* get) {
  std::unique_lock<std::mutex> lock(lock_);
  changed_.wait(lock, [this] { return !window_.empty() && window_.front().done; });
  Job job = std::move(window_.front());
  window_.pop_front();
  const size_t number = taken_++;
  lock.unlock();

  Platform& platform = run.platform;
  PrintGet(run, job, number);
  const FetchJob& fetched = job.job;
  *get = fetched.get;
  // A get that could not start fails without a retry; only one that started and did not exit with
  // 0 runs again.
  bool passed = job.outcome.started && job.outcome.exitCode == 0;
  if (job.outcome.started && !passed) {
    // The retry runs here, with the writer waiting for this very version.
    const std::string shown = fetched.get.Shown();
    Print(platform, "Command failed: %s\n", shown.c_str());
    Print(platform, "Will auto-retry in 10 seconds...\n");
    platform.Sleep(kAutoRetryPauseMs);
    const Attempt retry = RunAttempt(run, fetched.get, ChildStreams());
    if (retry == Attempt::kFailed) Print(platform, "Command failed: %s\n", shown.c_str());
    passed = retry == Attempt::kPassed;
  }
  if ((passed || fetched.report) && platform.PathExists(fetched.file) &&
      !platform.RenameFile(fetched.file, destination)) {
    Print(platform, "Failed to move %s to %s\n", fetched.file.c_str(), destination.c_str());
  }
  platform.RemoveTree(fetched.folder);
  // Room ahead only once the file has left the fetch folder.
  lock.lock();
  ++released_;
  waitingBytes_ -= job.bytes;
  changed_.notify_all();
  return passed;
}

void Fetcher::Join() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Set under the lock, so that Work cannot miss it between its test and its wait.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Fetcher::Stop(Run& run) {
  if (!thread_.joinable()) return;
  // After the join no other thread touches window_, and each job left in it is done, so the loop
  // needs no lock.
  Join();
  // Gets that ran ahead of a writer that stopped count as every command does.
  for (size_t i = 0; i < window_.size(); ++i) {
    PrintGet(run, window_[i], taken_ + i);
    if (window_[i].outcome.started && window_[i].outcome.exitCode != 0) {
      Print(run.platform, "Command failed: %s\n", window_[i].job.get.Shown().c_str());
    }
  }
  window_.clear();
  platform_.RemoveTree(folder_);
}

}  // namespace tessark
