// Reading what the two clients report: the SourceSafe listing and the
// Subversion log in XML. The listing is read apart from Tessark's own
// reader, so that a fault in it cannot hide itself here; history reports are
// read with Tessark's parser, so that both agree on what a version is.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace verify {

/// The project paths of every file in a recursive DIR listing. A file
/// line "name;N" is the client's form of a file pinned at version N in its
/// project: its path ends in `name`.
std::set<std::string> ListedFiles(const std::string& listing);

/// The files of the listing shown pinned ("name;N"), with N.
std::map<std::string, int> ListedPins(const std::string& listing);

/// The project paths of a recursive DIR listing: every block's header,
/// without its colon.
std::set<std::string> ListedProjects(const std::string& listing);

/// `project` as the listing's header spells it (SourceSafe names ignore
/// letter case), its trailing "/" kept; `project` itself when no header
/// names it.
std::string ListedProject(const std::string& listing, const std::string& project);

/// The client closes a listing with its count line ("6 item(s)"): false
/// when the last line does not end in it, as when the listing was cut short.
bool ListingIsWhole(const std::string& listing);

/// One revision of `svn log --xml`.
struct LogEntry {
  long revision = 0;
  std::string author;   ///< empty when the revision has none
  std::string date;     ///< svn:date as the log writes it; empty when the revision has none
  std::string message;  ///< empty when the revision has none
};

/// `text` with the five entities of XML replaced by their characters.
std::string UnescapeXml(const std::string& text);

/// The entries of `svn log --xml` that have a revision number, in the
/// log's order (newest first).
std::vector<LogEntry> LogEntries(const std::string& logXml);

/// From `svn log --xml`: the SourceSafe version that each revision's message
/// names at its end, "(vss N)", to that revision; when several revisions
/// name one version, the newest.
std::map<int, long> RevisionsByVersion(const std::string& logXml);

/// A version a message names: a file's path relative to the project and
/// its version number.
struct NamedVersion {
  std::string path;
  int number = 0;
};

/// The "<path> (vss N)" lines that close the message of a changeset of
/// several files: every line after the message's last blank line, when
/// there are two or more and each has that form. Empty for any other
/// message.
std::vector<NamedVersion> ChangesetLines(const std::string& message);

/// The version of the file at `relativePath` that a time-order message
/// names: its line of a changeset of several files, or else the "(vss N)"
/// the message ends in. False when it names none.
bool VersionNamed(const std::string& message, const std::string& relativePath, int* version);

/// Subversion's date "2004-05-06T15:41:00.000000Z" in microseconds since
/// 1970 (UTC); false for any other form.
bool ReadSvnDate(const std::string& date, int64_t* microseconds);

}  // namespace verify
