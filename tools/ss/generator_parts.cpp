/*
 * Supplies the pieces from which a synthetic project is built: random draws, names, comments,
 * contents, label choices and sequence numbers. Names, comments and label choices depend on the
 * file's index and version alone, while contents, version counts, users and dates also draw from
 * the caller's RandomState. Callers must therefore keep their order of calls to get the same
 * project from the same seed. Added turns a stored file's first entry into a project event, and
 * WriteAddedEvents later merges these events into the project records.
 */
#include "generator_parts.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace {

// Only the state's addition carries over to the next call; the mixing works on a copy. Unsigned
// overflow wraps by definition, so the results agree across machines.
std::uint64_t NextRandom(RandomState* random) {
  std::uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string Number(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

// FileName and Content both ask this, so a ".bin" name and binary bytes go together.
bool IsBinary(int index) {
  return index % 25 == 2;
}

void FitToSize(std::string* bytes, int size) {
  if (size < 0) return;
  // A copy, because *bytes grows while it is appended: "abc" fitted to 7 becomes "abcabca". Empty
  // content needs the "x", or the loop would never end.
  std::string pattern = bytes->empty() ? std::string("x") : *bytes;
  while (bytes->size() < static_cast<size_t>(size)) *bytes += pattern;
  bytes->resize(static_cast<size_t>(size));
}

}  // namespace

const char kTimeOrderStart[] = "2004-03-28T01:40";

// Gives 0 to bound - 1; bound must be positive, as 0 would divide by zero.
int RandomBelow(RandomState* random, int bound) {
  return static_cast<int>(NextRandom(random) % static_cast<std::uint64_t>(bound));
}

std::string FileName(int index) {
  std::string number = Number(index);
  // Tested before the switch: index 27 is binary, though 27 % 6 = 3 would make it a ".c" file.
  if (IsBinary(index)) return "blob " + number + ".bin";
  switch (index % 6) {
    case 0:
      return "file" + number + ".txt";
    case 1:
      return "read me " + number + ".txt";
    case 2:
      // The literal is split because a hex escape takes in every hex digit that follows, and "e"
      // is one.
      return "Gr\xC3\xB6\xC3\x9F"
             "e " +
             number + ".txt";
    case 3:
      return "main" + number + ".c";
    case 4:
      return "Makefile" + number;
    default:
      return "caf\xC3\xA9 " + number + ".h";
  }
}

std::vector<std::string> VersionComment(int index, int version) {
  std::string v = std::to_string(version);
  // Successive versions step through the eight forms, and each file starts three further on: file
  // 1, version 1 gives 4, the long comment.
  switch ((3 * index + version) % 8) {
    case 0:
      return {};
    case 1:
      return {"Fixed bug " + std::to_string(100 + index) + " in the parser"};
    case 2:
      return {"Reworked the reader:", "- kept the old entry point", "- version " + v};
    case 3:
      return {"Path \"C:\\Program Files\\Tool\\\" and \\\"quoted\\\" text, v" + v};
    case 4: {
      std::string text;
      while (text.size() < 1000) text += "A long comment that goes on and on, version " + v + ". ";
      text.resize(1000);
      return {text};
    }
    case 5:
      return {"Summary of change " + v, "", "Details after a blank line"};
    case 6:
      return {"Ends with a backslash \\"};
    default:
      return {
          "\xC3\x9C"
          "berarbeitet: Gr\xC3\xB6\xC3\x9F"
          "e ge\xC3\xA4ndert, Version " +
          v};
  }
}

std::vector<std::string> LabelComment(int index, int version) {
  switch ((index + version) % 3) {
    case 0:
      return {};
    case 1:
      return {"Build for QA " + std::to_string(version)};
    default:
      return {"Release candidate", "approved by \"Jane\""};
  }
}

std::string Content(RandomState* random, int index, const std::string& name, int version,
                    int size) {
  std::string bytes;
  if (IsBinary(index)) {
    // The length is given because the bytes begin with NUL, where a plain C string would end.
    bytes = std::string("\0\r\n", 3);
    // Without a set size the length is 64 to 512 bytes. A size below 3 skips the loop, and
    // FitToSize cuts the three starting bytes.
    int length = size >= 0 ? size : 64 + RandomBelow(random, 449);
    while (bytes.size() < static_cast<size_t>(length))
      bytes += static_cast<char>(NextRandom(random) & 0xFF);
  } else {
    const char* eol = index % 4 == 3 ? "\n" : "\r\n";
    // Text draws its lines even when a size is set, so the size does not shift later draws; for
    // binary files it does.
    int lines = 1 + RandomBelow(random, 12);
    for (int line = 1; line <= lines; ++line) {
      char token[16];
      std::snprintf(token, sizeof token, "%08x", static_cast<unsigned>(NextRandom(random)));
      bytes += std::string(token) + " line " + std::to_string(line) + " of " + name + ", version " +
               std::to_string(version) + eol;
    }
  }
  FitToSize(&bytes, size);
  return bytes;
}

int VersionCount(RandomState* random, const GeneratorOptions& options, int index) {
  int low = options.minVersions;
  int high = options.maxVersions;
  // File 0 gets the most versions and file 1 the fewest, so two files are enough to show both
  // extremes. Neither uses up a draw.
  if (low == high || index == 0) return high;
  if (index == 1) return low;
  // The + 1 makes the upper bound reachable: 1 and 4 give 1 + (0 to 3). The maximum must not be
  // below the minimum.
  return low + RandomBelow(random, high - low + 1);
}

// Draws the minutes first, then the user. The step is at least one minute, so no two entries from
// one clock share a time.
HistoryEntry NewEntry(RandomState* random, DateTime* clock, const std::vector<std::string>& users) {
  *clock = AddMinutes(*clock, 1 + RandomBelow(random, 60));
  HistoryEntry entry;
  entry.user = users[static_cast<size_t>(RandomBelow(random, static_cast<int>(users.size())))];
  entry.date = *clock;
  return entry;
}

LabelPlacement Placement(GeneratedLabels labels, int ordinal) {
  static const LabelPlacement kInTurn[] = {LabelPlacement::kBlock, LabelPlacement::kOwnVersion,
                                           LabelPlacement::kOnCheckin};
  switch (labels) {
    case GeneratedLabels::kBlock:
      return LabelPlacement::kBlock;
    case GeneratedLabels::kOwnVersion:
      return LabelPlacement::kOwnVersion;
    case GeneratedLabels::kOnCheckin:
      return LabelPlacement::kOnCheckin;
    default:
      // Reached for kMixed: ordinals 0, 1 and 2 give block, own version and on check-in, then it
      // starts again.
      return kInTurn[ordinal % 3];
  }
}

bool IsLabelled(int index, int version, int count) {
  // File 1 is labelled after version 3 of 4, as 1 + 3 divides by 4. The latest version goes by the
  // index alone: files 4, 13, 22 and so on.
  return version < count ? (index + version) % 4 == 0 : index % 9 == 4;
}

std::string LabelName(int index, int version) {
  // Index and version together keep names distinct, and even two ten-digit numbers give 29 bytes,
  // within kMaxLabel.
  return "Release " + std::to_string(index) + "." + std::to_string(version);
}

bool WriteAddedEvents(const Database& db, std::vector<AddedFile> added, std::string* err) {
  // Events are appended in this order, so that version numbers rise with time within each project.
  // The vector is passed by value, which leaves the caller's order alone.
  std::sort(added.begin(), added.end(), [](const AddedFile& a, const AddedFile& b) {
    return MadeAt(a.event) < MadeAt(b.event);
  });
  std::map<std::vector<std::string>, ProjectRecord> records;
  for (const AddedFile& file : added) {
    auto found = records.find(file.project);
    if (found == records.end()) {
      found = records.emplace(file.project, ProjectRecord()).first;
      // Each project is read once, at its first event. Writing starts only after all reads
      // succeeded, so a failed read changes nothing; a failed write leaves the projects before it
      // written.
      if (!ReadProjectRecord(ProjectFolder(db, file.project), &found->second, err)) return false;
    }
    ProjectEvent event = file.event;
    event.version = found->second.events.empty() ? 1 : found->second.events.back().version + 1;
    found->second.events.push_back(event);
  }
  for (const auto& record : records)
    if (!WriteProjectRecord(ProjectFolder(db, record.first), record.second, err)) return false;
  return true;
}

// Needs a non-empty path and at least one entry, whose user and date become those of the event.
AddedFile Added(const std::vector<std::string>& file, const FileRecord& record, int sequence) {
  AddedFile added;
  added.project.assign(file.begin(), file.end() - 1);
  added.event.action = ProjectAction::kAdded;
  added.event.item = file.back();
  added.event.user = record.entries.front().user;
  added.event.date = record.entries.front().date;
  added.event.sequence = sequence;
  return added;
}

void NumberEntries(FileRecord* record, size_t begin, size_t end, int* last) {
  for (size_t i = begin; i < end; ++i) record->entries[i].sequence = ++*last;
}
