#include "subversion/load_target.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "base/command_line.h"
#include "base/dates.h"
#include "base/multibyte.h"
#include "run/resume.h"
#include "services/command_runner.h"
#include "subversion/dump_stream.h"
#include "subversion/skeleton.h"
#include "subversion/svn_client.h"
#include "subversion/working_copy.h"

namespace tessark {

namespace {

const std::string kBatchName = std::string(1, kPathSeparator) + "LoadBatch.dump";
// The part of a partly loaded batch that did not land, while it is copied.
const std::string kBatchRestName = std::string(1, kPathSeparator) + "LoadBatchRest.dump";

// A step of the plan carried out, waiting for its revision to land before
// the journal records it; the journal keeps the plan's order.
struct Pending {
  size_t step = 0;
  int32_t revision = 0;  ///< the revision it makes; 0: none
  int64_t date = 0;
  std::vector<std::string> added;  ///< the files its revision adds
  Outcome outcome = Outcome::kDone;
};

struct Loader {
  Loader(Run& r, const std::vector<PlanStep>& p, Journal* j)
      : run(r),
        plan(p),
        journal(j),
        versioned(MultibyteLess{r.isLead}),
        untrusted(MultibyteLess{r.isLead}) {}

  Run& run;
  const std::vector<PlanStep>& plan;
  Journal* journal;
  std::string root;           ///< the repository root URL, as svn writes it
  bool local = false;         ///< a file:// repository: svnadmin loads it
  std::string repository;     ///< svnadmin: the repository's path on disk
  std::string projectFolder;  ///< UTF-8, from the root: where VSSPROJ's content goes
  int32_t youngest = 0;       ///< the repository's youngest revision, as last read
  int64_t lastDate = 0;       ///< the svn:date of the last revision written
  /// Files added by an earlier revision: a later one changes them.
  std::set<std::string, MultibyteLess> versioned;
  /// Files whose latest bytes in the mirror tree a resumed run cannot trust:
  /// they are taken from the repository before their next version.
  std::set<std::string, MultibyteLess> untrusted;
  std::unique_ptr<OutputFile> batch;  ///< the batch being written, when open
  std::vector<uint64_t> offsets;      ///< where each of its revision records starts
  bool imported = false;              ///< the journal holds revision 1
  std::vector<Pending> pending;       ///< steps carried out, not yet journaled
  VersionSource* source = nullptr;    ///< where the versions come from
};

std::string JoinRepositoryPath(const std::string& folder, const std::string& below) {
  return folder.empty() ? below : folder + "/" + below;
}

bool ToUtf8(Loader& l, const std::string& text, std::string* utf8) {
  return l.run.platform.ToUtf8(text, utf8);
}

// `text` to UTF-8, or a line naming `name` (the path it belongs to).
bool NameToUtf8(Loader& l, const std::string& text, const std::string& name, std::string* utf8) {
  if (ToUtf8(l, text, utf8)) return true;
  Print(l.run.platform, "The name %s cannot be converted to UTF-8; nothing was written\n",
        name.c_str());
  return false;
}

bool BatchFailed(Loader& l) {
  Print(l.run.platform, "Failed to write %s%s\n", l.run.settings.workDir.c_str(),
        kBatchName.c_str());
  return false;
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

// Every file name and comment of the plan, and SVNUSER, have a UTF-8 form
// (the steps' authors are UTF-8 from the plan).
bool CheckTexts(Loader& l, const std::vector<PlanStep>& plan) {
  Run& run = l.run;
  std::string utf8;
  for (const PlanStep& step : plan) {
    for (const PlannedVersion& version : step.versions) {
      if (!NameToUtf8(l, RelativePath(version.projectPath, run.settings.vssProject),
                      version.projectPath, &utf8)) {
        return false;
      }
    }
    if (!ToUtf8(l, step.comment, &utf8)) {
      Print(run.platform,
            "The comment \"%s\" of version %d of %s cannot be converted to UTF-8; nothing was "
            "written\n",
            step.comment.c_str(), step.versions.front().number,
            step.versions.front().projectPath.c_str());
      return false;
    }
  }
  if (!ToUtf8(l, run.settings.svnUser, &utf8)) {
    Print(run.platform, "The author %s cannot be converted to UTF-8; nothing was written\n",
          run.settings.svnUser.c_str());
    return false;
  }
  return true;
}

bool ReadYoungest(Loader& l) {
  if (YoungestRevision(l.run, l.root, &l.youngest)) return true;
  Print(l.run.platform, "Cannot read the youngest revision of %s\n", l.root.c_str());
  return false;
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
                                                   l.root));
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
  if (RunForOutput(run,
                   SvnServerCommand(s, {"propget", "--revprop", "-r", "0", "svn:date"}, l.root),
                   &date) &&
      SetOnRevisionZero(l, "svn:date", date) &&
      SetOnRevisionZero(l, "svn:rdump-lock", "tessark checks the hook") &&
      RunCommand(
          run, SvnServerCommand(s, {"propdel", "--quiet", "--revprop", "-r", "0", "svn:rdump-lock"},
                                l.root))) {
    return true;
  }
  Print(run.platform,
        "The repository %s refuses changes of revision properties: its pre-revprop-change hook "
        "must allow svn:author, svn:date and svn:rdump-lock (see the README); nothing was "
        "written\n",
        l.root.c_str());
  return false;
}

// The batch file, created with its header when none is open.
bool OpenBatch(Loader& l) {
  if (!l.batch) {
    l.batch = l.run.platform.CreateOutputFile(l.run.settings.workDir + kBatchName);
    if (!l.batch || !WriteDumpHeader(*l.batch)) return false;
  }
  return true;
}

// Drops the first `landed` revisions from the batch file, so that a retry
// loads the rest only.
bool TrimBatch(Loader& l, size_t landed) {
  Platform& platform = l.run.platform;
  const std::string path = l.run.settings.workDir + kBatchName;
  const std::string rest = l.run.settings.workDir + kBatchRestName;
  std::string head;
  uint64_t size = 0;
  std::unique_ptr<OutputFile> out = platform.CreateOutputFile(rest);
  bool ok = platform.ReadFileHead(path, 0, &head, &size) && out && WriteDumpHeader(*out);
  const uint64_t from = l.offsets[landed], header = ok ? out->BytesWritten() : 0;
  ok = ok && out->AppendFile(path, from, size - from) && out->Close() &&
       platform.RenameFile(rest, path);
  if (!ok) {
    Print(platform, "Failed to write %s\n", rest.c_str());
    return false;
  }
  l.offsets.erase(l.offsets.begin(), l.offsets.begin() + static_cast<ptrdiff_t>(landed));
  for (uint64_t& offset : l.offsets) offset = offset - from + header;
  return true;
}

// Journals revision 1 and the steps whose revisions have landed (those
// without one once every step before them is journaled), counting them.
bool Settle(Loader& l) {
  Run& run = l.run;
  if (!l.imported && l.youngest >= 1) {
    if (!JournalImport(run, l.journal, 1)) return false;
    l.imported = true;
  }
  size_t settled = 0;
  for (; l.imported && settled < l.pending.size() && l.pending[settled].revision <= l.youngest;
       ++settled) {
    const Pending& p = l.pending[settled];
    run.counters.revisionsMigrated += static_cast<int32_t>(l.plan[p.step].versions.size());
    LandedStep landed;
    landed.step = p.step;
    landed.committed = p.revision > 0;
    landed.revision = p.revision;
    landed.date = p.date;
    if (landed.committed) ++run.counters.changesetsCommitted;
    if (!JournalLanded(run, l.journal, landed, p.added, 0, p.outcome)) return false;
  }
  l.pending.erase(l.pending.begin(), l.pending.begin() + static_cast<ptrdiff_t>(settled));
  return true;
}

// Loads the batch, and checks that the youngest revision grew by its
// revisions. An attempt that failed after some of them landed is retried
// with the rest only.
bool LoadBatch(Loader& l) {
  Run& run = l.run;
  const Settings& s = run.settings;
  const std::string path = s.workDir + kBatchName;
  const bool written = l.batch->Close();
  l.batch.reset();
  if (!written) return BatchFailed(l);
  const int32_t last = l.youngest + static_cast<int32_t>(l.offsets.size());
  Print(run.platform, "Loading revisions %d to %d\n", l.youngest + 1, last);
  Command command{l.local ? s.svnadminExe : s.svnrdumpExe, "load", "--quiet", "--file",
                  Quoted(path)};
  if (l.local) {
    command.Add(Quoted(l.repository));
  } else {
    command.Add("--non-interactive")
        .Option(s.svnUserOption)
        .Option(s.svnPasswordOption)
        .Add(Quoted(l.root));
  }
  bool isRetry = false;
  for (;;) {
    const Attempt attempt = RunAttempt(run, command, ChildStreams());
    const int32_t before = l.youngest;
    if (!ReadYoungest(l)) return false;
    if (l.youngest < before || l.youngest > last) {
      Print(run.platform,
            "After the load the youngest revision of %s is %d, where %d to %d were expected; the "
            "repository changed behind the run's back\n",
            l.root.c_str(), l.youngest, before, last);
      return false;
    }
    if (!Settle(l)) return false;
    if (l.youngest == last) break;
    if (attempt == Attempt::kPassed) {
      Print(run.platform, "The load ended at revision %d of %d\n", l.youngest, last);
      return false;
    }
    if (attempt == Attempt::kNotStarted || !RetryWanted(run, command, &isRetry)) {
      Print(run.platform, "Failed to load revisions %d to %d\n", l.youngest + 1, last);
      return false;
    }
    if (!TrimBatch(l, static_cast<size_t>(l.youngest - before))) return false;
  }
  run.platform.RemoveFile(path);
  l.offsets.clear();
  return true;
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
bool CatFile(Loader& l, const std::string& projectPath, int32_t revision) {
  Run& run = l.run;
  const WorkingFile file = LocateWorkingFile(run, projectPath);
  ChildStreams streams;
  streams.outputPath = file.directory + kPathSeparator + file.name;
  return RunCommand(run,
                    SvnServerCommand(run.settings, {"cat"},
                                     l.root + "/" + UrlEscaped(RepositoryPath(l, projectPath)) +
                                         "@" + std::to_string(revision)),
                    streams);
}

// Opens a revision in the batch: the record, its number the next one. The
// author is UTF-8 already (a step's, mapped), the log not yet.
bool StartRevision(Loader& l, const std::string& log, const std::string& authorUtf8, int64_t date) {
  if (!OpenBatch(l)) return false;
  l.offsets.push_back(l.batch->BytesWritten());
  const int32_t number = l.youngest + static_cast<int32_t>(l.offsets.size());
  std::string logUtf8;
  return ToUtf8(l, log, &logUtf8) &&
         WriteRevisionRecord(*l.batch, number, logUtf8, authorUtf8, SvnDate(date));
}

bool WriteSkeleton(Loader& l, const std::vector<std::string>& folders, int64_t date) {
  std::string svnUser;
  if (!ToUtf8(l, l.run.settings.svnUser, &svnUser) ||
      !StartRevision(l, "Initial import", svnUser, date)) {
    return false;
  }
  for (const std::string& folder : folders) {
    if (!WriteFolderAdd(*l.batch, folder)) return false;
  }
  return true;
}

// One changeset: its versions fetched into the mirror tree, and, when some
// file's bytes changed, one revision with the changed files' contents.
Outcome WriteChangeset(Loader& l, size_t index) {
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
  for (const PlannedVersion& version : step.versions) {
    const WorkingFile file = LocateWorkingFile(run, version.projectPath);
    if (l.untrusted.count(version.projectPath) != 0) {
      if (!CatFile(l, version.projectPath, l.youngest)) return Outcome::kFailed;
      l.untrusted.erase(version.projectPath);
    }
    const Fetch fetch = l.source->FetchVersion(file, version, nullptr);
    if (fetch == Fetch::kFailed) {
      outcome = Outcome::kIncomplete;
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
  Pending pending;
  pending.step = index;
  pending.outcome = outcome;
  if (nodes.empty()) {
    l.pending.push_back(std::move(pending));
    return l.pending.size() == 1 && !Settle(l) ? Outcome::kFailed : outcome;
  }

  if (!l.offsets.empty() && l.batch->BytesWritten() + bytes > kBatchBytes && !LoadBatch(l)) {
    return Outcome::kFailed;
  }
  // Dates strictly increase over the migration, whatever the clocks said.
  const int64_t date = step.date > l.lastDate ? step.date : l.lastDate + 1;
  if (!StartRevision(l, StepMessage(fetched, s.vssProject), step.author, date)) {
    BatchFailed(l);
    return Outcome::kFailed;
  }
  for (const DumpFileNode& node : nodes) {
    if (!WriteFileNode(*l.batch, node)) {
      Print(platform, "Failed to copy %s into %s%s\n", node.source.c_str(), s.workDir.c_str(),
            kBatchName.c_str());
      return Outcome::kFailed;
    }
  }
  for (const std::string* path : added) {
    l.versioned.insert(*path);
    pending.added.push_back(*path);
  }
  l.lastDate = date;
  pending.revision = l.youngest + static_cast<int32_t>(l.offsets.size());
  pending.date = date;
  l.pending.push_back(std::move(pending));
  if (l.offsets.size() >= static_cast<size_t>(kBatchRevisions) && !LoadBatch(l)) {
    return Outcome::kFailed;
  }
  return outcome;
}

// A step that made no revision before the interruption: its versions were
// identical to the ones before, or their gets failed. Each is fetched again
// and compared with the repository's bytes at `revision`, where the step
// stands; one that differs now cannot land behind the revisions that
// followed it, and is left out.
bool SettleSkipped(Loader& l, size_t index, int32_t revision) {
  Run& run = l.run;
  Pending pending;
  pending.step = index;
  for (const PlannedVersion& version : l.plan[index].versions) {
    const WorkingFile file = LocateWorkingFile(run, version.projectPath);
    Fetch fetch = Fetch::kChanged;  // a new file always changes: its get failed
    if (l.versioned.count(version.projectPath) != 0) {
      if (!CatFile(l, version.projectPath, revision)) return false;
      fetch = l.source->FetchVersion(file, version, nullptr);
      l.untrusted.insert(version.projectPath);
    }
    if (fetch == Fetch::kChanged) {
      Print(run.platform,
            "Version %d of %s did not land before the run stopped and cannot land after the "
            "revisions that followed it; it is left out\n",
            version.number, version.projectPath.c_str());
    }
    if (fetch != Fetch::kIdentical) pending.outcome = Outcome::kIncomplete;
  }
  l.pending.push_back(std::move(pending));
  return Settle(l);
}

bool ReadLog(Loader& l, int32_t revision, RevisionLog* log) {
  if (ReadRevisionLog(l.run, l.root, revision, log)) return true;
  Print(l.run.platform, "Cannot read revision %d of %s; nothing was written\n", revision,
        l.root.c_str());
  return false;
}

// A resumed run: the journal's steps, then the revisions that landed after
// them (a batch loads partly or wholly before the run is killed), each
// matched to the next planned step that made it and journaled; `first`
// receives the step to go on with. Any other revision stops the run.
bool ResumeLoad(Loader& l, const JournalState& earlier, int64_t importDate, size_t* first) {
  Run& run = l.run;
  const Settings& s = run.settings;
  l.imported = earlier.imported;
  l.lastDate = importDate;
  l.versioned.insert(earlier.added.begin(), earlier.added.end());
  size_t next = 0;
  int32_t last = earlier.imported ? 1 : 0;  // the last revision journaled
  for (const LandedStep& landed : earlier.landed) {
    next = landed.step + 1;
    if (!landed.committed) continue;
    last = landed.revision;
    l.lastDate = landed.date;
  }
  if (!ReadYoungest(l)) return false;
  const int32_t youngest = l.youngest;
  if (youngest < last) {
    Print(run.platform,
          "The repository's youngest revision is %d, but the interrupted run had made revision "
          "%d; nothing was written\n",
          youngest, last);
    return false;
  }
  for (int32_t revision = last + 1; revision <= youngest; ++revision) {
    RevisionLog log;
    if (!ReadLog(l, revision, &log)) return false;
    size_t step = next;
    std::vector<PlannedVersion> carried;
    std::vector<std::string> added;
    if (revision == 1) {
      step = IsSkeletonImport(s, log) ? next : l.plan.size();
    } else {
      for (; step < l.plan.size(); ++step) {
        carried = MatchStep(s, l.plan[step], log, &added);
        if (!carried.empty()) break;
      }
    }
    if (step == l.plan.size()) {
      Print(run.platform,
            "The repository holds revision %d, which the interrupted run did not make; nothing "
            "was written\n",
            revision);
      return false;
    }
    l.youngest = revision - 1;
    for (; next < step; ++next) {
      if (!SettleSkipped(l, next, revision - 1)) return false;
    }
    l.youngest = revision;
    if (revision > 1) {
      const PlanStep& landed = l.plan[step];
      Pending pending;
      pending.step = step;
      pending.revision = revision;
      l.lastDate = pending.date = landed.date > l.lastDate ? landed.date : l.lastDate + 1;
      pending.added = added;
      // Versions left out of the revision were versions whose get failed.
      if (carried.size() < landed.versions.size()) pending.outcome = Outcome::kIncomplete;
      l.versioned.insert(added.begin(), added.end());
      l.pending.push_back(std::move(pending));
      Print(run.platform, "Revision %d is changeset %d, which landed as the run stopped\n",
            revision, static_cast<int>(step + 1));
      ++next;
    }
    if (!Settle(l)) return false;
  }
  *first = next;
  // The mirror tree may hold versions that never landed.
  l.untrusted = l.versioned;
  return true;
}

// A killed svnrdump leaves its lock on revision 0; the journal says that it
// was this run's.
bool RemoveOwnLock(Loader& l) {
  Run& run = l.run;
  std::string names;
  if (!RunForOutput(run,
                    SvnServerCommand(run.settings, {"proplist", "--revprop", "-r", "0"}, l.root),
                    &names)) {
    return false;
  }
  // The property names stand alone on their lines, whatever the client's language.
  if (("\n" + names + "\n").find("\n  svn:rdump-lock\n") == std::string::npos) return true;
  Print(run.platform, "Removing the lock svn:rdump-lock that the interrupted load left on %s\n",
        l.root.c_str());
  return RunCommand(
      run,
      SvnServerCommand(run.settings,
                       {"propdel", "--quiet", "--revprop", "-r", "0", "svn:rdump-lock"}, l.root));
}

}  // namespace

Outcome LoadPlan(Run& run, const std::vector<PlanStep>& plan, int64_t importDate, Journal* journal,
                 const JournalState& earlier, size_t* first, bool* replayed) {
  const Settings& s = run.settings;
  Loader l(run, plan, journal);
  std::vector<std::string> missing, folders;
  if (!FindRepositoryRoot(run, &l.root, &missing)) return Outcome::kFailed;
  l.local = LocalPathOfUrl(l.root, &l.repository);
  if (l.local != !s.svnadminExe.text.empty()) {
    Print(run.platform, "The repository %s cannot be loaded by svnadmin on this machine\n",
          l.root.c_str());
    return Outcome::kFailed;
  }
  if (!SkeletonFolders(l, missing, &folders) || !CheckTexts(l, plan)) return Outcome::kFailed;
  *first = 0;
  l.lastDate = importDate;
  VersionSource direct(run);
  l.source = &direct;
  if (earlier.planned) {
    // What the interrupted run fetched may not have landed.
    CleanWorkArea(run);
    run.platform.MakeDirectory(s.migrateDir);
    if (!CreateDirectories(run) || !ResumeLoad(l, earlier, importDate, first) ||
        (!l.local && !RemoveOwnLock(l))) {
      return Outcome::kFailed;
    }
  } else {
    if (!ReadYoungest(l)) return Outcome::kFailed;
    if (l.youngest != 0) {
      Print(run.platform,
            "The repository %s holds %d revisions; TARGET=load needs an empty one (nothing was "
            "written)\n",
            l.root.c_str(), l.youngest);
      return Outcome::kFailed;
    }
    if ((!l.local && !CheckHook(l)) || !CreateDirectories(run)) return Outcome::kFailed;
  }
  *replayed = true;

  Print(run.platform, "##### Loading changesets\n");
  if (l.youngest == 0 && !WriteSkeleton(l, folders, importDate)) {
    BatchFailed(l);
    return Outcome::kFailed;
  }
  // With FETCHJOBS above 1 the gets run ahead, also while a batch loads;
  // when the load ends, those still running are waited for.
  VersionSource source(run, plan, *first);
  l.source = &source;
  Outcome outcome = Outcome::kDone;
  int64_t versions = 0;
  for (const PlanStep& step : plan) versions += static_cast<int64_t>(step.versions.size());
  run.progress.Begin("versions", versions);
  for (size_t index = 0; index < *first; ++index) {
    run.progress.done += static_cast<int64_t>(plan[index].versions.size());
  }
  for (size_t index = *first; index < plan.size(); ++index) {
    const PlanStep& step = plan[index];
    run.progress.current = step.versions.front().projectPath;
    if (step.versions.size() > 1) {
      run.progress.current += " and " + std::to_string(step.versions.size() - 1) + " more";
    }
    Print(run.platform, "Changeset %d of %d\n", static_cast<int>(index + 1),
          static_cast<int>(plan.size()));
    outcome = Worse(outcome, WriteChangeset(l, index));
    if (outcome == Outcome::kFailed) return outcome;
    run.progress.done += static_cast<int64_t>(step.versions.size());
  }
  if (!l.offsets.empty() && !LoadBatch(l)) return Outcome::kFailed;
  return outcome;
}

}  // namespace tessark
