// The load target: the repository prepared, the start from what landed, each
// step handed to the changeset writer, the batches loaded and settled.
#include "subversion/load_target.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "services/command_runner.h"
#include "subversion/load_state.h"
#include "subversion/skeleton.h"

namespace tessark {

// Walks `pending` from the front and stops at the first step whose revision is above the youngest,
// so steps are reported in the order they were queued. With youngest 7 and pending revisions 5, 7,
// 7, 8, the first three are reported and erased, and 8 waits for the next call.
bool Settle(Loader& l) {
  const int32_t youngest = l.batch.Youngest();
  bool recorded = true;
  if (!l.imported && youngest >= 1) {
    recorded = l.sink->SkeletonLanded(1);
    // Set even when the report could not be recorded, so that a later call does not report
    // revision 1 twice. The steps below wait for this flag.
    l.imported = true;
  }
  size_t settled = 0;
  for (; l.imported && settled < l.pending.size() && l.pending[settled].revision <= youngest;
       ++settled) {
    // StepLanded stands left of the && so that it still runs after an earlier report has failed.
    recorded = l.sink->StepLanded(l.pending[settled]) && recorded;
  }
  l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<ptrdiff_t>(settled));
  return recorded;
}

bool LoadBatch(Loader& l) {
  // The callback ignores its argument: Settle reads the youngest revision from the batch itself.
  return l.batch.Load([&l](int32_t) { return Settle(l); });
}

namespace {

class LoadTarget : public Target {
 public:
  LoadTarget(Run& run, const std::vector<PlanStep>& plan,
             const std::vector<std::string>* importFolders)
      : l_(run, plan, importFolders) {}

  // Prepare calls this again, so the checks run once and later calls use the root and the missing
  // folders that the first one stored.
  bool CheckRepository(bool resuming) override {
    if (checked_) return true;
    checked_ = true;
    Run& run = l_.run;
    const Settings& s = run.settings;
    if (!FindRepositoryRoot(run, &l_.repository.root, &missing_)) return false;
    l_.repository.local = LocalPathOfUrl(l_.repository.root, &l_.repository.repository);
    if (!l_.repository.local) l_.repository.repository = l_.repository.root;
    if (l_.repository.local != !s.svnadminExe.text.empty()) {
      Print(run.platform, "The repository %s cannot be loaded by svnadmin on this machine\n",
            l_.repository.root.c_str());
      return false;
    }
    if (resuming) return true;
    if (!l_.batch.ReadYoungest()) return false;
    if (l_.batch.Youngest() != 0) {
      Print(run.platform,
            "The repository %s holds %d revisions; TARGET=load needs an empty one (nothing was "
            "written)\n",
            l_.repository.root.c_str(), l_.batch.Youngest());
      return false;
    }
    return l_.repository.local || CheckHook(l_);
  }

  bool Prepare(bool resuming) override {
    Run& run = l_.run;
    // The order counts: CheckRepository fills `missing_`, which SkeletonFolders needs for the
    // folders of revision 1.
    if (!CheckRepository(resuming) || !SkeletonFolders(l_, missing_, &l_.folders) ||
        !CheckTexts(run, l_.plan)) {
      return false;
    }
    for (const std::string& folder : l_.folders) l_.shape.Make(folder, true, kImportStep);
    if (resuming) {
      // What the interrupted run fetched may not have landed; the mirror
      // tree is made again, for the versions compared with what landed.
      CleanWorkArea(run);
      run.platform.MakeDirectory(run.settings.migrateDir);
    }
    return CreateDirectories(run);
  }

  const RevisionProperties& Repository() const override { return l_.repository; }

  bool Dated() const override { return true; }

  bool TakesAnyRepository() const override { return false; }

  bool CatFile(const std::string& projectPath, const std::string& treePath,
               int32_t revision) override {
    return tessark::CatFile(l_, projectPath, treePath, revision);
  }

  bool Start(const LandedState& state, bool resumed, LandingSink& sink) override {
    l_.sink = &sink;
    l_.imported = state.skeleton;
    l_.batch.SetYoungest(state.skeleton ? state.lastRevision : 0);
    l_.lastDate = state.lastDate;
    l_.versioned.insert(state.versioned.begin(), state.versioned.end());
    // Without a landed skeleton this is 1, the revision that WriteSkeleton opens below.
    l_.written.skeletonRevision = state.skeleton ? state.skeletonRevision : 1;
    l_.written.lastRevision = state.skeleton ? state.lastRevision : 1;
    l_.written.treeRevisions = state.treeRevisions;
    // Landed steps without a recorded revision get the last one: with next 5 and three entries,
    // the two added hold lastRevision.
    l_.written.treeRevisions.resize(state.next, l_.written.lastRevision);
    // The tree the landed steps left, for the kinds and paths of what the
    // next ones copy.
    for (size_t i = 0; i < state.next && i < l_.plan.size(); ++i) {
      // Operations come before landings, since a version's files are looked up on the shape that
      // its step's operations leave.
      ApplyOperations(l_, static_cast<int64_t>(i), l_.plan[i], nullptr);
      ApplyLandings(l_, static_cast<int64_t>(i), l_.plan[i]);
    }
    if (resumed) {
      // The mirror tree may hold versions that never landed.
      l_.untrusted = l_.versioned;
      if (!l_.repository.local && !RemoveOwnLock(l_)) return false;
    }
    Print(l_.run.platform, "##### Loading changesets\n");
    l_.importDate = state.lastDate;
    return state.skeleton || WriteSkeleton(l_);
  }

  Outcome WriteStep(size_t index, const PlanStep&, VersionSource& source) override {
    return WriteChangeset(l_, index, source);
  }

  // An empty batch has nothing to load and counts as success.
  bool Flush() override { return l_.batch.Revisions() == 0 || LoadBatch(l_); }

 private:
  Loader l_;
  bool checked_ = false;              ///< the repository's checks were made
  std::vector<std::string> missing_;  ///< the folders of SVNURL that do not exist yet
};

}  // namespace

std::unique_ptr<Target> MakeLoadTarget(Run& run, const std::vector<PlanStep>& plan,
                                       const std::vector<std::string>* importFolders) {
  return std::make_unique<LoadTarget>(run, plan, importFolders);
}

}  // namespace tessark
