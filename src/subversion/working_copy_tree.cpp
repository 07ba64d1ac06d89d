// The working copy's steps with operations: the tree's operations carried
// out in the working copy, tag steps on the server or in a shallow checkout.
#include "subversion/working_copy_steps.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/multibyte.h"
#include "base/report_text.h"
#include "services/command_runner.h"
#include "subversion/skeleton.h"

namespace tessark {

namespace {

bool SameBytes(Platform& platform, const std::string& a, const std::string& b) {
  std::string left, right;
  return platform.ReadWholeFile(a, &left) == ReadStatus::kOk &&
         platform.ReadWholeFile(b, &right) == ReadStatus::kOk && left == right;
}

// A path as a target of svn: a final "@", so that an "@" in a name is not
// read as a peg revision.
CommandArg SvnPathArg(const std::string& path) {
  return Quoted(path + "@");
}

// TAGS below SVNURL, as SVNPROJ is.
std::string TagsBelowRoot(const Run& run) {
  return BelowSvnUrl(run.settings.tags, run.isLead);
}

std::string TagUrl(const Run& run, const std::string& tagPath) {
  std::string url = run.settings.svnUrl + "/" + UrlPathPart(TagsBelowRoot(run));
  ReplaceChar(url, '\\', '/', run.isLead);
  return tagPath.empty() ? url : url + "/" + UrlPathPart(tagPath);
}

// An operation's path in the working copy of its step (`tagCheckout`: the
// shallow checkout of SVNURL a tag step is made in).
std::string LocalPath(const Run& run, const TreeOperation& op, const std::string& tagCheckout) {
  if (!op.inTags) return WorkingCopyPath(run, op.path);
  std::string below = TagsBelowRoot(run) + (op.path.empty() ? "" : "/" + op.path);
  ReplaceChar(below, '/', kPathSeparator, run.isLead);
  return tagCheckout + kPathSeparator + below;
}

std::string SourceUrl(const WorkingCopy& target, const TreeOperation& op) {
  const int32_t revision = target.landed != nullptr ? TreeRevision(*target.landed, op.fromStep) : 0;
  return ProjectPathUrl(target.run, op.fromPath) + "@" + std::to_string(revision);
}

// `words` with the server options, for a command that may reach the
// repository.
Command ServerWords(const Settings& s, std::initializer_list<CommandArg> words) {
  Command command = SvnCommand(s, words);
  command.Add("--non-interactive").Option(s.svnUserOption).Option(s.svnPasswordOption);
  return command;
}

bool Svn(Run& run, const Command& command, const std::string& what, const std::string& path) {
  if (RunCommand(run, command)) return true;
  Print(run.platform, "Failed to %s %s\n", what.c_str(), path.c_str());
  return false;
}

// The revision the last commit made, read from `url`: the last that
// changed anything below it.
int32_t CommittedRevision(Run& run, const std::string& url) {
  std::string text;
  if (RunForOutput(run,
                   SvnServerCommand(run.settings, {"info", "--show-item", "last-changed-revision"},
                                    PegSafe(url)),
                   &text)) {
    const long revision = std::strtol(text.c_str(), nullptr, 10);
    if (revision > 0 && revision <= 0x7fffffff) return static_cast<int32_t>(revision);
  }
  Print(run.platform, "Cannot read the revision of %s\n", url.c_str());
  return 0;
}

// Copies the file at `from` to `to`, replacing what is there.
bool CopyBytes(Platform& platform, const std::string& from, const std::string& to) {
  uint64_t size = 0;
  std::unique_ptr<OutputFile> out;
  if (!platform.FileSize(from, &size) || (out = platform.CreateOutputFile(to)) == nullptr ||
      !out->AppendFile(from, 0, size) || !out->Close()) {
    Print(platform, "Failed to copy %s to %s\n", from.c_str(), to.c_str());
    return false;
  }
  return true;
}

// Where the operations of one step are carried out, and what they touch.
struct TreeCommit {
  std::vector<std::string> targets;  ///< every path the commit names
  std::string surviving;             ///< a target that is still there after it, if any
  void Touch(const std::string& path, bool stays) {
    for (const std::string& t : targets) {
      if (t == path) {
        if (stays && surviving.empty()) surviving = path;
        return;
      }
    }
    targets.push_back(path);
    if (stays && surviving.empty()) surviving = path;
  }
};

// A rename that changes only the letter case: on a file system that
// ignores case the new name is the old one, which is in the way of the
// copy; the old one goes first (the copy comes from the repository), which
// gives the same revision.
size_t CaseOnlyDelete(const Run& run, const std::vector<TreeOperation>& ops, size_t copy) {
  const TreeOperation& c = ops[copy];
  if (c.kind != TreeOperationKind::kCopy) return ops.size();
  const std::string folded = LowerSingleBytes(c.path, run.isLead);
  for (size_t j = copy + 1; j < ops.size(); ++j) {
    if (ops[j].kind == TreeOperationKind::kDelete && ops[j].inTags == c.inTags &&
        ops[j].path != c.path && LowerSingleBytes(ops[j].path, run.isLead) == folded) {
      return j;
    }
  }
  return ops.size();
}

// Carries out the operations of `step`: in the working copy, or for a tag
// step in the shallow checkout `tagCheckout`, into which each path it
// changes is brought first (a folder at depth empty).
bool CarryOut(WorkingCopy& target, const PlanStep& step, const std::string& tagCheckout,
              TreeCommit* commit) {
  Run& run = target.run;
  const Settings& s = run.settings;
  const std::vector<TreeOperation>& ops = step.operations;
  auto bringIn = [&](const TreeOperation& op, const std::string& path) {
    return !op.inTags || Svn(run,
                             ServerWords(s, {"update", "--quiet", "--parents", "--depth", "empty",
                                             SvnPathArg(path)}),
                             "bring into the working copy", op.path);
  };
  auto parent = [&](const std::string& path) {
    return path.substr(0, FindLastChar(path, kPathSeparator, run.isLead));
  };
  std::vector<bool> done(ops.size(), false);
  auto remove = [&](size_t i) {
    const std::string path = LocalPath(run, ops[i], tagCheckout);
    if (!bringIn(ops[i], path) ||
        !Svn(run, SvnCommand(s, {"delete", "--quiet", SvnPathArg(path)}), "delete", ops[i].path)) {
      return false;
    }
    commit->Touch(path, false);
    done[i] = true;
    return true;
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    if (done[i]) continue;
    const TreeOperation& op = ops[i];
    const std::string path = LocalPath(run, op, tagCheckout);
    const size_t first = CaseOnlyDelete(run, ops, i);
    if (first < ops.size() && !remove(first)) return false;
    switch (op.kind) {
      case TreeOperationKind::kMakeFolder: {
        if (!bringIn(op, parent(path))) return false;
        // The TAGS folder's parents that the repository lacks are added
        // with it, and committed from the first of them.
        std::string added = path;
        while (op.inTags && op.path.empty() && parent(added).size() > tagCheckout.size() &&
               !run.platform.PathExists(parent(added))) {
          added = parent(added);
        }
        if (!Svn(run, SvnCommand(s, {"mkdir", "--quiet", "--parents", SvnPathArg(path)}),
                 "make folder", op.path)) {
          return false;
        }
        commit->Touch(added, true);
        done[i] = true;
        continue;
      }
      case TreeOperationKind::kDelete:
        if (!remove(i)) return false;
        continue;
      case TreeOperationKind::kReplace:
        if (!remove(i)) return false;
        [[fallthrough]];
      case TreeOperationKind::kCopy:
        if (!bringIn(op, parent(path)) ||
            !Svn(run,
                 ServerWords(s, {"copy", "--quiet", "--parents", Quoted(SourceUrl(target, op)),
                                 SvnPathArg(path)}),
                 "copy " + op.fromPath + " to", op.path)) {
          return false;
        }
        break;
    }
    commit->Touch(path, true);
    done[i] = true;
  }
  return true;
}

// Commits `commit`'s targets as one revision of `message` and reads its
// number (from `url` when no target stays).
bool CommitTree(WorkingCopy& target, const std::string& message, const TreeCommit& commit,
                const std::string& url, StepResult* result) {
  Run& run = target.run;
  Platform& platform = run.platform;
  std::string targets;
  for (const std::string& path : commit.targets) targets += path + "@\n";
  if (!CommitListed(target, message, targets, {"--depth", "infinity"})) {
    Print(platform, "Failed to commit the changes of %s and %d more paths\n",
          commit.targets[0].c_str(), static_cast<int>(commit.targets.size() - 1));
    return false;
  }
  result->committed = true;
  result->revision = commit.surviving.empty() ? CommittedRevision(run, url)
                                              : LastChangedRevision(run, commit.surviving);
  return result->revision != 0;
}

}  // namespace

bool InTags(const PlanStep& step) {
  for (const TreeOperation& op : step.operations) {
    if (op.inTags) return true;
  }
  return false;
}

StepResult WriteTagStep(WorkingCopy& target, const PlanStep& step) {
  Run& run = target.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  StepResult result;
  result.outcome = Outcome::kFailed;
  for (const TreeOperation& op : step.operations) {
    if (!op.inTags || !step.versions.empty()) {
      Print(platform, "A step that changes the tags changes nothing else: %s\n", op.path.c_str());
      return result;
    }
  }
  const std::string message = StepMessage(step, s.vssProject);
  const TreeOperation& first = step.operations.front();
  if (step.operations.size() == 1 && first.kind == TreeOperationKind::kCopy) {
    const std::string url = TagUrl(run, first.path);
    Command copy = SvnServerCommand(
        s, {"copy", "--quiet", "--parents", Quoted(SourceUrl(target, first))}, PegSafe(url));
    if (!AddMessage(target, message, &copy) || !RunCommand(run, copy)) {
      Print(platform, "Failed to copy %s to the tag %s\n", first.fromPath.c_str(),
            first.path.c_str());
      return result;
    }
    result.committed = true;
    result.revision = CommittedRevision(run, url);
  } else {
    const std::string checkout = platform.JoinPath(s.workDir, kTagCheckoutFolderName);
    platform.RemoveTree(checkout);
    TreeCommit commit;
    if (!RunCommand(
            run, SvnServerCommand(s, {"checkout", "--quiet", "--depth", "empty"}, PegSafe(s.svnUrl))
                     .Add(Quoted(checkout))) ||
        !CarryOut(target, step, checkout, &commit) ||
        !CommitTree(target, message, commit, TagUrl(run, ""), &result)) {
      result.committed = false;
      return result;
    }
    platform.RemoveTree(checkout);
  }
  if (result.revision == 0 || !SignRevision(target, step, &result)) return result;
  result.outcome = Outcome::kDone;
  return result;
}

StepResult WriteTreeStep(WorkingCopy& target, const PlanStep& step) {
  Run& run = target.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  StepResult result;
  TreeCommit commit;
  if (!step.operations.empty()) {
    if (!RunCommand(run,
                    SvnServerCommand(s, {"update", "--quiet"}, PegSafe(WorkingCopyRoot(run)))) ||
        !CarryOut(target, step, std::string(), &commit)) {
      result.outcome = Outcome::kFailed;
      return result;
    }
  }
  PlanStep fetched = step;
  fetched.versions.clear();
  fetched.landings.clear();
  for (size_t i = 0; i < step.versions.size(); ++i) {
    const FileVersion& version = step.versions[i];
    const std::vector<Landing> none;
    const std::vector<Landing>& landings = i < step.landings.size() ? step.landings[i] : none;
    const WorkingFile file = LocateWorkingFile(run, version.projectPath);
    const std::string mirror = file.directory + kPathSeparator + file.name;
    if (target.untrusted.erase(version.projectPath) != 0) {
      platform.RemoveFile(mirror);
      for (const Landing& landing : landings) {
        const std::string landed = WorkingCopyPath(run, landing.path);
        if (!landing.adds && platform.PathExists(landed)) {
          if (!CopyBytes(platform, landed, mirror)) {
            result.outcome = Outcome::kFailed;
            return result;
          }
          break;
        }
      }
    }
    const Fetch fetch = target.source->FetchVersion(file, version, &target.nextStamp);
    if (fetch == Fetch::kFailed) {
      result.outcome = Outcome::kIncomplete;
      result.failed.push_back(version);
      for (const Landing& landing : landings) {
        if (landing.adds) target.unadded.insert(landing.path);
      }
      continue;
    }
    fetched.versions.push_back(version);
    fetched.landings.push_back(landings);
    bool added = false;
    for (const Landing& landing : landings) {
      const bool adds = landing.adds || target.unadded.erase(landing.path) != 0;
      const std::string path = WorkingCopyPath(run, landing.path);
      // The same bytes as the version before may still be news at a path
      // brought back by a copy from before (a recover) that holds an older one.
      if (fetch == Fetch::kIdentical && !adds && SameBytes(platform, mirror, path)) continue;
      if (!CopyBytes(platform, mirror, path) ||
          (adds && !Svn(run, SvnCommand(s, {"add", kSvnAddOptions, SvnPathArg(path)}), "add file",
                        landing.path))) {
        result.outcome = Outcome::kFailed;
        return result;
      }
      added = added || adds;
      commit.Touch(path, true);
    }
    if (added && target.versioned.insert(version.projectPath).second) {
      result.added.push_back(version.projectPath);
    }
  }
  if (commit.targets.empty()) return result;
  if (!CommitTree(target, StepMessage(fetched, s.vssProject), commit, ProjectUrl(run), &result) ||
      (target.properties != nullptr && !SignRevision(target, fetched, &result))) {
    result.outcome = Outcome::kFailed;
  }
  return result;
}

}  // namespace tessark
