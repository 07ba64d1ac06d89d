// The version source: each version a target writes, fetched with ss GET
// into its place in the mirror tree, either directly or, with FETCHJOBS
// above 1, taken from the gets that run ahead (the fetcher).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "services/run.h"
#include "sourcesafe/history.h"

namespace tessark {

/// Deleted before every get, add and commit; nothing writes it.
inline constexpr const char* kGetResultName = TESSARK_WORK_FILE("GetResult.txt");
/// The working file of the version before, kept while the next one is fetched.
inline constexpr const char* kPreviousVersionName = TESSARK_WORK_FILE("PreviousVersion.txt");

class Fetcher;

/// Where one file lives in the mirror tree.
struct WorkingFile {
  std::string directory;  ///< the mirror path up to its last separator
  std::string name;       ///< the mirror path after it
};

WorkingFile LocateWorkingFile(const Run& run, const std::string& projectPath);

/// The modification time given to the first fetched file.
inline constexpr int64_t kFirstStamp = 946684800;  // 2000-01-01

/// The ss GET of `version` into `folder`.
Command GetCommand(const Settings& settings, const std::string& folder, const FileVersion& version);

struct FetchJob;

/// The gets of `versions`, in their order, each into a folder of its own
/// below `folder`.
std::vector<FetchJob> FetchJobs(const Run& run, const std::vector<FileVersion>& versions,
                                const std::string& folder);

enum class Fetch { kFailed, kChanged, kIdentical };

class VersionSource {
 public:
  /// Fetches directly; with FETCHJOBS above 1 and the versions to come,
  /// their gets run ahead, in that order, for as long as it lives.
  explicit VersionSource(Run& run);
  VersionSource(Run& run, const std::vector<FileVersion>& ahead);
  ~VersionSource();
  VersionSource(const VersionSource&) = delete;
  VersionSource& operator=(const VersionSource&) = delete;

  /// Fetches one version with ss GET over the file's place in the mirror
  /// tree (a line says why when it fails, or that it is identical); with a
  /// plan, the versions are asked for in its order. The version before is
  /// kept aside meanwhile, so that a failed get leaves the file as it was
  /// and an unchanged one is told apart without trusting file times. With
  /// versions to come, they are asked for in that order.
  /// `stamp`, when given, is the modification time the fetched file gets;
  /// it moves on for the next one.
  Fetch FetchVersion(const WorkingFile& file, const FileVersion& version, int64_t* stamp);

 private:
  Run& run_;
  std::unique_ptr<Fetcher> fetcher_;
};

}  // namespace tessark
