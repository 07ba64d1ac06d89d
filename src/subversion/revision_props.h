// Revision properties: the author and date of the revisions the time order
// makes, set with svnadmin on a local repository and with svn propset on a
// server (whose pre-revprop-change hook must allow it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "services/run.h"

namespace tessark {

struct RevisionProperties {
  bool local = false;      ///< a file:// repository: svnadmin, no hook needed
  std::string repository;  ///< its path on disk (local), else its root URL
};

/// Finds the repository root of SVNURL and, for a server, checks that its
/// hook lets revision properties change (revision 0's svn:date is set to
/// its own value). Prints one line and returns false when not.
bool PrepareRevisionProperties(Run& run, RevisionProperties* properties);

/// Sets `name` of `revision` to `value`.
bool SetRevisionProperty(Run& run, const RevisionProperties& properties, int32_t revision,
                         const char* name, const std::string& value);

/// Runs `command` with its standard output into a work file and gives that
/// output without its line end; false when the command failed.
bool RunForOutput(Run& run, const std::string& command, std::string* output);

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
