// What a migration in check-in order promises beyond the bytes, checked on
// what the verifier read from both repositories: each version's revision
// has the mapped author and a date not before the version's check-in; the
// dates of the revisions increase and stay within what the changeset allows;
// each file's versions land in ascending order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace verify {

/// One version of a file, with what its revision must show.
struct PromisedVersion {
  int number = 0;
  int64_t checkIn = 0;         ///< after the clock rule; seconds since 1970 (UTC)
  std::string author;          ///< the svn:author its revision must have; empty: any
  bool authorAnyCase = false;  ///< an unmapped name, which a changeset spells as its first version
  long revision = 0;           ///< the revision that carries its bytes; 0: none
  bool bytesDiffer = false;    ///< already counted as differing
};

struct PromisedFile {
  std::string path;                       ///< its SourceSafe path, for the lines
  std::vector<PromisedVersion> versions;  ///< ascending by number
};

/// A revision of the project's files.
struct SeenRevision {
  std::string author;  ///< svn:author as the log gives it; empty when it has none
  std::string date;    ///< svn:date as the log gives it
  /// The versions its message names, as indices (file, version) into the files.
  std::vector<std::pair<size_t, size_t>> versions;
  /// Its message names a project event (a "$/..." line): such a revision is
  /// dated by the event's moment, which may be later than its versions.
  bool events = false;
};

struct TimeFindings {
  std::vector<std::string> lines;  ///< one per difference, the files' first, then the revisions'
  int differ = 0;                  ///< versions with a line that were not counted for their bytes
  bool revisionsDiffer = false;    ///< a line about a revision
};

/// Checks every version of `files` that has a revision against `revisions`
/// (all revisions of the project's files), and the revisions in ascending
/// order: a revision's date must be later than the one before and not later
/// than the latest check-in of the versions it names, or, where that is not
/// later than the date allowed for the revision before it, one second after
/// that date. The first allowed date, that of the import, is the earliest
/// check-in of all.
TimeFindings CheckTimeOrder(const std::vector<PromisedFile>& files,
                            const std::map<long, SeenRevision>& revisions);

}  // namespace verify
