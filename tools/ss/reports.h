// The two reports of the client: the recursive project listing (DIR) and a
// file's history (HISTORY), with "\r\n" line ends.
#pragma once

#include <string>
#include <vector>

#include "database.h"

struct Listing {
  std::string text;
  int items = 0;       // the count of the closing line: projects listed and files
  bool found = false;  // the named project holds a subproject or a file
};

/// Blocks depth first, names in byte order, subprojects before files.
bool BuildListing(const Database& db, const std::vector<std::string>& parts, bool recursive,
                  Listing* listing, std::string* err);

std::string FormatHistory(const FileRecord& record, DateOrder order = DateOrder::kMdy);
