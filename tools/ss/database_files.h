// The database's own files, for the modules that read and write them
// (database, records, shares, entries): where each lies, and how a record
// file is read line by line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "database.h"

std::string ContentsPath(const std::string& folder);
std::string HistoryPath(const std::string& folder);
std::string VersionPath(const std::string& folder, int version);
/// The first line of a project's contents.txt.
std::string FormatContentsHeader(const std::string& path);
std::vector<std::string> ParentParts(const std::vector<std::string>& parts);

// The lines of a record file; "\r\n" or "\n" ends a line, blank lines are skipped
// but counted so that messages can name the line.
struct RecordLine {
  int number;
  std::string text;
};
std::vector<RecordLine> RecordLines(const std::string& text);

// Splits "key value" at the first blank; a key alone gives an empty value.
void SplitKey(const std::string& line, std::string* key, std::string* value);

/// Says which file and line are damaged; false.
bool Corrupt(const std::string& file, int line, const std::string& what, std::string* err);

// Reads, changes and writes the record of every path that holds the file.
bool EditSharedFile(const Database& db, const std::vector<std::string>& parts,
                    const std::function<bool(const std::string&, FileRecord*)>& edit,
                    std::string* err);
