// What both of the generator's orders draw and write: the random numbers
// (fully specified, so a seed gives the same project everywhere), each
// file's name, comments, labels and contents, the entries of a check-in,
// and the projects' "name added" entries for files stored whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database.h"
#include "generator.h"

// splitmix64: fully specified, so the same seed gives the same project everywhere.
struct RandomState {
  std::uint64_t state;
};
int RandomBelow(RandomState* random, int bound);

/// The first check-in of a project generated in time order.
extern const char kTimeOrderStart[];

// Blanks, UTF-8 letters and upper-case first letters, in turn.
std::string FileName(int index);
std::vector<std::string> VersionComment(int index, int version);
std::vector<std::string> LabelComment(int index, int version);
/// The bytes of one version: binary for every 25th file from the third,
/// else lines ending in "\r\n" (every fourth file "\n"); `size` bytes
/// exactly unless it is -1.
std::string Content(RandomState* random, int index, const std::string& name, int version, int size);
int VersionCount(RandomState* random, const GeneratorOptions& options, int index);
/// A check-in by a user drawn from `users`, the clock advanced 1 to 60 minutes.
HistoryEntry NewEntry(RandomState* random, DateTime* clock, const std::vector<std::string>& users);
LabelPlacement Placement(GeneratedLabels labels, int ordinal);
// Labels stand after some versions and after the latest one of some files.
bool IsLabelled(int index, int version, int count);
std::string LabelName(int index, int version);

// "name added" in the projects' histories, for files stored without it.
struct AddedFile {
  std::vector<std::string> project;
  ProjectEvent event;
};
bool WriteAddedEvents(const Database& db, std::vector<AddedFile> added, std::string* err);
// `sequence` numbers the entries of a file stored whole: the first of them
// has just been given to its "name added".
AddedFile Added(const std::vector<std::string>& file, const FileRecord& record, int sequence);
// Numbers the entries [begin, end) of a record, as the database numbers new entries.
void NumberEntries(FileRecord* record, size_t begin, size_t end, int* last);
