#include "subversion/load_target.h"

#include <cstdlib>
#include <limits>
#include <map>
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

// Which paths of the repository (UTF-8, from the root) hold a folder and
// which a file, after each step (kImportStep: the import). A copy's node
// must name the kind of what it copies, which the plan leaves to the tree,
// and an operation on a path that a failed get kept out of the repository
// must not stop the load.
class TreePicture {
 public:
  enum class Kind { kNone, kFile, kFolder };

  Kind At(const std::string& path, int64_t step) const {
    const auto found = spans_.find(path);
    if (found == spans_.end()) return Kind::kNone;
    for (const Span& span : found->second) {
      if (span.from <= step && step < span.to) return span.folder ? Kind::kFolder : Kind::kFile;
    }
    return Kind::kNone;
  }

  /// What stands at `path` now, and since which step.
  Kind Now(const std::string& path, int64_t* since = nullptr) const {
    const Span* span = Open(path);
    if (span == nullptr) return Kind::kNone;
    if (since != nullptr) *since = span->from;
    return span->folder ? Kind::kFolder : Kind::kFile;
  }

  void Make(const std::string& path, bool folder, int64_t step) {
    std::vector<Span>& spans = spans_[path];
    if (!spans.empty() && spans.back().to == kOpen) spans.back().to = step;
    spans.push_back({step, kOpen, folder});
  }

  /// `path` and everything below it go in `step`.
  void Remove(const std::string& path, int64_t step) {
    Below(path, [step](const std::string&, std::vector<Span>& spans) {
      if (!spans.empty() && spans.back().to == kOpen) spans.back().to = step;
    });
  }

  /// `to` and everything below it appear in `step` as `from` and what was
  /// below it after `fromStep`.
  void Copy(const std::string& from, int64_t fromStep, const std::string& to, int64_t step) {
    std::vector<std::pair<std::string, bool>> copied;
    Below(from, [&](const std::string& path, std::vector<Span>&) {
      const Kind kind = At(path, fromStep);
      if (kind != Kind::kNone)
        copied.push_back({to + path.substr(from.size()), kind == Kind::kFolder});
    });
    for (const auto& [path, folder] : copied) Make(path, folder, step);
  }

 private:
  static constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();
  struct Span {
    int64_t from, to;  ///< there after the steps from `from` to before `to`
    bool folder;
  };

  const Span* Open(const std::string& path) const {
    const auto found = spans_.find(path);
    if (found == spans_.end() || found->second.empty() || found->second.back().to != kOpen) {
      return nullptr;
    }
    return &found->second.back();
  }

  template <typename Visit>
  void Below(const std::string& path, Visit visit) {
    const auto self = spans_.find(path);
    if (self != spans_.end()) visit(self->first, self->second);
    const std::string prefix = path.empty() ? path : path + "/";
    for (auto it = spans_.lower_bound(prefix);
         it != spans_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      if (it->first != path) visit(it->first, it->second);
    }
  }

  std::map<std::string, std::vector<Span>> spans_;
};

// What the load target knows and holds: the repository, the batch, and
// the steps written whose revisions have not landed yet.
struct Loader {
  Loader(Run& r, const std::vector<PlanStep>& p, const std::vector<std::string>* folders,
         int64_t date)
      : run(r),
        plan(p),
        importFolders(folders),
        importDate(date),
        batch(r, repository),
        versioned(MultibyteLess{r.isLead}),
        untrusted(MultibyteLess{r.isLead}),
        written(r.isLead) {}

  Run& run;
  const std::vector<PlanStep>& plan;
  const std::vector<std::string>* importFolders;  ///< null: every listed project
  int64_t importDate;                             ///< revision 1's date
  RevisionProperties repository;
  BatchLoader batch;
  std::string projectFolder;         ///< UTF-8, from the root: where VSSPROJ's content goes
  std::string tagsFolder;            ///< UTF-8, from the root: where TAGS goes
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
  /// The revision each step written or landed leaves its tree in, whether
  /// its batch has loaded or not: where a copy from after it comes from.
  LandedState written;
  TreePicture shape;
};

// The revision the last step written made or left, loaded or not.
int32_t LastWritten(const Loader& l) {
  return l.batch.Youngest() + static_cast<int32_t>(l.batch.Revisions());
}

std::string JoinRepositoryPath(const std::string& folder, const std::string& below) {
  return folder.empty() ? below : folder + "/" + below;
}

bool ToUtf8(Loader& l, const std::string& text, std::string* utf8) {
  return l.run.platform.ToUtf8(text, utf8);
}

bool NameToUtf8(Loader& l, const std::string& text, const std::string& name, std::string* utf8) {
  return NameToUtf8(l.run.platform, text, name, utf8);
}

// A path written like SVNPROJ ("$/Product/tags") as a UTF-8 path below
// `base`, the folder SVNURL names.
bool FolderBelow(Loader& l, const std::string& base, const std::string& setting,
                 std::string* folder) {
  std::string utf8;
  if (!NameToUtf8(l, BelowSvnUrl(setting, l.run.isLead), setting, &utf8)) return false;
  *folder = base;
  for (size_t from = 0; from <= utf8.size();) {
    size_t end = utf8.find('/', from);
    if (end == std::string::npos) end = utf8.size();
    if (end > from) *folder = JoinRepositoryPath(*folder, utf8.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

// The folders revision 1 makes, parents first, as UTF-8 paths from the
// root: those of SVNURL that do not exist yet, those of SVNPROJ, and the
// project folders below VSSPROJ that the import holds.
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
  if (!s.tags.empty() && !FolderBelow(l, path, s.tags, &l.tagsFolder)) return false;
  if (!FolderBelow(l, path, s.svnProject, &l.projectFolder)) return false;
  for (size_t end = path.size() + 1; end <= l.projectFolder.size(); ++end) {
    if (end == l.projectFolder.size() || l.projectFolder[end] == '/') {
      folders->push_back(l.projectFolder.substr(0, end));
    }
  }

  // Byte order puts every folder after its parents.
  std::set<std::string> below;
  const std::vector<std::string> listed(run.projectDirs.begin(), run.projectDirs.end());
  for (const std::string& dir : l.importFolders != nullptr ? *l.importFolders : listed) {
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
                                                   PegSafe(l.repository.root)));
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
                                PegSafe(l.repository.root)))) {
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

// The UTF-8 path from the root of `projectPath` (VSSPROJ: its folder).
std::string RepositoryPath(Loader& l, const std::string& projectPath) {
  std::string relative;
  // With a "/" after it VSSPROJ itself is inside the project.
  std::string written = RelativePath(projectPath + "/", l.run.settings.vssProject);
  if (!written.empty() && written.back() == '/') written.pop_back();
  ToUtf8(l, written, &relative);
  return relative.empty() ? l.projectFolder : JoinRepositoryPath(l.projectFolder, relative);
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

// Puts the repository's bytes of `path` (UTF-8, from the root) at
// `revision` into `projectPath`'s place in the mirror tree.
bool CatRepositoryFile(Loader& l, const std::string& projectPath, const std::string& path,
                       int32_t revision) {
  Run& run = l.run;
  const WorkingFile file = LocateWorkingFile(run, projectPath);
  ChildStreams streams;
  streams.outputPath = file.directory + kPathSeparator + file.name;
  return RunCommand(
      run,
      SvnServerCommand(run.settings, {"cat"},
                       l.repository.root + "/" + UrlEscaped(path) + "@" + std::to_string(revision)),
      streams);
}

// Puts the bytes the repository holds for `treePath` at `revision` into
// `projectPath`'s place in the mirror tree: the version a resumed run
// compares the next one with.
bool CatFile(Loader& l, const std::string& projectPath, const std::string& treePath,
             int32_t revision) {
  return CatRepositoryFile(l, projectPath, RepositoryPath(l, treePath), revision);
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

// The UTF-8 path from the root of an operation's `path`.
std::string OperationPath(Loader& l, const TreeOperation& op) {
  if (!op.inTags) return RepositoryPath(l, op.path);
  std::string below;
  ToUtf8(l, op.path, &below);
  return below.empty() ? l.tagsFolder : JoinRepositoryPath(l.tagsFolder, below);
}

// An operation's path as the lines name it.
std::string OperationName(const Loader& l, const TreeOperation& op) {
  if (!op.inTags) return op.path;
  return op.path.empty() ? l.run.settings.tags : l.run.settings.tags + "/" + op.path;
}

// One node record of a step's operations: a folder made, a delete, a copy.
struct OperationNode {
  TreeOperationKind kind = TreeOperationKind::kMakeFolder;  ///< kCopy for a replace too
  DumpCopyNode node;                                        ///< its path; for a copy everything
};

// Carries out the operations of step `index` on the shape, and gives their
// node records in `nodes` (null: only the shape, for steps that landed
// before a resumed run). An operation whose path or source a failed get
// kept out of the repository is left out, said in a line: kIncomplete.
Outcome ApplyOperations(Loader& l, int64_t index, const PlanStep& step,
                        std::vector<OperationNode>* nodes) {
  Platform& platform = l.run.platform;
  Outcome outcome = Outcome::kDone;
  for (const TreeOperation& op : step.operations) {
    OperationNode record;
    record.kind = op.kind == TreeOperationKind::kReplace ? TreeOperationKind::kCopy : op.kind;
    DumpCopyNode& node = record.node;
    node.path = OperationPath(l, op);
    switch (op.kind) {
      case TreeOperationKind::kMakeFolder:
        // The TAGS folder's parents outside the import come with it.
        for (size_t slash = node.path.find('/');
             op.inTags && op.path.empty() && slash != std::string::npos;
             slash = node.path.find('/', slash + 1)) {
          const std::string parent = node.path.substr(0, slash);
          if (l.shape.Now(parent) != TreePicture::Kind::kNone) continue;
          l.shape.Make(parent, true, index);
          if (nodes != nullptr) {
            OperationNode made;
            made.node.path = parent;
            nodes->push_back(std::move(made));
          }
        }
        l.shape.Make(node.path, true, index);
        break;
      case TreeOperationKind::kDelete:
        if (l.shape.Now(node.path) == TreePicture::Kind::kNone) {
          if (nodes != nullptr) {
            Print(platform, "%s is not in the repository; its delete is left out\n",
                  OperationName(l, op).c_str());
          }
          outcome = Outcome::kIncomplete;
          continue;
        }
        l.shape.Remove(node.path, index);
        break;
      case TreeOperationKind::kCopy:
      case TreeOperationKind::kReplace: {
        node.fromPath = RepositoryPath(l, op.fromPath);
        const TreePicture::Kind kind = l.shape.At(node.fromPath, op.fromStep);
        if (kind == TreePicture::Kind::kNone) {
          if (nodes != nullptr) {
            Print(platform,
                  "%s is not in the repository where %s is copied from; the copy is "
                  "left out\n",
                  op.fromPath.c_str(), OperationName(l, op).c_str());
          }
          outcome = Outcome::kIncomplete;
          continue;
        }
        node.folder = kind == TreePicture::Kind::kFolder;
        node.fromRevision = TreeRevision(l.written, op.fromStep);
        // A replace whose file a failed get kept out is an add.
        node.replace = l.shape.Now(node.path) != TreePicture::Kind::kNone;
        if (node.replace) l.shape.Remove(node.path, index);
        l.shape.Copy(node.fromPath, op.fromStep, node.path, index);
        break;
      }
    }
    if (nodes != nullptr) nodes->push_back(std::move(record));
  }
  return outcome;
}

bool WriteOperationNode(OutputFile& out, const OperationNode& record) {
  switch (record.kind) {
    case TreeOperationKind::kMakeFolder:
      return WriteFolderAdd(out, record.node.path);
    case TreeOperationKind::kDelete:
      return WriteDeleteNode(out, record.node.path);
    default:
      return WriteCopyNode(out, record.node);
  }
}

// The files each version of `step` lands at, on the shape; those of a
// version no get of which landed before a resumed run are left out.
void ApplyLandings(Loader& l, int64_t index, const PlanStep& step) {
  for (size_t v = 0; v < step.versions.size(); ++v) {
    if (l.versioned.count(step.versions[v].projectPath) == 0) continue;
    // Without landings a version stands at its own path.
    if (step.landings.empty()) {
      const std::string path = RepositoryPath(l, step.versions[v].projectPath);
      if (l.shape.Now(path) == TreePicture::Kind::kNone) l.shape.Make(path, false, index);
      continue;
    }
    if (v >= step.landings.size()) break;
    for (const Landing& landing : step.landings[v]) {
      const std::string path = RepositoryPath(l, landing.path);
      if (l.shape.Now(path) == TreePicture::Kind::kNone) l.shape.Make(path, false, index);
    }
  }
}

// A resumed run's first version of `projectPath` is compared with the bytes
// of the file where it stands now (a landing it does not add), before this
// step: a copy the step makes gives its source's, another path those of the
// revision it stands in, loaded first if it is still in the batch. Nothing
// to read when the version adds the file at every path.
bool ReadBackStanding(Loader& l, const std::string& projectPath,
                      const std::vector<Landing>& landings,
                      const std::vector<OperationNode>& operations) {
  for (const Landing& landing : landings) {
    std::string path = RepositoryPath(l, landing.path);
    int64_t since = 0;
    if (l.shape.Now(path, &since) != TreePicture::Kind::kFile) continue;
    int32_t revision = TreeRevision(l.written, since);
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
      const DumpCopyNode& copy = it->node;
      if (it->kind != TreeOperationKind::kCopy ||
          path.compare(0, copy.path.size(), copy.path) != 0 ||
          (path.size() > copy.path.size() && path[copy.path.size()] != '/')) {
        continue;
      }
      path = copy.fromPath + path.substr(copy.path.size());
      revision = copy.fromRevision;
      break;
    }
    if (revision > l.batch.Youngest() && !LoadBatch(l)) return false;
    return CatRepositoryFile(l, projectPath, path, l.batch.Youngest());
  }
  return true;
}

// One changeset: its operations on the tree, its versions fetched into the
// mirror tree, and, when the tree changes or some file's bytes changed, one
// revision with the operations and the changed files' contents, at every
// path each version lands at.
Outcome WriteChangeset(Loader& l, size_t index, VersionSource& source) {
  Run& run = l.run;
  Platform& platform = run.platform;
  const Settings& s = run.settings;
  const PlanStep& step = l.plan[index];
  const int64_t at = static_cast<int64_t>(index);
  std::vector<OperationNode> operations;
  Outcome outcome = ApplyOperations(l, at, step, &operations);
  PlanStep fetched = step;
  fetched.versions.clear();
  fetched.landings.clear();
  std::vector<DumpFileNode> nodes;
  std::vector<const std::string*> added;  // the project paths of the files new to Subversion
  uint64_t bytes = 0;
  std::vector<FileVersion> failed;
  for (size_t v = 0; v < step.versions.size(); ++v) {
    const FileVersion& version = step.versions[v];
    const std::vector<Landing>* landings = step.landings.empty() ? nullptr : &step.landings[v];
    const WorkingFile file = LocateWorkingFile(run, version.projectPath);
    if (l.untrusted.count(version.projectPath) != 0) {
      if (landings != nullptr
              ? !ReadBackStanding(l, version.projectPath, *landings, operations)
              : !CatFile(l, version.projectPath, version.projectPath, l.batch.Youngest())) {
        return Outcome::kFailed;
      }
      l.untrusted.erase(version.projectPath);
    }
    const Fetch fetch = source.FetchVersion(file, version, nullptr);
    if (fetch == Fetch::kFailed) {
      outcome = Worse(outcome, Outcome::kIncomplete);
      failed.push_back(version);
      continue;
    }
    fetched.versions.push_back(version);
    if (landings != nullptr) fetched.landings.push_back(*landings);
    // Where its bytes go, and whether they add the file there: a path new
    // to the file takes them even when they equal the version before.
    std::vector<std::pair<std::string, bool>> paths;
    if (landings == nullptr) {
      if (fetch == Fetch::kIdentical) continue;
      const std::string path = RepositoryPath(l, version.projectPath);
      const bool adds = l.versioned.count(version.projectPath) == 0;
      // A tag copies it from here on.
      if (adds) l.shape.Make(path, false, at);
      paths.push_back({path, adds});
    } else {
      for (const Landing& landing : *landings) {
        const std::string path = RepositoryPath(l, landing.path);
        const bool adds = l.shape.Now(path) == TreePicture::Kind::kNone;
        if (adds) l.shape.Make(path, false, at);
        // A path brought up to its file's version (a recover of a share
        // changed since): news there whatever the version before.
        if (adds || fetch == Fetch::kChanged || landing.refresh) {
          paths.push_back({path, adds});
        }
      }
    }
    if (paths.empty()) continue;
    const std::string sourcePath = file.directory + kPathSeparator + file.name;
    std::string head;
    uint64_t size = 0;
    if (!platform.ReadFileHead(sourcePath, kBinaryTestBytes, &head, &size)) {
      Print(platform, "Failed to read %s\n", sourcePath.c_str());
      return Outcome::kFailed;
    }
    for (auto& [path, adds] : paths) {
      DumpFileNode node;
      node.source = sourcePath;
      node.size = size;
      node.add = adds;
      if (adds && LooksBinary(head)) node.mimeType = kBinaryMimeType;
      node.path = std::move(path);
      bytes += size;
      nodes.push_back(std::move(node));
    }
    if (l.versioned.count(version.projectPath) == 0) added.push_back(&version.projectPath);
  }
  // As in the working copy, a changeset whose files are all unchanged
  // makes no revision, unless it changes the tree.
  StepLanding pending;
  pending.step = index;
  pending.outcome = outcome;
  pending.failed = std::move(failed);
  l.written.treeRevisions.resize(index, LastWritten(l));
  if (nodes.empty() && step.folders.empty() && step.operations.empty()) {
    l.written.treeRevisions.push_back(LastWritten(l));
    l.pending.push_back(std::move(pending));
    return l.pending.size() == 1 && !Settle(l) ? Outcome::kFailed : outcome;
  }

  if (l.batch.Revisions() > 0 && l.batch.Bytes() + bytes > kBatchBytes && !LoadBatch(l)) {
    return Outcome::kFailed;
  }
  // Dates strictly increase over the migration, whatever the clocks said.
  const int64_t date = StepDate(step.date, l.lastDate);
  if (!StartRevision(l, StepMessage(fetched, s.vssProject), step.author, date)) {
    return Outcome::kFailed;
  }
  for (const std::string& folder : step.folders) {
    if (!WriteFolderAdd(l.batch.Batch(), RepositoryPath(l, folder))) {
      l.batch.PrintWriteFailure();
      return Outcome::kFailed;
    }
  }
  for (const OperationNode& operation : operations) {
    if (!WriteOperationNode(l.batch.Batch(), operation)) {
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
    if (l.versioned.insert(*path).second) pending.added.push_back(*path);
  }
  l.lastDate = date;
  pending.committed = true;
  pending.revision = LastWritten(l);
  pending.date = date;
  l.written.treeRevisions.push_back(pending.revision);
  l.written.lastRevision = pending.revision;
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
                            PegSafe(l.repository.root)));
}

class LoadTarget : public Target {
 public:
  LoadTarget(Run& run, const std::vector<PlanStep>& plan,
             const std::vector<std::string>* importFolders, int64_t importDate)
      : l_(run, plan, importFolders, importDate) {}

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
    for (const std::string& folder : l_.folders) l_.shape.Make(folder, true, kImportStep);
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
    l_.written.skeletonRevision = state.skeleton ? state.skeletonRevision : 1;
    l_.written.lastRevision = state.skeleton ? state.lastRevision : 1;
    l_.written.treeRevisions = state.treeRevisions;
    l_.written.treeRevisions.resize(state.next, l_.written.lastRevision);
    // The tree the landed steps left, for the kinds and paths of what the
    // next ones copy.
    for (size_t i = 0; i < state.next && i < l_.plan.size(); ++i) {
      ApplyOperations(l_, static_cast<int64_t>(i), l_.plan[i], nullptr);
      ApplyLandings(l_, static_cast<int64_t>(i), l_.plan[i]);
    }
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

std::unique_ptr<Target> MakeLoadTarget(Run& run, const std::vector<PlanStep>& plan,
                                       const std::vector<std::string>* importFolders,
                                       int64_t importDate) {
  return std::make_unique<LoadTarget>(run, plan, importFolders, importDate);
}

}  // namespace tessark
