// The load target's checks of the repository (the hook svnrdump needs, the
// lock an interrupted load left) and the folders revision 1 makes.
#include "subversion/load_state.h"

#include <set>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// A path written like SVNPROJ ("$/Product/tags") as a UTF-8 path below
// `base`, the folder SVNURL names.
bool FolderBelow(Loader& l, const std::string& base, const std::string& setting,
                 std::string* folder) {
  std::string utf8;
  // BelowSvnUrl and NameToUtf8 run before anything is stored, so a name that cannot be converted
  // leaves `folder` as the caller had it.
  if (!NameToUtf8(l, BelowSvnUrl(setting, l.run.isLead), setting, &utf8)) return false;
  *folder = base;
  // Splits at each "/" and joins the non-empty pieces onto `base`, so doubled or trailing slashes
  // add no empty folder name. For "a//b/" the pieces are "a", nothing, "b", nothing; the last turn
  // starts at 5, the size, and the next `from` of 6 ends the loop. An empty text leaves `base`
  // itself.
  for (size_t from = 0; from <= utf8.size();) {
    size_t end = utf8.find('/', from);
    if (end == std::string::npos) end = utf8.size();
    if (end > from) *folder = JoinRepositoryPath(*folder, utf8.substr(from, end - from));
    from = end + 1;
  }
  return true;
}

// Sets revision property `name` of revision 0 on the server, the value from
// a work file. svn refuses to set svn:rdump-lock unless forced.
bool SetOnRevisionZero(Loader& l, const char* name, const std::string& value) {
  Run& run = l.run;
  const Settings& s = run.settings;
  const std::string valuePath = s.workDir + kPropertyValueName;
  // svn runs only once the value file is written in full, since --file reads it from there.
  const bool ok = run.platform.WriteWholeFile(valuePath, value) &&
                  RunCommand(run, SvnServerCommand(s,
                                                   {"propset", "--quiet", "--force", "--revprop",
                                                    "-r", "0", name, "--file", Quoted(valuePath)},
                                                   PegSafe(l.repository.root)));
  // Removed whether or not the command worked; `ok` already holds the result.
  run.platform.RemoveFile(valuePath);
  return ok;
}

}  // namespace

// Appends to `folders` parents first, because WriteSkeleton writes one add per entry in this order
// and a folder can only be added below one that exists. It also sets the loader's tagsFolder and
// projectFolder, which later steps build their paths on. On false, `folders` may be partly filled.
bool SkeletonFolders(Loader& l, const std::vector<std::string>& missing,
                     std::vector<std::string>* folders) {
  Run& run = l.run;
  const Settings& s = run.settings;
  std::string path;
  for (const std::string& piece : missing) {
    std::string utf8;
    if (!NameToUtf8(l, piece, s.svnUrl, &utf8)) return false;
    // Each piece extends the path so far, so "a" and "b" give "a" and "a/b". The pieces come from
    // a URL, while dump records take plain UTF-8 paths, hence the decoding.
    path = JoinRepositoryPath(path, DecodeUrlEscapes(utf8));
    folders->push_back(path);
  }
  // The tags folder is only worked out here and not added to `folders`; ApplyOperations makes it,
  // with any absent parents, when a step asks for it.
  if (!s.tags.empty() && !FolderBelow(l, path, s.tags, &l.tagsFolder)) return false;
  if (!FolderBelow(l, path, s.svnProject, &l.projectFolder)) return false;
  // Adds each level below `path` down to the project folder: with "a" and "a/b/c", `end` stops at
  // 3 for "a/b" and at 5 for "a/b/c". When both are equal the loop does not run, as that folder is
  // already listed.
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
    // Nothing left means the project folder itself, which the loop above has covered.
    if (written.empty()) continue;
    if (!NameToUtf8(l, written, dir, &relative)) return false;
    // Parents go in even when the list does not name them: "x/y/z" yields "x" and "x/y" before
    // itself. The set drops those that several folders share.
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

bool CheckHook(Loader& l) {
  Run& run = l.run;
  const Settings& s = run.settings;
  std::string date;
  // Tries the hook with real changes: the date is written back as read, then the lock property is
  // set and deleted again. The chain stops at the first command that fails.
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

// True when no lock is left, whether none was found or it was deleted; false when the properties
// cannot be listed or the delete fails.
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

}  // namespace tessark
