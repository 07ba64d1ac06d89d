// The history parser: one file's history report into its versions, its
// labels and what the report lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tessark {

/// One check-in of the file.
struct HistoryVersion {
  int32_t number = 0;
  /// From the byte after "Comment:" (usually a blank) on, each further line
  /// after one blank; empty when the entry has no "Comment:" line.
  std::string comment;
  bool hasUserLine = false;  ///< false when the entry had no readable user line
  std::string user;          ///< between "User: " and "Date:", outer blanks dropped
  std::string date;          ///< the field after "Date:" as written ("1/02/05")
  std::string time;          ///< the field after "Time:" ("3:04p", "14:50")
  /// The action line, with the lines that continue it up to the comment
  /// joined on after one blank ("Checked in $/P/src", "Created").
  std::string action;
};

/// A label of the file: a label block, a label entry with a number of its
/// own, or the label of a check-in labelled in the same entry.
struct HistoryLabel {
  int32_t number = 0;  ///< the entry's number; 0 for a label block without one
  /// The version the label marks: the newest check-in older than the label,
  /// or the check-in labelled in the same entry; 0 when there is none.
  int32_t version = 0;
  std::string name;  ///< from `Label: "name"`, without the quotes
  std::string user, date, time;
  /// From the byte after "Label comment:" on, as a version's comment.
  std::string comment;
};

/// How many of a report's absent entry numbers are listed at most: the rest
/// are only counted, so that a header with a huge number costs no memory.
constexpr int32_t kMaxListedMissing = 100000;

struct FileHistory {
  std::vector<HistoryVersion> versions;  ///< ascending by number, each number once
  std::vector<HistoryLabel> labels;      ///< oldest first
  /// Entry numbers (of check-ins and numbered labels) absent between the
  /// newest and 1, ascending; the lowest kMaxListedMissing of them.
  std::vector<int32_t> missing;
  int32_t missingCount = 0;  ///< all absent entry numbers, listed or not
  bool damaged = false;      ///< the report holds a NUL byte
};

/// Reads the report `text`, entry by entry. Lines are read by their
/// position in an entry: the header; a `Label:` line; the user line; the
/// action line and the lines that continue it; from "Comment:" on, the
/// comment up to the next header (in an entry with a `Label:` line, up to a
/// line beginning "Label comment:", which begins the label's comment).
/// Only the client's exact header shapes open an entry. A NUL byte marks the
/// report damaged; the text before it is read. Prints nothing.
FileHistory ParseHistory(std::string_view text, LeadByteTest isLead);

/// The absent entry numbers of `history` for a message: runs of three or
/// more as ranges ("1-3, 7, 9"), and how many more there are beyond the
/// listed ones (" and 12 more").
std::string MissingText(const FileHistory& history);

}  // namespace tessark
