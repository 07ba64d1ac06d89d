// The listing phase: the recursive project listing into ProjectDirs and
// ProjectFiles.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/outcome.h"
#include "services/command_runner.h"
#include "services/run.h"

namespace tessark {

/// Has the client list `vssProject` recursively into the work file
/// "FileList.txt" and fills the run's project sets from it;
/// `listedProject` receives VSSPROJ in the listing's spelling
/// (ListedSpelling) once the listing is read, for the driver to apply
/// before anything reads the project's path. kFailed when the listing
/// command failed, its output was empty, it holds a NUL byte (a damaged
/// report) or was cut short (ListingIsWhole), or when a name cannot be
/// written in the character set of the clients' locale. A line that would
/// lead out of the mirror tree, or into the working copy's administrative
/// folder, is skipped with a message (kIncomplete). A project that holds no
/// items makes the command fail; a line says so after the runner's own.
/// Each file listed as pinned ("name;N") is named in a line and enters the
/// run's pinned files.
/// The client runs in `clientDirectory` (empty: WORKDIR).
Outcome BuildFileList(Run& run, std::string* listedProject,
                      const std::string& clientDirectory = kStartDirectory);

/// Adds the entries of the listing `text` (up to its first NUL) to `dirs`
/// and `files`. A header whose path has a reserved component (".", "..",
/// ".svn" in any letter case, and the spellings Windows reads as them), or a
/// subproject or file name that is one or holds "/", "\" or ":", adds
/// nothing (a header skips its whole block) and is appended to `unsafeLines`
/// as a view into `text`. So is a
/// header that does not begin with "$/", and every subproject or file line
/// before the first header: neither has a place inside the mirror tree.
/// A file line "name;N" (N a version number) is the client's form of a
/// file pinned at N in its project: it adds `name`, and `pins`, when given,
/// receives its project path with N.
void ParseFileList(std::string_view text, LeadByteTest isLead, ProjectDirs* dirs,
                   ProjectFiles* files, std::vector<std::string_view>* unsafeLines,
                   PinnedFiles* pins = nullptr);

/// The client closes a listing with its count line ("6 item(s)"): false
/// when the last line of `text` does not end in "item(s)", as when the
/// report was cut short.
bool ListingIsWhole(std::string_view text, LeadByteTest isLead);

/// SourceSafe names ignore letter case: `vssProject` spelt as `dirs` (the
/// listing) holds it, its trailing "/" kept; unchanged when no entry of
/// `dirs` is that project. The local folders and the project paths of a
/// migration follow the listing's spelling.
std::string ListedSpelling(const std::string& vssProject, const ProjectDirs& dirs,
                           LeadByteTest isLead);

}  // namespace tessark
