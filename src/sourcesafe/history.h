// The history parser: one file's history report into its versions, its
// labels and what the report lacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/report_text.h"
#include "platform/platform.h"

namespace tessark {

/// One version of one file, as the client names it: the file's listed
/// project path and the version's number.
struct FileVersion {
  std::string projectPath;
  int32_t number = 0;
};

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
  /// Entry numbers lost from the report, ascending: those below its oldest
  /// numbered entry, and that entry's own when the report ends inside it;
  /// the lowest kMaxListedMissing of them. A gap between present entries is
  /// no loss (moving a label removes its old entry).
  std::vector<int32_t> missing;
  int32_t missingCount = 0;  ///< all lost entry numbers, listed or not
  bool damaged = false;      ///< the report holds a NUL byte
};

/// Reads the report `text`, entry by entry. Lines are read by their
/// position in an entry: the header; a `Label:` line; the user line; the
/// action line and the lines that continue it; from "Comment:" on, the
/// comment up to the next header (in an entry with a `Label:` line, up to
/// its last line beginning "Label comment:", which begins the label's
/// comment). Only the client's exact header shapes open an entry, and a
/// label block only with the whole shape the client writes (EntryReader). A
/// report whose last byte is not CR or LF, or whose last entry has no action
/// line, was cut inside that entry: it is left out and its number counts as
/// lost. A NUL byte marks the report damaged; the text before it is read.
/// Prints nothing.
FileHistory ParseHistory(std::string_view text, LeadByteTest isLead);

/// The absent entry numbers of `history` for a message: runs of three or
/// more as ranges ("1-3, 7, 9"), and how many more there are beyond the
/// listed ones (" and 12 more").
std::string MissingText(const FileHistory& history);
std::string MissingText(const std::vector<int32_t>& missing, int32_t missingCount);

/// The entry numbers a report lost, as FileHistory::missing has them: those
/// below `lowest`, its oldest numbered entry (0: none), and `cut`, the
/// number of the entry the report ends inside (0: none).
void ListLostEntries(int32_t lowest, int32_t cut, std::vector<int32_t>* missing,
                     int32_t* missingCount);

/// What opens an entry of a history report.
enum class EntryHeader {
  kVersion,     ///< "*****************  Version N   *****************"
  kLabelBlock,  ///< 22 asterisks, `Label: "name"`, a user line, "Labeled"
  kItem,        ///< "*****  name  *****", "Version N", a user line: an item below a project
};

/// The label lines of one entry.
struct EntryLabel {
  bool hasLabel = false;  ///< the entry has a `Label:` line after its header
  std::string name;       ///< from `Label: "name"`, without the quotes
  std::string comment;    ///< from the byte after "Label comment:" on
};

/// Walks the entries of a history report, a file's or a project's. A line
/// opens an entry only with the whole shape the client writes (EntryHeader);
/// anything less is text of the entry before. The text must hold no NUL.
/// The fewest bytes a version's header takes ("*****************  Version N"
/// and the closing stars): what bounds the entries a report can hold.
inline constexpr size_t kShortestVersionHeader = 27 + 1 + 17;

class EntryReader {
 public:
  /// With `itemHeaders`, the five-asterisk headers of a project report's
  /// items open entries too. Everything before the first entry is passed.
  EntryReader(std::string_view text, LeadByteTest isLead, bool itemHeaders);

  bool AtEnd() const { return !have_; }
  EntryHeader header() const { return header_; }
  /// The header's number; 0 for a label block.
  int32_t number() const { return number_; }
  /// An item header's bare name ("*****  name  *****"); empty for others.
  std::string_view itemName() const;

  /// Reads the entry at the current position into `v` (all but its number)
  /// and `e`, and moves to the next entry.
  void Read(HistoryVersion* v, EntryLabel* e);

  /// The client ends every report with a line end: without one, the last
  /// entry was cut.
  bool EndsWithLineEnd() const { return endsWithLineEnd_; }

 private:
  void Advance();
  bool AtEntry();
  bool InEntry();
  bool LabelBlockFollows() const;
  bool ItemEntryFollows();

  LineSplitter splitter_;
  LeadByteTest isLead_;
  bool itemHeaders_;
  bool endsWithLineEnd_;
  std::string_view line_, next_;
  bool have_ = false, haveNext_ = false;
  EntryHeader header_ = EntryHeader::kVersion;
  int32_t number_ = 0;
  std::vector<std::string_view> rest_;  ///< the lines of an entry after its user line
};

}  // namespace tessark
