#include "run/reconcile.h"

#include "base/dates.h"
#include "run/commit_match.h"
#include "sourcesafe/version_source.h"
#include "subversion/svn_client.h"

namespace tessark {

namespace {

// Gives a revision taken over its author and date again: a load killed
// between a revision and its properties (svnrdump sets them after it)
// leaves the committer's name and the time of the run.
bool Sign(Run& run, const Target& target, int32_t revision, const std::string& author,
          int64_t date) {
  return SetRevisionAuthor(run, target.Repository(), revision, author) &&
         SetRevisionProperty(run, target.Repository(), revision, "svn:date", SvnDate(date));
}

// A step that made no revision before the interruption: its versions were
// identical to the ones before, or their gets failed. Each is fetched again
// and compared with the repository's bytes at `revision`, where the step
// stands; one that differs now cannot land behind the revisions that
// followed it, and is left out.
Outcome SettleSkipped(Run& run, Target& target, VersionSource& source, const PlanStep& step,
                      size_t index, int32_t revision, LandingSink& sink, const LandedState& state) {
  StepLanding landing;
  landing.step = index;
  landing.nextStamp = state.nextStamp;
  for (size_t i = 0; i < step.versions.size(); ++i) {
    const FileVersion& version = step.versions[i];
    // Where the version landed: its file's path then (TREE=history), or
    // the listed path. A new file always changes: its get failed.
    std::string landed = version.projectPath;
    bool present = state.versioned.count(version.projectPath) != 0;
    if (!step.landings.empty()) {
      present = !step.landings[i].empty();
      for (const Landing& at : step.landings[i]) present = present && !at.adds;
      if (present) landed = step.landings[i].front().path;
    }
    Fetch fetch = Fetch::kChanged;
    if (present) {
      if (!target.CatFile(version.projectPath, landed, revision)) return Outcome::kFailed;
      fetch = source.FetchVersion(LocateWorkingFile(run, version.projectPath), version, nullptr);
    }
    if (fetch == Fetch::kChanged) {
      Print(run.platform,
            "Version %d of %s did not land before the run stopped and cannot land after the "
            "revisions that followed it; it is left out\n",
            version.number, version.projectPath.c_str());
    }
    if (fetch != Fetch::kIdentical) {
      landing.outcome = Outcome::kIncomplete;
      landing.failed.push_back(version);
    }
  }
  return sink.StepLanded(landing) ? landing.outcome : Outcome::kFailed;
}

}  // namespace

Outcome Reconcile(Run& run, Target& target, StepSource& steps, const JournalState& earlier,
                  LandingSink& sink, LandedState* state) {
  const Settings& s = run.settings;
  state->skeleton = earlier.imported;
  state->lastRevision = earlier.importRevision;
  state->skeletonRevision = earlier.importRevision;
  state->lastDate = earlier.firstTime;
  state->versioned.insert(earlier.added.begin(), earlier.added.end());
  steps.Resume(earlier, state);
  const bool recorded = steps.RecordsRevisions();

  const std::string& root = target.Repository().root;
  int32_t youngest = 0;
  // Without a recorded revision, a URL that cannot be read holds no import.
  if (!recorded && !state->skeleton) {
    if (!YoungestRevision(run, root, &youngest)) return Outcome::kDone;
  } else if (!ReadYoungestRevision(run, root, &youngest)) {
    return Outcome::kFailed;
  }
  if (youngest < state->lastRevision) {
    Print(run.platform,
          "The repository's youngest revision is %d, but the interrupted run had made revision "
          "%d; nothing was written\n",
          youngest, state->lastRevision);
    return Outcome::kFailed;
  }
  // Without recorded revisions only the youngest can have landed unrecorded.
  RevisionLog youngestLog;
  const bool logged = !recorded && ReadRevisionLog(run, root, youngest, &youngestLog);
  auto readLog = [&](int32_t revision, RevisionLog* log) {
    if (recorded) return ReadRevisionLog(run, root, revision, log);
    *log = youngestLog;
    return logged;
  };
  int32_t revision = state->lastRevision + 1;
  if (!state->skeleton) {
    // Nothing but the skeleton can have landed before it: the youngest
    // revision of a repository that may hold others, else revision 1.
    const bool anyRepository = target.TakesAnyRepository();
    const int32_t skeleton = anyRepository ? youngest : youngest > 0 ? 1 : 0;
    if (skeleton == 0) return Outcome::kDone;
    RevisionLog log;
    if (!readLog(skeleton, &log) || !IsSkeletonImport(s, log)) {
      // The working copy's import did not land: it is made again.
      if (anyRepository) return Outcome::kDone;
      NoteForeignRevision(run, skeleton);
      return Outcome::kFailed;
    }
    if (target.Dated()) {
      NoteEarlierRevisions(run, skeleton);
      if (!Sign(run, target, skeleton, s.svnUser, earlier.firstTime)) return Outcome::kFailed;
    }
    if (!sink.SkeletonLanded(skeleton)) return Outcome::kFailed;
    revision = skeleton + 1;
  } else if (!recorded) {
    revision = steps.IsLastLanded(s, youngestLog) ? youngest + 1 : youngest;
  }
  steps.TakeUp();

  Outcome outcome = Outcome::kDone;
  VersionSource source(run);
  for (; revision <= youngest; ++revision) {
    RevisionLog log;
    if (!readLog(revision, &log)) {
      // Without recorded revisions the youngest is the run's or foreign.
      if (!recorded) break;
      Print(run.platform, "Cannot read revision %d of %s; nothing was written\n", revision,
            root.c_str());
      return Outcome::kFailed;
    }
    // The revision is the commit of the next step, or of a later one when
    // those between made none; a step that makes folders or changes the
    // tree always makes one, so the search ends there. A journal without
    // revisions records each step as it lands: only the next can follow.
    size_t step = state->next;
    std::vector<FileVersion> carried;
    std::vector<std::string> added;
    const PlanStep* landed = nullptr;
    for (const PlanStep* passed; (passed = steps.Reach(step)) != nullptr; ++step) {
      if (MatchStep(s, *passed, log, &carried, &added)) {
        landed = passed;
        break;
      }
      if (!recorded || !passed->folders.empty() || !passed->operations.empty() ||
          !passed->events.empty()) {
        break;
      }
    }
    if (landed == nullptr) break;
    while (state->next < step) {
      outcome = Worse(outcome, SettleSkipped(run, target, source, *steps.Reach(state->next),
                                             state->next, revision - 1, sink, *state));
      if (outcome == Outcome::kFailed) return outcome;
    }
    StepLanding landing;
    landing.step = step;
    landing.committed = true;
    landing.revision = revision;
    landing.date = StepDate(landed->date, state->lastDate);
    landing.added = std::move(added);
    landing.nextStamp = state->nextStamp;
    // Versions left out of the revision were versions whose get failed.
    for (const FileVersion& version : landed->versions) {
      bool found = false;
      for (const FileVersion& in : carried) found = found || in.projectPath == version.projectPath;
      if (!found) landing.failed.push_back(version);
    }
    if (!landing.failed.empty()) landing.outcome = Outcome::kIncomplete;
    if (target.Dated() && !Sign(run, target, revision, landed->author, landing.date)) {
      return Outcome::kFailed;
    }
    steps.TakenOver(landing);
    if (!sink.StepLanded(landing)) return Outcome::kFailed;
    outcome = Worse(outcome, landing.outcome);
  }
  if (revision <= youngest) {
    NoteForeignRevision(run, revision);
    return Outcome::kFailed;
  }
  return Worse(outcome, steps.Planned());
}

}  // namespace tessark
