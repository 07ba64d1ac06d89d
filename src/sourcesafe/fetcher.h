// Fetching ahead: with FETCHJOBS above 1, the ss GETs of the time order (and
// the ss HISTORY reports of its planning) run several at once, ahead of the
// writer and each into a folder of its own, while the writer takes the
// fetched files one by one in their order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "services/run.h"

namespace tessark {

/// The most versions whose get has started and that the writer has not yet
/// taken: enough to fetch a whole batch of the load target while the
/// batch before it loads.
inline constexpr size_t kFetchAheadVersions = 512;
/// No further get starts while the fetched files that wait for the writer
/// hold this many bytes (the one the writer needs next always starts).
inline constexpr uint64_t kFetchAheadBytes = uint64_t{64} << 20;
/// The folder below WORKDIR that holds the gets and reports under way.
inline constexpr const char* kFetchFolderName = "_fetch";

/// One job, prepared by the writer: the command, the directory it starts
/// in (whatever the writer's own is by then), the folder of its own it
/// writes into (below WORKDIR/_fetch) and the file it writes there.
struct FetchJob {
  Command get;
  std::string directory;
  std::string folder;
  std::string file;
  /// The file is a report, read whatever the command's status (a failed
  /// one may still hold part of it), so it is handed over even then.
  bool report = false;
};

/// For as long as it lives, the gets of `jobs` run ahead of the writer, in
/// their order, up to `parallel` at once. A thread of its own makes each
/// get's folder, starts the gets, waits for them and reads the size of
/// what they fetched; it uses the platform for nothing else and never sees
/// the run: whatever is printed, counted, moved or retried, is so by the
/// writer's thread, in Take and Stop.
class Fetcher {
 public:
  /// Clears `folder` (what an interrupted run left there is of no use) and
  /// starts the thread.
  Fetcher(Platform& platform, std::vector<FetchJob> jobs, const std::string& folder,
          size_t parallel);
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  /// False when no thread could be started (a line said so): the writer
  /// fetches each version itself then.
  bool Started() const { return thread_.joinable(); }

  /// The next version in plan order: waits for its get, prints it as
  /// RunCommand does (the echoed command line, then the output it captured,
  /// then how it failed) and counts it, and moves the fetched file to
  /// `destination` (a report also when its command failed). A get that
  /// failed is run once more after the usual pause, as with AUTORETRY=1, and
  /// then fails: nobody is asked to press a key while gets run side by
  /// side. `*get` is the command. True when the get passed (the file may
  /// still be missing, as after any get).
  bool Take(Run& run, const std::string& destination, Command* get);

  /// Waits for the gets still running (none starts any more), prints and
  /// counts every get the writer did not take, and removes the folder.
  void Stop(Run& run);

 private:
  struct Job {
    FetchJob job;
    ChildOutcome outcome;
    bool done = false;   ///< it ended, or could not start
    uint64_t bytes = 0;  ///< the fetched file's size, once done
  };
  struct Running {
    ChildId id;
    size_t job;  ///< its number in the replay
  };

  void Work();
  void Join();
  bool MayStart() const;
  Job& JobNumber(size_t number) { return window_[number - taken_]; }
  std::string OutputPath(size_t number) const;
  void PrintGet(Run& run, const Job& job, size_t number);

  Platform& platform_;
  std::vector<FetchJob> jobs_;  ///< in the writer's order; each is moved out when it starts
  std::string folder_;          ///< WORKDIR/_fetch
  size_t parallel_;             ///< FETCHJOBS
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
