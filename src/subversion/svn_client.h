// The Subversion client as Tessark uses it beyond the import, add and
// commit: the repository's root and youngest revision, a revision's log,
// revision properties (set with svnadmin on a local repository, with svn
// propset on a server whose pre-revprop-change hook allows it), and the
// revision a working-copy path last changed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/command_line.h"
#include "services/command_runner.h"
#include "services/run.h"

namespace tessark {

/// `target` (a URL or a working-copy path) as svn is to read it: svn takes
/// what follows the last "@" of a target for a peg revision, so a target
/// that holds an "@" gets one more at its end (no peg); others stay as they
/// are. Not for what svn takes as it stands: the URL of svn import, the
/// folder of svn checkout, the URL of propget and proplist --revprop, and
/// every path and URL of svnadmin and svnrdump.
std::string PegSafe(const std::string& target);

/// `relative`, a path in the clients' locale, as part of a URL: "%" escaped,
/// so that svn reads it as it stands; svn escapes every other byte itself.
std::string UrlPathPart(const std::string& relative);

/// `svn` and `words`, for a command that names no repository.
Command SvnCommand(const Settings& settings, std::initializer_list<CommandArg> words);

/// `svn`, `words`, the server options (no prompt, user and password) and
/// `url`, always in quotes (made PegSafe, or given a peg revision, by the
/// caller).
Command SvnServerCommand(const Settings& settings, std::initializer_list<CommandArg> words,
                         const std::string& url);

/// The youngest revision of the repository at `url`, read with the retry
/// policy; false (saying nothing) when it cannot be read.
bool YoungestRevision(Run& run, const std::string& url, int32_t* revision);

/// The same; when it cannot be read, the line that says so and that nothing
/// was written.
bool ReadYoungestRevision(Run& run, const std::string& url, int32_t* revision);

/// The repository root of SVNURL, asking SVNURL and then, when it does not
/// exist yet, its parents in turn (each once: a parent that does not exist
/// either is no failure); `missing`, when given, receives the folders of
/// SVNURL below the root that do not exist yet (percent escapes as
/// written). Prints one line and returns false when there is none.
bool FindRepositoryRoot(Run& run, std::string* root, std::vector<std::string>* missing);

/// One revision as `svn log -v` shows it.
struct RevisionLog {
  std::string message;
  std::string author;  ///< the header's second field; empty for a revision without one
  struct Change {
    char action = 0;   ///< A, M, D or R
    std::string path;  ///< from the repository root, such as /P/a.txt
  };
  std::vector<Change> changes;
};

/// Reads the output of `svn log -v` for one revision. It is read by its
/// layout, not its words, which follow the client's language: the line of
/// dashes, the header whose last field begins with the number of message
/// lines, the changed paths ("   A /path") up to a blank line, then the
/// message. False when `text` holds no revision.
bool ParseRevisionLog(const std::string& text, RevisionLog* log);

/// The log of `revision` in the repository at `url`; false (saying
/// nothing) when there is none or it cannot be read.
bool ReadRevisionLog(Run& run, const std::string& url, int32_t revision, RevisionLog* log);

struct RevisionProperties {
  std::string root;        ///< the repository root URL, as svn writes it
  bool local = false;      ///< a file:// repository: svnadmin, no hook needed
  std::string repository;  ///< its path on disk (local), else its root URL
};

/// Finds the repository root of SVNURL (or of its nearest parent that
/// exists) and, for a server, checks that its hook lets revision
/// properties change (revision 0's svn:date is set to its own value).
/// Prints one line and returns false when not.
bool PrepareRevisionProperties(Run& run, RevisionProperties* properties);

/// Sets `name` of `revision` to `value`.
bool SetRevisionProperty(Run& run, const RevisionProperties& properties, int32_t revision,
                         const char* name, const std::string& value);

/// Sets svn:author of `revision` to `author`; an empty one removes it, so
/// that the revision carries no author rather than the committer's name.
bool SetRevisionAuthor(Run& run, const RevisionProperties& properties, int32_t revision,
                       const std::string& author);

/// The last revision that changed `path` in the working copy; 0 after a message when unknown.
int32_t LastChangedRevision(Run& run, const std::string& path);

/// `text` with its percent escapes (%20) decoded; a lone "%" stays.
std::string DecodeUrlEscapes(std::string_view text);

/// The line that says that the repository held revisions before the import
/// at `importRevision`, when it did.
void NoteEarlierRevisions(Run& run, int32_t importRevision);

/// The local path of a file:// URL (percent escapes decoded; on Windows the
/// drive form file:///C:/repo gives C:/repo); false for any other URL.
bool LocalPathOfUrl(const std::string& url, std::string* path);

}  // namespace tessark
