// The plan of a migration: the Subversion commits it makes, in order, each
// naming the SourceSafe versions it carries. The chosen order makes the plan;
// the targets only carry it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sourcesafe/history.h"

namespace tessark {

/// What a step does to the tree before its versions land.
enum class TreeOperationKind {
  kMakeFolder,  ///< `path` appears as an empty folder
  kDelete,      ///< `path` and everything below it go
  kCopy,        ///< `path` is copied with history from `fromPath` as it was after step `fromStep`
  kReplace,     ///< the file at `path` is replaced by such a copy (a pin: the version it holds)
};

/// The step index of the import, for a copy from the tree it made.
inline constexpr int64_t kImportStep = -1;

struct TreeOperation {
  TreeOperationKind kind = TreeOperationKind::kMakeFolder;
  std::string path;                ///< a project path, as the tree has it then
  std::string fromPath;            ///< kCopy, kReplace: the source, a project path as it was then
  int64_t fromStep = kImportStep;  ///< kCopy, kReplace: the index of the step whose tree is copied
  int32_t version = 0;             ///< kReplace: the version the copy holds
  /// `path` lies below TAGS and is written from there ("1.2.3/lib/a.c");
  /// `fromPath` is always a project path.
  bool inTags = false;
};

/// Where a version lands when the tree follows the projects' histories.
struct Landing {
  std::string path;   ///< a project path, as the tree has it then
  bool adds = false;  ///< the file is new there: added, not changed
  /// The path holds an older version (brought back by a copy): written
  /// even where the bytes equal the version before.
  bool refresh = false;
};

/// One commit of the migration.
struct PlanStep {
  std::vector<FileVersion> versions;  ///< distinct files, in path order
  std::string comment;                ///< the check-in comment the versions share
  std::string user;                   ///< the SourceSafe user of the versions (time order)
  std::string author;                 ///< svn:author to set; empty: the committer's name stays
  int64_t date = 0;  ///< svn:date to set (seconds since 1970, UTC); 0: the commit's own
  /// Project folders the step makes before its files (a later run's
  /// first step makes those new since the run before), parents first.
  std::vector<std::string> folders;
  /// Where each version lands (alongside `versions`), when the tree follows
  /// the projects' histories: the path its file had then, every path that
  /// shares it. Empty: each at its own projectPath, the listed path its
  /// history is read through.
  std::vector<std::vector<Landing>> landings;
  std::vector<TreeOperation> operations;  ///< in order, before the versions
  /// The project events the step carries, as their message lines
  /// ("$/Product/src: old.c renamed to new.c").
  std::vector<std::string> events;
};

/// The versions of the steps of `plan` from `first` on, in plan order.
std::vector<FileVersion> VersionsFrom(const std::vector<PlanStep>& plan, size_t first);

/// The default order: one step per version of one file, ascending.
std::vector<PlanStep> PlanFileVersions(const std::string& projectPath, const FileHistory& history);

/// A version with what the time order needs of it.
struct DatedVersion {
  std::string projectPath;
  int32_t number = 0;
  std::string user;  ///< the SourceSafe name as the report writes it
  std::string comment;
  int64_t time = 0;  ///< check-in time, seconds since 1970 (UTC)
  /// The reports put it after a break of its own minute (a label made
  /// before it in that minute): it joins no changeset before the break.
  bool afterBreak = false;
};

/// The time order: every version in check-in order (ties by path, then
/// number), a file's versions always ascending, grouped into changesets.
/// A version joins the newest open changeset of the same user (ASCII letter
/// case ignored) and the same comment whose last version is at most
/// `window` seconds earlier, when neither that changeset nor a later one
/// holds a version of the same file; otherwise it opens a new one. Each
/// step's date is its last version's time; `author` is left for the caller
/// to map from `user`. No changeset spans a moment of `breaks` (ascending):
/// a version after one never joins a changeset before it, nor does one of
/// the break's own moment that comes after it (`afterBreak`).
std::vector<PlanStep> PlanChangesets(std::vector<DatedVersion> versions, int64_t window,
                                     LeadByteTest isLead, const std::vector<int64_t>& breaks = {});

/// `projectPath` relative to `vssProject`: without the project and the "/"
/// after it, compared ignoring ASCII case as SourceSafe compares names; a
/// path outside the project loses only its "$/".
std::string RelativePath(const std::string& projectPath, std::string vssProject);

/// The commit message of a step: "<comment> (vss N)" for one version; for
/// several, the comment, a blank line and one "<path> (vss N)" line per
/// file, the path relative to `vssProject` with "/" separators. A version
/// with landing paths gives one line per path; one event alone is
/// "<comment> <event>", and events join the lines of several before the
/// versions.
std::string StepMessage(const PlanStep& step, const std::string& vssProject);

}  // namespace tessark
