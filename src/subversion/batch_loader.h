// The batch loader: dump revisions collected in a batch file in WORKDIR and
// loaded with svnadmin load (a file:// repository) or svnrdump load (any
// other URL), the repository's youngest revision checked after each load.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/run.h"
#include "subversion/svn_client.h"

namespace tessark {

/// The most revisions one batch holds.
inline constexpr int32_t kBatchRevisions = 300;

/// A batch takes no further changeset that would grow it past this many
/// bytes; a changeset larger on its own makes a batch by itself.
inline constexpr uint64_t kBatchBytes = uint64_t{64} << 20;

class BatchLoader {
 public:
  BatchLoader(Run& run, const RevisionProperties& repository)
      : run_(run), repository_(repository) {}

  /// The repository's youngest revision as last read (or set).
  int32_t Youngest() const { return youngest_; }
  void SetYoungest(int32_t revision) { youngest_ = revision; }
  /// Reads it; false after a line when it cannot be read.
  bool ReadYoungest();

  /// The revisions in the batch, and its size so far.
  size_t Revisions() const { return offsets_.size(); }
  uint64_t Bytes() const { return batch_ ? batch_->BytesWritten() : 0; }

  /// Opens the next revision record in the batch (the file and its header
  /// first, when none is open), numbered after the youngest and those in
  /// the batch; its nodes follow through `Batch`. False after a line.
  bool StartRevision(const std::string& logUtf8, const std::string& authorUtf8, int64_t date);
  OutputFile& Batch() { return *batch_; }

  /// Loads the batch and checks that the youngest revision grew by its
  /// revisions, calling `landed` after every attempt with the youngest read
  /// then (false from it ends the load). An attempt that failed after some
  /// revisions landed is retried, by the retry policy, with the rest only.
  bool Load(const std::function<bool(int32_t youngest)>& landed);

  /// The batch file, and the line that names it when it could not be written.
  std::string Path() const;
  void PrintWriteFailure() const;

 private:
  bool TrimBatch(size_t landed);

  Run& run_;
  const RevisionProperties& repository_;
  int32_t youngest_ = 0;
  std::unique_ptr<OutputFile> batch_;  ///< the batch being written, when open
  std::vector<uint64_t> offsets_;      ///< where each of its revision records starts
};

}  // namespace tessark
