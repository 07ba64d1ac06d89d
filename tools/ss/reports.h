// The reports of the client: the recursive project listing (DIR), a file's
// history and a project's history (HISTORY), with "\r\n" line ends.
#pragma once

#include <string>
#include <vector>

#include "database.h"

struct Listing {
  std::string text;
  int items = 0;       // the count of the closing line: projects listed and files
  bool found = false;  // the named project holds a subproject or a file
};

/// Blocks depth first, names in byte order, subprojects before files; a
/// file pinned in its project as "name;N".
bool BuildListing(const Database& db, const std::vector<std::string>& parts, bool recursive,
                  Listing* listing, std::string* err);

/// A file's report; `inherited` are the labels of the projects above it,
/// shown as blocks without a number among its entries.
std::string FormatHistory(const FileRecord& record, DateOrder order = DateOrder::kMdy,
                          const std::vector<ProjectEvent>& inherited = {});

/// A project's report without -R: its own entries, those of the files in it
/// (headed by their bare names) and the labels of the projects above it, all
/// newest first, interleaved by time.
std::string FormatProjectHistory(const ProjectRecord& project, const std::vector<FileRecord>& files,
                                 DateOrder order, const std::vector<ProjectEvent>& inherited);
