// Fetching ahead: with FETCHJOBS above 1, the ss GETs of the time order run
// several at once, ahead of the writer and each into a folder of its own,
// while the writer takes the fetched files one by one in plan order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plan/plan.h"
#include "services/run.h"

namespace tessark {

/// The most versions whose get has started and that the writer has not yet
/// taken: enough to fetch a whole batch of the load target while the
/// batch before it loads.
inline constexpr size_t kFetchAheadVersions = 512;
/// No further get starts while the fetched files that wait for the writer
/// hold this many bytes (the one the writer needs next always starts).
inline constexpr uint64_t kFetchAheadBytes = uint64_t{64} << 20;
/// The folder below WORKDIR that holds the gets under way.
inline constexpr const char* kFetchFolderName = "_fetch";

/// For as long as it lives, and only with FETCHJOBS above 1, the gets of
/// the versions of `plan` from step `first` on run ahead of the writer, in
/// plan order, up to FETCHJOBS at once, each into WORKDIR/_fetch/N; `run`
/// points at it (`run.fetcher`), so that every version the writer fetches
/// is taken from it. A thread of its own makes each get's folder, starts
/// the gets, waits for them and reads the size of what they fetched; it
/// uses the platform for nothing else: whatever is printed, counted, moved
/// or retried, is so by the writer's thread.
class Fetcher {
 public:
  Fetcher(Run& run, const std::vector<PlanStep>& plan, size_t first);
  ~Fetcher() { Stop(); }
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  /// The next version in plan order: waits for its get, prints it as
  /// RunCommand does (the echoed command line, then the output it captured,
  /// then how it failed) and counts it, and moves the fetched file to
  /// `destination`. A get that failed is run once more after the usual
  /// pause, as with AUTORETRY=1, and then fails: nobody is asked to press a
  /// key while gets run side by side. `*get` is the command line. True when
  /// the get passed (the file may still be missing, as after any get).
  bool Take(const std::string& destination, std::string* get);

  /// Waits for the gets still running (none starts any more), prints and
  /// counts every get the writer did not take, and removes WORKDIR/_fetch.
  void Stop();

 private:
  struct Job {
    std::string get;     ///< the command line
    std::string folder;  ///< WORKDIR/_fetch/N, where the get writes
    std::string file;    ///< the file it writes there
    ChildOutcome outcome;
    bool done = false;   ///< it ended, or could not start
    uint64_t bytes = 0;  ///< the fetched file's size, once done
  };
  struct Running {
    ChildId id;
    size_t job;  ///< its number in the replay
  };

  void Work();
  bool MayStart() const;
  Job& JobNumber(size_t number) { return window_[number - taken_]; }
  std::string OutputPath(size_t number) const;
  void PrintGet(const Job& job, size_t number);

  Run& run_;
  const std::vector<PlanStep>& plan_;
  std::string folder_;  ///< WORKDIR/_fetch
  size_t jobs_;         ///< FETCHJOBS
  size_t total_ = 0;    ///< the versions to fetch
  // The next version to start, as a step and a version in it.
  size_t nextStep_;
  size_t nextVersion_ = 0;
  std::thread thread_;

  std::mutex lock_;
  std::condition_variable changed_;  ///< a get ended, the writer made room, or the end was asked
  std::deque<Job> window_;           ///< from the next the writer takes to the last started
  size_t taken_ = 0;                 ///< versions the writer took
  size_t released_ = 0;              ///< versions whose files have left the fetch folder
  size_t started_ = 0;               ///< versions whose first attempt was made
  std::vector<Running> running_;
  uint64_t waitingBytes_ = 0;  ///< of the fetched files the writer has not taken
  bool stopping_ = false;
};

}  // namespace tessark
