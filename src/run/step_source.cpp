#include "run/step_source.h"

#include <algorithm>

#include "plan/planning.h"
#include "run/commit_match.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// The stamps the interrupted step may have given lie beyond the journaled
// one: each of its versions took one.
int64_t ResumedStamp(const JournalState& earlier, size_t interruptedVersions) {
  return (earlier.nextStamp != 0 ? earlier.nextStamp : kFirstStamp) +
         2 * static_cast<int64_t>(interruptedVersions);
}

// "Resumed at step N of M": where the resumed replay began.
std::string ResumedAtLine(const char* what, size_t first, size_t total) {
  const size_t at = total == 0 ? 0 : std::min(first + 1, total);
  return "Resumed at " + std::string(what) + " " + std::to_string(at) + " of " +
         std::to_string(total);
}

class TimeOrder : public StepSource {
 public:
  TimeOrder(Run& run, const std::vector<PlanStep>& plan) : run_(run), plan_(plan) {}

  void Resume(const JournalState& earlier, LandedState* state) override {
    for (const LandedStep& landed : earlier.landed) {
      state->treeRevisions.resize(landed.step, state->lastRevision);
      state->next = landed.step + 1;
      if (landed.committed) {
        state->lastRevision = landed.revision;
        state->lastDate = landed.date;
      }
      state->treeRevisions.push_back(state->lastRevision);
    }
    const size_t next = state->next;
    state->nextStamp = ResumedStamp(earlier, next < plan_.size() ? plan_[next].versions.size() : 0);
  }

  bool RecordsRevisions() const override { return true; }
  bool IsLastLanded(const Settings&, const RevisionLog&) const override { return false; }
  void TakeUp() override {}
  const PlanStep* Reach(size_t index) override {
    return index < plan_.size() ? &plan_[index] : nullptr;
  }
  Outcome Planned() const override { return Outcome::kDone; }

  std::vector<FileVersion> Ahead() const override { return VersionsFrom(plan_, first_); }

  void Begin(const LandedState& state) override {
    const size_t first = first_ = state.next;
    int64_t versions = 0, landed = 0;
    for (size_t i = 0; i < plan_.size(); ++i) {
      versions += static_cast<int64_t>(plan_[i].versions.size());
      if (i < first) landed += static_cast<int64_t>(plan_[i].versions.size());
    }
    run_.progress.Begin("versions", versions);
    run_.progress.done = landed;
  }

  bool NextPart(size_t* begin, size_t* end) override {
    if (given_) return false;
    given_ = true;
    *begin = first_;
    *end = plan_.size();
    return true;
  }

  void Starting(size_t index) override {
    const PlanStep& step = plan_[index];
    // A step of the tree's events alone names its first event.
    run_.progress.current = step.versions.empty()
                                ? step.events.empty() ? std::string() : step.events.front()
                                : step.versions.front().projectPath;
    if (step.versions.size() > 1) {
      run_.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run_.platform, "Changeset %d of %d\n", static_cast<int>(index + 1),
          static_cast<int>(plan_.size()));
  }

  void PartDone() override {}

  void TakenOver(const StepLanding& landing) override {
    Print(run_.platform, "Revision %d is changeset %d, which landed as the run stopped\n",
          landing.revision, static_cast<int>(landing.step + 1));
  }

  // A step is counted once it landed: the load target lands them in
  // batches, and the status line's time left runs to the last batch's load.
  void Landed(const StepLanding& landing, LandedStep* record) override {
    run_.progress.done += static_cast<int64_t>(plan_[landing.step].versions.size());
    run_.counters.revisionsMigrated += static_cast<int32_t>(plan_[landing.step].versions.size());
    if (landing.committed) ++run_.counters.changesetsCommitted;
    record->step = landing.step;
    record->committed = landing.committed;
    record->revision = landing.revision;
    record->date = landing.date;
    record->failed = landing.failed;
  }

  std::string ResumedAt() const override { return ResumedAtLine("step", first_, plan_.size()); }

 private:
  Run& run_;
  const std::vector<PlanStep>& plan_;
  size_t first_ = 0;
  bool given_ = false;
};

// The default order plans one file at a time, as the walk reaches it: its
// history is read then, and each of its versions is one step.
class FileOrder : public StepSource {
 public:
  explicit FileOrder(Run& run)
      : run_(run), files_(run.projectFiles.begin(), run.projectFiles.end()) {}

  // The file in progress is the one of the last step that landed; the
  // versions up to that step's are in.
  void Resume(const JournalState& earlier, LandedState* state) override {
    const LandedStep* lastLanded = earlier.landed.empty() ? nullptr : &earlier.landed.back();
    for (const LandedStep& landed : earlier.landed) {
      if (landed.committed) lastCommitted_ = landed;
    }
    while (lastLanded != nullptr && nextFile_ < files_.size() &&
           files_[nextFile_] != lastLanded->file) {
      ++nextFile_;
    }
    if (lastLanded != nullptr) {
      lastVersion_ = lastLanded->version;
      counted_ = true;
    }
    state->nextStamp = ResumedStamp(earlier, 1);
  }

  bool RecordsRevisions() const override { return false; }

  bool IsLastLanded(const Settings& settings, const RevisionLog& log) const override {
    return lastCommitted_.file.empty()
               ? IsSkeletonImport(settings, log)
               : IsCommitOfFile(settings, lastCommitted_.message, lastCommitted_.file, log);
  }

  void TakeUp() override {
    if (nextFile_ < files_.size()) ReadNextFile();
  }

  // The commit of the next version, in this file or the next that has one.
  const PlanStep* Reach(size_t index) override {
    while (index >= numbered_) {
      if (nextFile_ >= files_.size()) return nullptr;
      // A file all of whose versions landed is passed.
      while (!parts_.empty() && parts_.back().steps.empty()) parts_.pop_back();
      ReadNextFile();
    }
    for (const Part& part : parts_) {
      if (index < part.begin + part.steps.size()) return &part.steps[index - part.begin];
    }
    return nullptr;
  }

  Outcome Planned() const override { return planned_; }

  void Begin(const LandedState& state) override {
    from_ = state.next;
    startFile_ = parts_.empty() ? nextFile_ : parts_.front().file;
    run_.progress.Begin("files", static_cast<int64_t>(files_.size()));
    run_.progress.done = static_cast<int64_t>(startFile_);
  }

  std::vector<FileVersion> Ahead() const override { return {}; }

  bool NextPart(size_t* begin, size_t* end) override {
    // The part handed over last is done with.
    parts_.erase(parts_.begin(), parts_.begin() + static_cast<ptrdiff_t>(given_));
    given_ = 0;
    if (parts_.empty()) {
      if (nextFile_ >= files_.size()) return false;
      ReadNextFile();
    }
    const Part& part = parts_.front();
    given_ = 1;
    *begin = std::max(part.begin, from_);
    *end = std::max(*begin, part.begin + part.steps.size());
    return true;
  }

  // A version is counted as its step begins, whatever becomes of it.
  void Starting(size_t) override { CountVersion(); }

  void PartDone() override { ++run_.progress.done; }

  void TakenOver(const StepLanding& landing) override {
    CountVersion();
    const FileVersion& version = Step(landing.step).versions.front();
    Print(run_.platform, "Revision %d is version %d of %s, which landed as the run stopped\n",
          landing.revision, version.number, version.projectPath.c_str());
  }

  void Landed(const StepLanding& landing, LandedStep* record) override {
    const PlanStep& step = Step(landing.step);
    record->file = step.versions.front().projectPath;
    record->version = step.versions.front().number;
    record->committed = landing.committed;
    record->revision = landing.revision;
    record->message = StepMessage(step, run_.settings.vssProject);
  }

  std::string ResumedAt() const override {
    return ResumedAtLine("file", startFile_, files_.size());
  }

 private:
  struct Part {
    size_t file = 0;   ///< its index in files_
    size_t begin = 0;  ///< the number of its first step
    std::vector<PlanStep> steps;
  };

  void CountVersion() { ++run_.counters.revisionsMigrated; }

  const PlanStep& Step(size_t index) const {
    for (const Part& part : parts_) {
      if (index < part.begin + part.steps.size()) return part.steps[index - part.begin];
    }
    return parts_.back().steps.back();
  }

  // "Handling", the file counted (unless a step of it landed before the
  // run stopped) and its history read: the next part.
  void ReadNextFile() {
    const std::string& projectPath = files_[nextFile_];
    if (!counted_) ++run_.counters.filesMigrated;
    counted_ = false;
    run_.progress.current = projectPath;
    Print(run_.platform, "Handling %s\n", projectPath.c_str());
    FileHistory history;
    planned_ = Worse(planned_, ReadFileHistory(run_, projectPath, &history));
    Part part;
    part.file = nextFile_++;
    part.begin = numbered_;
    for (PlanStep& step : PlanFileVersions(projectPath, history)) {
      if (step.versions.front().number <= lastVersion_) continue;
      part.steps.push_back(std::move(step));
    }
    lastVersion_ = 0;
    numbered_ += part.steps.size();
    parts_.push_back(std::move(part));
  }

  Run& run_;
  const std::vector<std::string> files_;
  size_t nextFile_ = 0;       ///< the next file whose history is read
  int32_t lastVersion_ = 0;   ///< its versions up to this one landed before the run stopped
  bool counted_ = false;      ///< it was counted before the run stopped
  LandedStep lastCommitted_;  ///< the last step that made a revision before the run stopped
  size_t numbered_ = 0;       ///< the steps numbered so far
  std::vector<Part> parts_;   ///< read and not yet passed
  size_t given_ = 0;          ///< of them, handed to the replay
  size_t from_ = 0;           ///< the first step the replay writes
  size_t startFile_ = 0;
  Outcome planned_ = Outcome::kDone;
};

}  // namespace

std::unique_ptr<StepSource> TimeOrderSteps(Run& run, const std::vector<PlanStep>& plan) {
  return std::make_unique<TimeOrder>(run, plan);
}

std::unique_ptr<StepSource> FileOrderSteps(Run& run) {
  return std::make_unique<FileOrder>(run);
}

}  // namespace tessark
