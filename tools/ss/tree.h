// A project as it stood at a moment: the items that existed then, under the
// names they had, with the version each file held. Built from today's state
// by undoing, newest first, every project entry made after that moment.
#pragma once

#include <string>
#include <vector>

#include "database.h"

struct TreeItem {
  std::string path;  // below the project, "/" between names
  bool project = false;
  int version = 0;          // files: the version held
  std::string folder;       // files: where the file is stored today
  DateTime versionDate;     // files: the date of that version
  bool deletedNow = false;  // deleted since (it or a project above it)
};

/// Items below `parts` at `at` (after the entries made until then), sorted by
/// path; none when the project did not exist then. With `label` set, a file
/// that carries that label holds the version it labels (a file label
/// overrides the project's).
bool BuildTreeAt(const Database& db, const std::vector<std::string>& parts, const Moment& at,
                 const std::string& label, std::vector<TreeItem>* items, std::string* err);

/// The version of a file's record that carries `label`; 0 when none does.
int LabelledVersion(const FileRecord& record, const std::string& label);

/// The version a file held at `at`: the last check-in of the entries before the first one made
/// later (as the report places a label made at `at`); 0 for none.
int VersionAt(const FileRecord& record, const Moment& at);
