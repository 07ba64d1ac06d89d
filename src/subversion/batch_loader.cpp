/*
 * Collects revision records in one dump file and loads them into the repository with a single
 * command. StartRevision opens the file when needed and notes where each record begins, the caller
 * writes that revision's nodes through Batch, and Load closes the file and runs the load. What
 * landed is judged by the repository's youngest revision, and the noted offsets let TrimBatch cut
 * those revisions off before a retry. The youngest revision must be read or set before the first
 * StartRevision, because the numbering continues from it.
 */
#include "subversion/batch_loader.h"

#include "base/command_line.h"
#include "base/dates.h"
#include "services/command_runner.h"
#include "subversion/dump_stream.h"

namespace tessark {

namespace {

// Begins with the separator because it is appended directly to workDir.
const std::string kBatchName = std::string(1, kPathSeparator) + "LoadBatch.dump";
// The part of a partly loaded batch that did not land, while it is copied.
const std::string kBatchRestName = std::string(1, kPathSeparator) + "LoadBatchRest.dump";

}  // namespace

bool BatchLoader::ReadYoungest() {
  if (YoungestRevision(run_, repository_.root, &youngest_)) return true;
  Print(run_.platform, "Cannot read the youngest revision of %s\n", repository_.root.c_str());
  return false;
}

std::string BatchLoader::Path() const {
  return run_.settings.workDir + kBatchName;
}

void BatchLoader::PrintWriteFailure() const {
  Print(run_.platform, "Failed to write %s\n", Path().c_str());
}

bool BatchLoader::StartRevision(const std::string& logUtf8, const std::string& authorUtf8,
                                int64_t date) {
  if (!batch_) {
    batch_ = run_.platform.CreateOutputFile(run_.settings.workDir + kBatchName);
    if (!batch_ || !WriteDumpHeader(*batch_)) {
      batch_.reset();
      PrintWriteFailure();
      return false;
    }
  }
  // Taken before the record is written, so the bytes from here to the next offset are this
  // revision with all its nodes.
  offsets_.push_back(batch_->BytesWritten());
  // The offset just added counts: with youngest 10 the first record gets 11 and the second 12.
  // Changing youngest_ while a batch fills would break the sequence.
  const int32_t number = youngest_ + static_cast<int32_t>(offsets_.size());
  if (WriteRevisionRecord(*batch_, number, logUtf8, authorUtf8, SvnDate(date))) return true;
  PrintWriteFailure();
  return false;
}

// Drops the first `landed` revisions from the batch file, so that a retry
// loads the rest only.
bool BatchLoader::TrimBatch(size_t landed) {
  Platform& platform = run_.platform;
  const std::string path = run_.settings.workDir + kBatchName;
  const std::string rest = run_.settings.workDir + kBatchRestName;
  std::string head;
  uint64_t size = 0;
  std::unique_ptr<OutputFile> out = platform.CreateOutputFile(rest);
  // The head of 0 bytes is read only to learn the file's size.
  bool ok = platform.ReadFileHead(path, 0, &head, &size) && out && WriteDumpHeader(*out);
  // `landed` must be below the number of offsets; Load ensures it by leaving its loop once the
  // last revision is in.
  const uint64_t from = offsets_[landed], header = ok ? out->BytesWritten() : 0;
  ok = ok && out->AppendFile(path, from, size - from) && out->Close() &&
       platform.RenameFile(rest, path);
  if (!ok) {
    Print(platform, "Failed to write %s\n", rest.c_str());
    return false;
  }
  offsets_.erase(offsets_.begin(), offsets_.begin() + static_cast<ptrdiff_t>(landed));
  // The kept records now follow a new header. With a header of 31 bytes, offsets 31, 500 and 900
  // and one revision landed, 500 and 900 become 31 and 431.
  for (uint64_t& offset : offsets_) offset = offset - from + header;
  return true;
}

bool BatchLoader::Load(const std::function<bool(int32_t youngest)>& landed) {
  Run& run = run_;
  const Settings& s = run.settings;
  const std::string path = s.workDir + kBatchName;
  // Needs an open batch, so at least one StartRevision since the last load.
  const bool written = batch_->Close();
  batch_.reset();
  if (!written) {
    PrintWriteFailure();
    return false;
  }
  const int32_t last = youngest_ + static_cast<int32_t>(offsets_.size());
  Print(run.platform, "Loading revisions %d to %d\n", youngest_ + 1, last);
  Command command{repository_.local ? s.svnadminExe : s.svnrdumpExe, "load", "--quiet", "--file",
                  Quoted(path)};
  if (repository_.local) {
    command.Add(Quoted(repository_.repository));
  } else {
    command.Add("--non-interactive")
        .Option(s.svnUserOption)
        .Option(s.svnPasswordOption)
        .Add(Quoted(repository_.root));
  }
  bool isRetry = false;
  for (;;) {
    const Attempt attempt = RunAttempt(run, command, ChildStreams());
    // The difference to the youngest revision read next is what this attempt landed; `last` stays
    // the same through all retries.
    const int32_t before = youngest_;
    if (!ReadYoungest()) return false;
    if (youngest_ < before || youngest_ > last) {
      Print(run.platform,
            "After the load the youngest revision of %s is %d, where %d to %d were expected; the "
            "repository changed behind the run's back\n",
            repository_.root.c_str(), youngest_, before, last);
      return false;
    }
    // Comes before the outcome is judged, so that revisions landed by a failed attempt are
    // reported too.
    if (!landed(youngest_)) return false;
    // Reaching `last` is success even when the command reported a failure.
    if (youngest_ == last) break;
    if (attempt == Attempt::kPassed) {
      Print(run.platform, "The load ended at revision %d of %d\n", youngest_, last);
      return false;
    }
    if (attempt == Attempt::kNotStarted || !RetryWanted(run, command, &isRetry)) {
      Print(run.platform, "Failed to load revisions %d to %d\n", youngest_ + 1, last);
      return false;
    }
    if (!TrimBatch(static_cast<size_t>(youngest_ - before))) return false;
  }
  run.platform.RemoveFile(path);
  // Lets the next StartRevision begin an empty batch; its numbers follow the youngest revision
  // just read.
  offsets_.clear();
  return true;
}

}  // namespace tessark
