#include "subversion/working_copy_target.h"

#include "base/multibyte.h"
#include "services/command_runner.h"
#include "subversion/skeleton.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

// What an order asks of the working copy.
struct Options {
  /// The time order's: the texts checked first, the import's revision read,
  /// every revision given its step's author and date.
  bool dated = true;
  /// The default order's: at each flush, the local copies of the files
  /// written since go.
  bool dropLocalCopies = false;
};

class WorkingCopyTarget : public Target {
 public:
  WorkingCopyTarget(Run& run, const std::vector<PlanStep>* plan,
                    const std::vector<std::string>* importFolders, Options options)
      : run_(run), plan_(plan), importFolders_(importFolders), options_(options), copy_(run) {}

  // svn would refuse a text its locale cannot carry in the middle of the
  // replay; the messages reach it as UTF-8.
  bool CheckRepository(bool) override {
    if (checked_) return true;
    checked_ = true;
    // The default order writes without checking the repository first.
    if (!options_.dated) {
      properties_.root = run_.settings.svnUrl;
      return true;
    }
    return PrepareRevisionProperties(run_, &properties_);
  }

  bool Prepare(bool resuming) override {
    if (!CheckRepository(resuming)) return false;
    if (!options_.dated) return true;
    if (!CheckTexts(run_, *plan_)) return false;
    if (!Separate()) return true;
    // With the working copy apart, the mirror tree is where versions are
    // fetched to; what the interrupted run fetched may not have landed.
    if (resuming) run_.platform.RemoveTree(run_.settings.migrateDir);
    run_.platform.MakeDirectory(run_.settings.migrateDir);
    return CreateDirectories(run_);
  }

  const RevisionProperties& Repository() const override { return properties_; }

  bool Dated() const override { return options_.dated; }

  bool TakesAnyRepository() const override { return true; }

  bool CatFile(const std::string& projectPath, const std::string& treePath,
               int32_t revision) override {
    const WorkingFile file = LocateWorkingFile(run_, projectPath);
    const std::string url = ProjectPathUrl(run_, treePath);
    ChildStreams streams;
    streams.outputPath = file.directory + kPathSeparator + file.name;
    return RunCommand(
        run_, SvnServerCommand(run_.settings, {"cat"}, url + "@" + std::to_string(revision)),
        streams);
  }

  bool Start(const LandedState& state, bool resumed, LandingSink& sink) override {
    sink_ = &sink;
    if (options_.dated) copy_.properties = &properties_;
    copy_.lastDate = state.lastDate;
    copy_.nextStamp = state.nextStamp;
    copy_.versioned.insert(state.versioned.begin(), state.versioned.end());
    copy_.landed = &state;
    if (state.skeleton) {
      if (resumed && !BringBackWorkingCopy(run_)) return false;
      // The mirror tree was made afresh: the working copy has what landed.
      if (resumed && Separate())
        copy_.untrusted.insert(state.versioned.begin(), state.versioned.end());
    } else {
      // What a run that stopped before its import left is no working copy.
      if (resumed && !Separate()) CleanWorkArea(run_);
      // With the working copy apart, Prepare made the mirror tree.
      if ((!Separate() && !CreateDirectories(run_)) || !ImportDirectories(run_, importFolders_)) {
        return false;
      }
      int32_t revision = 0;
      if (options_.dated) {
        revision = LastChangedRevision(run_, WorkingCopyRoot(run_));
        if (revision == 0 || !SignImport(run_, properties_, revision, state.lastDate)) return false;
        NoteEarlierRevisions(run_, revision);
      }
      if (!sink.SkeletonLanded(revision)) return false;
    }
    if (options_.dated) Print(run_.platform, "##### Committing changesets\n");
    return true;
  }

  Outcome WriteStep(size_t index, const PlanStep& step, VersionSource& source) override {
    copy_.source = &source;
    StepResult result = tessark::WriteStep(copy_, step);
    if (result.outcome == Outcome::kFailed) return result.outcome;
    if (options_.dropLocalCopies) {
      for (const FileVersion& version : step.versions) {
        if (written_.empty() || written_.back() != version.projectPath) {
          written_.push_back(version.projectPath);
        }
      }
    }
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
  bool Separate() const { return run_.settings.tree == TreeShape::kHistory; }

  Run& run_;
  const std::vector<PlanStep>* plan_;
  const std::vector<std::string>* importFolders_;
  Options options_;
  RevisionProperties properties_;
  WorkingCopy copy_;
  LandingSink* sink_ = nullptr;
  bool checked_ = false;              ///< the repository's checks were made
  std::vector<std::string> written_;  ///< the files of the steps written since the last flush
};

}  // namespace

std::unique_ptr<Target> MakeWorkingCopyTarget(Run& run, const std::vector<PlanStep>& plan,
                                              const std::vector<std::string>* importFolders) {
  return std::make_unique<WorkingCopyTarget>(run, &plan, importFolders, Options{});
}

std::unique_ptr<Target> MakeFileOrderTarget(Run& run) {
  Options options;
  options.dated = false;
  options.dropLocalCopies = true;
  return std::make_unique<WorkingCopyTarget>(run, nullptr, nullptr, options);
}

}  // namespace tessark
