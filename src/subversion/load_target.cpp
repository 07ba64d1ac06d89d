#include "subversion/load_target.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "base/command_line.h"
#include "base/dates.h"
#include "base/multibyte.h"
#include "services/command_runner.h"
#include "subversion/batch_loader.h"
#include "subversion/dump_stream.h"
#include "subversion/skeleton.h"

namespace tessark {

namespace {

// What the load target knows and holds: the repository, the batch, and
// the steps written whose revisions have not landed yet.
struct Loader {
  Loader(Run& r, const std::vector<PlanStep>& p, int64_t date)
      : run(r),
        plan(p),
        importDate(date),
        batch(r, repository),
        versioned(MultibyteLess{r.isLead}),
        untrusted(MultibyteLess{r.isLead}) {}

  Run& run;
  const std::vector<PlanStep>& plan;
  int64_t importDate;  ///< revision 1's date
  RevisionProperties repository;
  BatchLoader batch;
  std::string projectFolder;         ///< UTF-8, from the root: where VSSPROJ's content goes
  std::vector<std::string> folders;  ///< what revision 1 makes
  int64_t lastDate = 0;              ///< the svn:date of the last revision written
  /// Files added by an earlier revision: a later one changes them.
  std::set<std::string, MultibyteLess> versioned;
  /// Files whose latest bytes in the mirror tree a resumed run cannot trust:
  /// they are taken from the repository before their next version.
  std::set<std::string, MultibyteLess> untrusted;
  bool imported = false;             ///< revision 1 is reported landed
  std::vector<StepLanding> pending;  ///< steps written whose revisions have not landed
  LandingSink* sink = nullptr;
};

std::string JoinRepositoryPath(const std::string& folder, const std::string& below) {
  return folder.empty() ? below : folder + "/" + below;
}

bool ToUtf8(Loader& l, const std::string& text, std::string* utf8) {
  return l.run.platform.ToUtf8(text, utf8);
}

// `text` to UTF-8, or a line naming `name` (the path it belongs to).
bool NameToUtf8(Platform& platform, const std::string& text, const std::string& name,
                std::string* utf8) {
  if (platform.ToUtf8(text, utf8)) return true;
  Print(platform, "The name %s cannot be converted to UTF-8; nothing was written\n", name.c_str());
  return false;
}

bool NameToUtf8(Loader& l, const std::string& text, const std::string& name, std::string* utf8) {
  return NameToUtf8(l.run.platform, text, name, utf8);
}

// The folders revision 1 makes, parents first, as UTF-8 paths from the
// root: those of SVNURL that do not exist yet, those of SVNPROJ, and every
// project folder below VSSPROJ.
bool SkeletonFolders(Loader& l, const std::vector<std::string>& missing,
                     std::vector<std::string>* folders) {
  Run& run = l.run;
  const Settings& s = run.settings;
  std::string path;
  for (const std::string& piece : missing) {
    std::string utf8;
    if (!NameToUtf8(l, piece, s.svnUrl, &utf8)) return false;
    path = JoinRepositoryPath(path, DecodeUrlEscapes(utf8));
    folders->push_back(path);
  }
  std::string written = s.svnProject.substr(2), project;
  ReplaceChar(written, '\\', '/', run.isLead);
  if (!NameToUtf8(l, written, s.svnProject, &project)) return false;
  for (size_t from = 0; from <= project.size();) {
    size_t end = project.find('/', from);
    if (end == std::string::npos) end = project.size();
    if (end > from) {
      path = JoinRepositoryPath(path, project.substr(from, end - from));
      folders->push_back(path);
    }
    from = end + 1;
  }
  l.projectFolder = path;

  // Byte order puts every folder after its parents.
  std::set<std::string> below;
  for (const std::string& dir : run.projectDirs) {
    std::string written = RelativePath(dir, s.vssProject), relative;
    while (!written.empty() && written.back() == '/') written.pop_back();
    if (written.empty()) continue;
    if (!NameToUtf8(l, written, dir, &relative)) return false;
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
      below.insert(relative.substr(0, slash));
    }
    below.insert(relative);
  }
  for (const std::string& folder : below) {
    folders->push_back(JoinRepositoryPath(l.projectFolder, folder));
  }
  return true;
}

// Sets revision property `name` of revision 0 on the server, the value from
// a work file. svn refuses to set svn:rdump-lock unless forced.
bool SetOnRevisionZero(Loader& l, const char* name, const std::string& value) {
  Run& run = l.run;
  const Settings& s = run.settings;
  const std::string valuePath = s.workDir + kPropertyValueName;
  const bool ok = run.platform.WriteWholeFile(valuePath, value) &&
                  RunCommand(run, SvnServerCommand(s,
                                                   {"propset", "--quiet", "--force", "--revprop",
                                                    "-r", "0", name, "--file", Quoted(valuePath)},
                                                   l.repository.root));
  run.platform.RemoveFile(valuePath);
  return ok;
}

// svnrdump sets the dates and authors after each commit, and holds a lock
// property on revision 0 while it loads: the server's hook must allow both.
// Revision 0's date is set to its own value, the lock set and removed.
bool CheckHook(Loader& l) {
  Run& run = l.run;
  const Settings& s = run.settings;
  std::string date;
  if (RunForOutput(
          run,
          SvnServerCommand(s, {"propget", "--revprop", "-r", "0", "svn:date"}, l.repository.root),
          &date) &&
      SetOnRevisionZero(l, "svn:date", date) &&
      SetOnRevisionZero(l, "svn:rdump-lock", "tessark checks the hook") &&
      RunCommand(
          run, SvnServerCommand(s, {"propdel", "--quiet", "--revprop", "-r", "0", "svn:rdump-lock"},
                                l.repository.root))) {
    return true;
  }
  Print(run.platform,
        "The repository %s refuses changes of revision properties: its pre-revprop-change hook "
        "must allow svn:author, svn:date and svn:rdump-lock (see the README); nothing was "
        "written\n",
        l.repository.root.c_str());
  return false;
}

// Reports revision 1 and the steps whose revisions have landed (those
// without one once every step before them is reported). A report that
// cannot be recorded (the journal on a full disk) stops the run, but only
// after every landed step is reported, so that the summary counts them all.
bool Settle(Loader& l) {
  const int32_t youngest = l.batch.Youngest();
  bool recorded = true;
  if (!l.imported && youngest >= 1) {
    recorded = l.sink->SkeletonLanded(1);
    l.imported = true;
  }
  size_t settled = 0;
  for (; l.imported && settled < l.pending.size() && l.pending[settled].revision <= youngest;
       ++settled) {
    recorded = l.sink->StepLanded(l.pending[settled]) && recorded;
  }
  l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<ptrdiff_t>(settled));
  return recorded;
}

bool LoadBatch(Loader& l) {
  return l.batch.Load([&l](int32_t) { return Settle(l); });
}

// The UTF-8 path from the root of the file `projectPath`.
std::string RepositoryPath(Loader& l, const std::string& projectPath) {
  std::string relative;
  ToUtf8(l, RelativePath(projectPath, l.run.settings.vssProject), &relative);
  return JoinRepositoryPath(l.projectFolder, relative);
}

// `path` with every byte but letters, digits, "-._~" and "/" escaped, so
// that svn reads it as UTF-8 whatever its locale.
std::string UrlEscaped(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::string("-._~/").find(c) != std::string::npos) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

// Puts the bytes the repository holds for `projectPath` at `revision` into
// its place in the mirror tree: the version a resumed run compares the next
// one with.
bool CatFile(Loader& l, const std::string& projectPath, const std::string& treePath,
             int32_t revision) {
  Run& run = l.run;
  const WorkingFile file = LocateWorkingFile(run, projectPath);
  ChildStreams streams;
  streams.outputPath = file.directory + kPathSeparator + file.name;
  return RunCommand(
      run,
      SvnServerCommand(run.settings, {"cat"},
                       l.repository.root + "/" + UrlEscaped(RepositoryPath(l, treePath)) + "@" +
                           std::to_string(revision)),
      streams);
}

// Opens a revision in the batch. The author is UTF-8 already (a step's,
// mapped), the log not yet.
bool StartRevision(Loader& l, const std::string& log, const std::string& authorUtf8, int64_t date) {
  std::string logUtf8;
  return ToUtf8(l, log, &logUtf8) && l.batch.StartRevision(logUtf8, authorUtf8, date);
}

bool WriteSkeleton(Loader& l) {
  std::string svnUser;
  if (!ToUtf8(l, l.run.settings.svnUser, &svnUser) ||
      !StartRevision(l, "Initial import", svnUser, l.importDate)) {
    return false;
  }
  for (const std::string& folder : l.folders) {
    if (!WriteFolderAdd(l.batch.Batch(), folder)) {
      l.batch.PrintWriteFailure();
      return false;
    }
  }
  return true;
}

// One changeset: its versions fetched into the mirror tree, and, when some
// file's bytes changed, one revision with the changed files' contents.
Outcome WriteChangeset(Loader& l, size_t index, VersionSource& source) {
  Run& run = l.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const PlanStep& step = l.plan[index];
  Outcome outcome = Outcome::kDone;
  PlanStep fetched = step;
  fetched.versions.clear();
  std::vector<DumpFileNode> nodes;
  std::vector<const std::string*> added;  // the project paths of the files new to Subversion
  uint64_t bytes = 0;
  std::vector<PlannedVersion> failed;
  for (const PlannedVersion& version : step.versions) {
    const WorkingFile file = LocateWorkingFile(run, version.projectPath);
    if (l.untrusted.count(version.projectPath) != 0) {
      if (!CatFile(l, version.projectPath, version.projectPath, l.batch.Youngest())) {
        return Outcome::kFailed;
      }
      l.untrusted.erase(version.projectPath);
    }
    const Fetch fetch = source.FetchVersion(file, version, nullptr);
    if (fetch == Fetch::kFailed) {
      outcome = Outcome::kIncomplete;
      failed.push_back(version);
      continue;
    }
    fetched.versions.push_back(version);
    if (fetch == Fetch::kIdentical) continue;
    DumpFileNode node;
    node.source = file.directory + kPathSeparator + file.name;
    node.add = l.versioned.count(version.projectPath) == 0;
    std::string head;
    if (!platform.ReadFileHead(node.source, kBinaryTestBytes, &head, &node.size)) {
      Print(platform, "Failed to read %s\n", node.source.c_str());
      return Outcome::kFailed;
    }
    if (node.add) {
      added.push_back(&version.projectPath);
      if (LooksBinary(head)) node.mimeType = kBinaryMimeType;
    }
    node.path = RepositoryPath(l, version.projectPath);
    bytes += node.size;
    nodes.push_back(std::move(node));
  }
  // As in the working copy, a changeset whose files are all unchanged
  // makes no revision.
  StepLanding pending;
  pending.step = index;
  pending.outcome = outcome;
  pending.failed = std::move(failed);
  if (nodes.empty() && step.folders.empty()) {
    l.pending.push_back(std::move(pending));
    return l.pending.size() == 1 && !Settle(l) ? Outcome::kFailed : outcome;
  }

  if (l.batch.Revisions() > 0 && l.batch.Bytes() + bytes > kBatchBytes && !LoadBatch(l)) {
    return Outcome::kFailed;
  }
  // Dates strictly increase over the migration, whatever the clocks said.
  const int64_t date = step.date > l.lastDate ? step.date : l.lastDate + 1;
  if (!StartRevision(l, StepMessage(fetched, s.vssProject), step.author, date)) {
    return Outcome::kFailed;
  }
  for (const std::string& folder : step.folders) {
    if (!WriteFolderAdd(l.batch.Batch(), RepositoryPath(l, folder))) {
      l.batch.PrintWriteFailure();
      return Outcome::kFailed;
    }
  }
  for (const DumpFileNode& node : nodes) {
    if (!WriteFileNode(l.batch.Batch(), node)) {
      Print(platform, "Failed to copy %s into %s\n", node.source.c_str(), l.batch.Path().c_str());
      return Outcome::kFailed;
    }
  }
  for (const std::string* path : added) {
    l.versioned.insert(*path);
    pending.added.push_back(*path);
  }
  l.lastDate = date;
  pending.committed = true;
  pending.revision = l.batch.Youngest() + static_cast<int32_t>(l.batch.Revisions());
  pending.date = date;
  l.pending.push_back(std::move(pending));
  if (l.batch.Revisions() >= static_cast<size_t>(kBatchRevisions) && !LoadBatch(l)) {
    return Outcome::kFailed;
  }
  return outcome;
}

// A killed svnrdump leaves its lock on revision 0; the journal says that it
// was this run's.
bool RemoveOwnLock(Loader& l) {
  Run& run = l.run;
  std::string names;
  if (!RunForOutput(
          run,
          SvnServerCommand(run.settings, {"proplist", "--revprop", "-r", "0"}, l.repository.root),
          &names)) {
    return false;
  }
  // The property names stand alone on their lines, whatever the client's language.
  if (("\n" + names + "\n").find("\n  svn:rdump-lock\n") == std::string::npos) return true;
  Print(run.platform, "Removing the lock svn:rdump-lock that the interrupted load left on %s\n",
        l.repository.root.c_str());
  return RunCommand(
      run, SvnServerCommand(run.settings,
                            {"propdel", "--quiet", "--revprop", "-r", "0", "svn:rdump-lock"},
                            l.repository.root));
}

class LoadTarget : public Target {
 public:
  LoadTarget(Run& run, const std::vector<PlanStep>& plan, int64_t importDate)
      : l_(run, plan, importDate) {}

  bool Prepare(bool resuming) override {
    Run& run = l_.run;
    const Settings& s = run.settings;
    std::vector<std::string> missing;
    if (!FindRepositoryRoot(run, &l_.repository.root, &missing)) return false;
    l_.repository.local = LocalPathOfUrl(l_.repository.root, &l_.repository.repository);
    if (!l_.repository.local) l_.repository.repository = l_.repository.root;
    if (l_.repository.local != !s.svnadminExe.text.empty()) {
      Print(run.platform, "The repository %s cannot be loaded by svnadmin on this machine\n",
            l_.repository.root.c_str());
      return false;
    }
    if (!SkeletonFolders(l_, missing, &l_.folders) || !CheckTexts(run, l_.plan)) return false;
    if (resuming) {
      // What the interrupted run fetched may not have landed; the mirror
      // tree is made again, for the versions compared with what landed.
      CleanWorkArea(run);
      run.platform.MakeDirectory(s.migrateDir);
      return CreateDirectories(run);
    }
    if (!l_.batch.ReadYoungest()) return false;
    if (l_.batch.Youngest() != 0) {
      Print(run.platform,
            "The repository %s holds %d revisions; TARGET=load needs an empty one (nothing was "
            "written)\n",
            l_.repository.root.c_str(), l_.batch.Youngest());
      return false;
    }
    return (l_.repository.local || CheckHook(l_)) && CreateDirectories(run);
  }

  const RevisionProperties& Repository() const override { return l_.repository; }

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
    if (resumed) {
      // The mirror tree may hold versions that never landed.
      l_.untrusted = l_.versioned;
      if (!l_.repository.local && !RemoveOwnLock(l_)) return false;
    }
    Print(l_.run.platform, "##### Loading changesets\n");
    return state.skeleton || WriteSkeleton(l_);
  }

  Outcome WriteStep(size_t index, const PlanStep&, VersionSource& source) override {
    return WriteChangeset(l_, index, source);
  }

  bool Flush() override { return l_.batch.Revisions() == 0 || LoadBatch(l_); }

 private:
  Loader l_;
};

}  // namespace

bool CheckTexts(Run& run, const std::vector<PlanStep>& plan) {
  std::string utf8;
  for (const PlanStep& step : plan) {
    for (const PlannedVersion& version : step.versions) {
      if (!NameToUtf8(run.platform, RelativePath(version.projectPath, run.settings.vssProject),
                      version.projectPath, &utf8)) {
        return false;
      }
    }
    if (!run.platform.ToUtf8(step.comment, &utf8)) {
      Print(run.platform,
            "The comment \"%s\" of version %d of %s cannot be converted to UTF-8; nothing was "
            "written\n",
            step.comment.c_str(), step.versions.front().number,
            step.versions.front().projectPath.c_str());
      return false;
    }
  }
  if (!run.platform.ToUtf8(run.settings.svnUser, &utf8)) {
    Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
          run.settings.svnUser.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<Target> MakeLoadTarget(Run& run, const std::vector<PlanStep>& plan,
                                       const std::vector<std::string>* /*importFolders*/,
                                       int64_t importDate) {
  return std::make_unique<LoadTarget>(run, plan, importDate);
}

}  // namespace tessark
