#include "subversion/file_order_target.h"

#include <string>
#include <vector>

#include "services/command_runner.h"
#include "subversion/skeleton.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

class FileOrderTarget : public Target {
 public:
  explicit FileOrderTarget(Run& run) : run_(run), copy_(run) {}

  // The default order writes without checking the repository first.
  bool Prepare(bool) override { return true; }

  // No revision properties are set; the default order never reconciles.
  const RevisionProperties& Repository() const override { return properties_; }

  bool TakesAnyRepository() const override { return true; }

  // Only the time order's reconcile pass reads files back.
  bool CatFile(const std::string&, const std::string&, int32_t) override { return false; }

  bool Start(const LandedState& state, bool resumed, LandingSink& sink) override {
    sink_ = &sink;
    copy_.nextStamp = state.nextStamp;
    copy_.versioned.insert(state.versioned.begin(), state.versioned.end());
    if (state.skeleton) return !resumed || BringBackWorkingCopy(run_);
    // What a run that stopped before its import left is no working copy.
    if (resumed) CleanWorkArea(run_);
    // The default order runs no command to learn the import's revision.
    return CreateDirectories(run_) && ImportDirectories(run_) && sink.SkeletonLanded(0);
  }

  Outcome WriteStep(size_t index, const PlanStep& step, VersionSource& source) override {
    copy_.source = &source;
    StepResult result = tessark::WriteStep(copy_, step);
    if (result.outcome == Outcome::kFailed) return result.outcome;
    const std::string& file = step.versions.front().projectPath;
    if (written_.empty() || written_.back() != file) written_.push_back(file);
    const Outcome outcome = result.outcome;
    return ReportLanded(copy_, index, std::move(result), *sink_) ? outcome : Outcome::kFailed;
  }

  bool Flush() override {
    // Only the local copy goes; the file stays versioned in Subversion.
    for (const std::string& file : written_) {
      run_.platform.RemoveFile(run_.settings.migrateDir + file.substr(file.empty() ? 0 : 1));
    }
    written_.clear();
    return true;
  }

 private:
  Run& run_;
  RevisionProperties properties_;
  WorkingCopy copy_;
  LandingSink* sink_ = nullptr;
  std::vector<std::string> written_;  ///< the files of the steps written since the last flush
};

}  // namespace

std::unique_ptr<Target> MakeFileOrderTarget(Run& run) {
  return std::make_unique<FileOrderTarget>(run);
}

}  // namespace tessark
