// The load target's changeset writer: each plan step as one dump revision
// in the batch (its operations, then its versions at every path they land).
#include "subversion/load_state.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/command_line.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// The revision the last step written made or left, loaded or not.
int32_t LastWritten(const Loader& l) {
  return l.batch.Youngest() + static_cast<int32_t>(l.batch.Revisions());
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

// Opens a revision in the batch. The author is UTF-8 already (a step's,
// mapped), the log not yet.
bool StartRevision(Loader& l, const std::string& log, const std::string& authorUtf8, int64_t date) {
  std::string logUtf8;
  return ToUtf8(l, log, &logUtf8) && l.batch.StartRevision(logUtf8, authorUtf8, date);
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

}  // namespace

bool CatFile(Loader& l, const std::string& projectPath, const std::string& treePath,
             int32_t revision) {
  return CatRepositoryFile(l, projectPath, RepositoryPath(l, treePath), revision);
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

}  // namespace tessark
