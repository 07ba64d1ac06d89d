/*
 * Gives the time order's targets their shared groundwork: a dry run of the UTF-8 conversions, the
 * bookkeeping of what landed, and the choice of target. The conversions' results are thrown away,
 * since only their success counts. KeepSkeleton comes before the first KeepLanding, which relies
 * on the import's revision when early steps commit nothing.
 */
#include "subversion/target.h"

#include "subversion/load_target.h"
#include "subversion/working_copy_target.h"

namespace tessark {

bool NameToUtf8(Platform& platform, const std::string& text, const std::string& name,
                std::string* utf8) {
  if (platform.ToUtf8(text, utf8)) return true;
  Print(platform, "The name %s cannot be converted to UTF-8; nothing was written\n", name.c_str());
  return false;
}

bool CheckTexts(Run& run, const std::vector<PlanStep>& plan) {
  std::string utf8;
  const std::string& project = run.settings.vssProject;
  // Converts the path relative to the project, but a failure names the full path.
  auto name = [&](const std::string& path) {
    return NameToUtf8(run.platform, RelativePath(path, project), path, &utf8);
  };
  for (const PlanStep& step : plan) {
    for (const FileVersion& version : step.versions) {
      if (!name(version.projectPath)) return false;
    }
    for (const std::vector<Landing>& landings : step.landings) {
      for (const Landing& landing : landings) {
        if (!name(landing.path)) return false;
      }
    }
    for (const TreeOperation& op : step.operations) {
      // A tag operation's path is relative to the tags folder, so it is converted whole; its copy
      // source is still a project path.
      if (!(op.inTags ? NameToUtf8(run.platform, op.path, op.path, &utf8) : name(op.path)) ||
          (!op.fromPath.empty() && !name(op.fromPath))) {
        return false;
      }
    }
    for (const std::string& event : step.events) {
      if (!run.platform.ToUtf8(event, &utf8)) {
        Print(run.platform, "The event \"%s\" cannot be converted to UTF-8; nothing was written\n",
              event.c_str());
        return false;
      }
    }
    // A step without versions has no file to name, so its first event, if any, identifies the
    // comment.
    if (run.platform.ToUtf8(step.comment, &utf8)) continue;
    if (step.versions.empty()) {
      Print(run.platform,
            "The comment \"%s\" of the event \"%s\" cannot be converted to UTF-8; nothing was "
            "written\n",
            step.comment.c_str(), step.events.empty() ? "" : step.events.front().c_str());
    } else {
      Print(run.platform,
            "The comment \"%s\" of version %d of %s cannot be converted to UTF-8; nothing was "
            "written\n",
            step.comment.c_str(), step.versions.front().number,
            step.versions.front().projectPath.c_str());
    }
    return false;
  }
  if (!run.platform.ToUtf8(run.settings.svnUser, &utf8)) {
    Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
          run.settings.svnUser.c_str());
    return false;
  }
  return true;
}

void KeepSkeleton(LandedState* state, int32_t revision) {
  state->skeleton = true;
  state->lastRevision = revision;
  state->skeletonRevision = revision;
}

void KeepLanding(LandedState* state, const StepLanding& landing) {
  // Landings must come in plan order, because this index also sets the length of treeRevisions
  // below.
  state->next = landing.step + 1;
  if (landing.committed) {
    state->lastRevision = landing.revision;
    state->lastDate = landing.date;
  }
  // Runs after lastRevision is updated, as resize fills only the new entries with it: with {5, 6}
  // and a third step that commits nothing, the result is {5, 6, 6}.
  state->treeRevisions.resize(state->next, state->lastRevision);
  state->versioned.insert(landing.added.begin(), landing.added.end());
  // Zero means the landing carries no stamp, so the earlier one stays.
  if (landing.nextStamp != 0) state->nextStamp = landing.nextStamp;
}

std::unique_ptr<Target> MakeTimeOrderTarget(Run& run, const std::vector<PlanStep>& plan,
                                            const std::vector<std::string>* importFolders) {
  return run.settings.target == MigrationTarget::kLoad
             ? MakeLoadTarget(run, plan, importFolders)
             : MakeWorkingCopyTarget(run, plan, importFolders);
}

}  // namespace tessark
