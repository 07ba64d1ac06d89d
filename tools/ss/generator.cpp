#include "generator.h"

#include <cstdio>

#include "names.h"

namespace {

// splitmix64: fully specified, so the same seed gives the same project everywhere.
struct RandomState {
  std::uint64_t state;
};

std::uint64_t NextRandom(RandomState* random) {
  std::uint64_t z = (random->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

int RandomBelow(RandomState* random, int bound) {
  return static_cast<int>(NextRandom(random) % static_cast<std::uint64_t>(bound));
}

// Subproject names; two siblings always get neighbouring entries, so they differ.
const char* const kProjectNames[] = {"src",
                                     "Docs and Notes",
                                     "lib",
                                     "R\xC3\xA9sum\xC3\xA9s",
                                     "tests",
                                     "Tools",
                                     "\xC3\x9C"
                                     "bersicht",
                                     "include"};
const int kProjectNameCount = sizeof kProjectNames / sizeof kProjectNames[0];

const char* const kUsers[] = {"Admin", "Jane", "Integration Build"};

std::string Number(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", value);
  return text;
}

bool IsBinary(int index) {
  return index % 25 == 2;
}

// Blanks, UTF-8 letters and upper-case first letters, in turn.
std::string FileName(int index) {
  std::string number = Number(index);
  if (IsBinary(index)) return "blob " + number + ".bin";
  switch (index % 6) {
    case 0:
      return "file" + number + ".txt";
    case 1:
      return "read me " + number + ".txt";
    case 2:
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

void FitToSize(std::string* bytes, int size) {
  if (size < 0) return;
  std::string pattern = bytes->empty() ? std::string("x") : *bytes;
  while (bytes->size() < static_cast<size_t>(size)) *bytes += pattern;
  bytes->resize(static_cast<size_t>(size));
}

std::string Content(RandomState* random, int index, const std::string& name, int version,
                    int size) {
  std::string bytes;
  if (IsBinary(index)) {
    bytes = std::string("\0\r\n", 3);
    int length = size >= 0 ? size : 64 + RandomBelow(random, 449);
    while (bytes.size() < static_cast<size_t>(length))
      bytes += static_cast<char>(NextRandom(random) & 0xFF);
  } else {
    const char* eol = index % 4 == 3 ? "\n" : "\r\n";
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
  if (low == high || index == 0) return high;
  if (index == 1) return low;
  return low + RandomBelow(random, high - low + 1);
}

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
      return kInTurn[ordinal % 3];
  }
}

bool EnsureUsers(const Database& db, std::vector<std::string>* names, std::string* err) {
  for (const char* name : kUsers) {
    const User* user = FindUser(db, name);
    if (!user && !AddUser(db, User{name, ""}, err)) return false;
    names->push_back(user ? user->name : name);
  }
  return true;
}

}  // namespace

bool GenerateProject(const Database& db, const std::vector<std::string>& parts,
                     const GeneratorOptions& options, GeneratorSummary* summary, std::string* err) {
  *summary = GeneratorSummary();
  std::vector<std::string> users;
  if (!EnsureUsers(db, &users, err) || !CreateProject(db, parts, err)) return false;

  // Files go round-robin into the project and its subprojects; "Empty" stays empty.
  std::vector<std::vector<std::string>> projects = {parts};
  size_t levelStart = 0;
  for (int level = 1; level <= options.depth; ++level) {
    size_t levelEnd = projects.size();
    for (size_t k = levelStart; k < levelEnd; ++k) {
      for (size_t j = 0; j < 2; ++j) {
        std::vector<std::string> child = projects[k];
        child.push_back(kProjectNames[(2 * (k - levelStart) + j + level) % kProjectNameCount]);
        if (!CreateProject(db, child, err)) return false;
        projects.push_back(child);
      }
    }
    levelStart = levelEnd;
  }
  summary->projects = static_cast<int>(projects.size());
  if (options.depth > 0) {
    std::vector<std::string> empty = parts;
    empty.push_back("Empty");
    if (!CreateProject(db, empty, err)) return false;
    ++summary->projects;
  }

  RandomState random{options.seed};
  DateTime clock;
  ParseIsoDateTime("2003-01-06T09:00", &clock);
  for (int index = 0; index < options.files; ++index) {
    std::vector<std::string> fileParts = projects[static_cast<size_t>(index) % projects.size()];
    std::string name = FileName(index);
    fileParts.push_back(name);
    FileRecord record;
    record.path = JoinProjectPath(fileParts);
    std::vector<std::string> versions;
    int count = VersionCount(&random, options, index);
    for (int version = 1; version <= count; ++version) {
      HistoryEntry entry = NewEntry(&random, &clock, users);
      entry.version = LastVersion(record) + 1;
      entry.comment = VersionComment(index, version);
      record.entries.push_back(entry);
      versions.push_back(Content(&random, index, name, version, options.size));
      bool labelled = version < count ? (index + version) % 4 == 0 : index % 9 == 4;
      if (labelled) {
        // Drawn for every placement, so that the rest of the project stays the same.
        HistoryEntry label = NewEntry(&random, &clock, users);
        label.label = "Release " + std::to_string(index) + "." + std::to_string(version);
        label.comment = LabelComment(index, version);
        if (!PlaceLabel(&record, label, Placement(options.labels, summary->labels), err))
          return false;
        ++summary->labels;
      }
    }
    if (!StoreNewFile(db, fileParts, record, versions, err)) return false;
    ++summary->files;
    summary->versions += count;
  }
  return true;
}
