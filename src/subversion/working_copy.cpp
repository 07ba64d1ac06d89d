#include "subversion/working_copy.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/command_line.h"
#include "base/dates.h"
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

// The commit of `message`, always in quotes (one that ends in a backslash
// must not eat the closing quote). A time-order message names every
// version of its changeset and may outgrow what one argument (128 KiB on
// Linux) or a whole command line (32,767 characters on Windows) can hold:
// it goes in a work file, without a final line end, which would become
// part of svn:log; in UTF-8, as the load target writes svn:log, whatever
// the clients' locale. False when that file cannot be written.
bool AddMessage(const WorkingCopy& target, const std::string& message, Command* command) {
  Platform& platform = target.run.platform;
  const Settings& s = target.run.settings;
  if (target.properties == nullptr) {
    command->Add({"--message", Quoted(message)});
    return true;
  }
  std::string utf8;
  if (!platform.ToUtf8(message, &utf8)) {
    Print(platform, "The message \"%s\" cannot be converted to UTF-8\n", message.c_str());
    return false;
  }
  const std::string path = s.workDir + kCommitMessageName;
  if (!platform.WriteWholeFile(path, utf8)) {
    Print(platform, "Failed to write %s\n", path.c_str());
    return false;
  }
  command->Add({"--file", Quoted(path), "--encoding", "UTF-8"});
  return true;
}

bool CommitCommand(const WorkingCopy& target, const std::string& message, Command* command,
                   std::initializer_list<CommandArg> depth = {"--non-recursive"}) {
  const Settings& s = target.run.settings;
  *command = Command{s.svnExe, "commit", "--quiet", "--non-interactive"};
  command->Add(depth).Option(s.svnUserOption).Option(s.svnPasswordOption);
  return AddMessage(target, message, command);
}

// Commits the paths `targets` names, one per line, as one revision of
// `message`. They are named in a work file, so that no command line
// outgrows what Windows allows.
bool CommitListed(const WorkingCopy& target, const std::string& message, const std::string& targets,
                  std::initializer_list<CommandArg> depth) {
  Run& run = target.run;
  const std::string path = run.settings.workDir + kCommitTargetsName;
  Command command;
  return run.platform.WriteWholeFile(path, targets) &&
         CommitCommand(target, message, &command, depth) &&
         RunCommand(run, command.Add({"--targets", Quoted(path)}));
}

// Sets the author and date of `result`'s revision.
bool SignRevision(WorkingCopy& target, const PlanStep& step, StepResult* result) {
  Run& run = target.run;
  // Dates strictly increase over the migration, whatever the clocks said.
  const int64_t date = StepDate(step.date, target.lastDate);
  if (!SetRevisionAuthor(run, *target.properties, result->revision, step.author)) return false;
  if (!SetRevisionProperty(run, *target.properties, result->revision, "svn:date", SvnDate(date))) {
    return false;
  }
  target.lastDate = date;
  return true;
}

bool SetProperties(WorkingCopy& target, const PlanStep& step, const std::string& changedFile,
                   StepResult* result) {
  result->revision = LastChangedRevision(target.run, changedFile);
  return result->revision != 0 && SignRevision(target, step, result);
}

// --- Steps with operations.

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

bool InTags(const PlanStep& step) {
  for (const TreeOperation& op : step.operations) {
    if (op.inTags) return true;
  }
  return false;
}

// A tag step: one copy is made on the server; anything else (a promotion
// replaces a file inside a tag) in a shallow checkout of SVNURL, with only
// the paths it touches brought in.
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

// A step of the tree as it was: its operations, then each version's bytes
// at its landing paths, in one commit.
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

}  // namespace

std::string ProjectPathUrl(const Run& run, const std::string& projectPath) {
  std::string project = run.settings.vssProject;
  while (!project.empty() && project.back() == '/') project.pop_back();
  if (projectPath.size() <= project.size() + 1) return ProjectUrl(run);
  return ProjectUrl(run) + "/" + UrlPathPart(RelativePath(projectPath, run.settings.vssProject));
}

StepResult WriteStep(WorkingCopy& target, const PlanStep& step) {
  if (InTags(step)) return WriteTagStep(target, step);
  if (!step.operations.empty() || !step.landings.empty()) return WriteTreeStep(target, step);
  Run& run = target.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const std::string resultPath = s.workDir + kGetResultName;
  StepResult result;

  // The folders the step makes are added first, each without what it
  // holds, and committed with its files.
  std::vector<std::string> folders;
  for (const std::string& project : step.folders) {
    const WorkingFile place = LocateWorkingFile(run, project);
    folders.push_back(place.directory + kPathSeparator + place.name);
    platform.MakeDirectory(folders.back());
    if (!RunCommand(run, Command{s.svnExe, "add", kSvnAddOptions, "--depth", "empty",
                                 Quoted(PegSafe(folders.back()))})) {
      Print(platform, "Failed to add folder: %s\n", project.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  }

  PlanStep fetched = step;
  fetched.versions.clear();
  std::vector<WorkingFile> files;
  std::string changedFile;  // a file whose bytes changed, to read the revision from
  for (const FileVersion& version : step.versions) {
    WorkingFile file = LocateWorkingFile(run, version.projectPath);
    switch (target.source->FetchVersion(file, version, &target.nextStamp)) {
      case Fetch::kFailed:
        result.outcome = Outcome::kIncomplete;
        result.failed.push_back(version);
        continue;
      case Fetch::kChanged:
        if (changedFile.empty()) changedFile = file.directory + kPathSeparator + file.name;
        break;
      case Fetch::kIdentical:
        break;
    }
    fetched.versions.push_back(version);
    files.push_back(std::move(file));
  }
  if (fetched.versions.empty() && folders.empty()) return result;

  // One file is added and committed in its own directory, as the default
  // order always did; several are committed from the work folder.
  const bool single = files.size() == 1 && folders.empty();
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = fetched.versions[i].projectPath;
    if (target.versioned.count(path) != 0) continue;
    platform.RemoveFile(resultPath);
    ChildStreams inFolder;
    inFolder.directory = files[i].directory;
    if (!RunCommand(
            run,
            Command{s.svnExe, "add", kSvnAddOptions, Quoted(PegSafe(SvnFileName(files[i].name)))},
            inFolder)) {
      Print(platform, "Failed to add file: %s\n", path.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
    target.versioned.insert(path);
    result.added.push_back(path);
  }

  const std::string message = StepMessage(fetched, s.vssProject);
  if (single) {
    platform.RemoveFile(resultPath);
    Command commit;
    ChildStreams inFolder;
    inFolder.directory = files[0].directory;
    if (!CommitCommand(target, message, &commit) ||
        !RunCommand(run, commit.Add(Quoted(PegSafe(SvnFileName(files[0].name)))), inFolder)) {
      Print(platform, "Failed to commit file: %s\n", fetched.versions[0].projectPath.c_str());
      result.outcome = Outcome::kFailed;
      return result;
    }
  } else {
    std::string targets;
    for (const std::string& folder : folders) targets += PegSafe(folder) + "\n";
    for (const WorkingFile& file : files) {
      targets += PegSafe(file.directory + kPathSeparator + file.name) + "\n";
    }
    platform.RemoveFile(resultPath);
    if (!CommitListed(target, message, targets, {"--non-recursive"})) {
      Print(platform, "Failed to commit the changeset of %s and %d more files\n",
            fetched.versions.empty() ? step.folders[0].c_str()
                                     : fetched.versions[0].projectPath.c_str(),
            static_cast<int>(files.size() + folders.size() - 1));
      result.outcome = Outcome::kFailed;
      return result;
    }
  }
  if (changedFile.empty() && !folders.empty()) changedFile = folders.front();
  result.committed = !changedFile.empty();
  if (result.committed && target.properties != nullptr &&
      !SetProperties(target, fetched, changedFile, &result)) {
    result.outcome = Outcome::kFailed;
  }
  return result;
}

bool ReportLanded(const WorkingCopy& target, size_t index, StepResult result, LandingSink& sink) {
  StepLanding landing;
  landing.step = index;
  landing.committed = result.committed;
  landing.revision = result.revision;
  if (target.properties != nullptr) landing.date = target.lastDate;
  landing.added = std::move(result.added);
  landing.failed = std::move(result.failed);
  landing.nextStamp = target.nextStamp;
  landing.outcome = result.outcome;
  return sink.StepLanded(landing);
}

}  // namespace tessark
