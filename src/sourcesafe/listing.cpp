#include "sourcesafe/listing.h"

#include <iterator>
#include <string>

#include "base/command_line.h"
#include "base/multibyte.h"
#include "base/report_text.h"
#include "services/command_runner.h"

namespace tessark {

namespace {

// Dots and blanks only, with a dot: ".", "..", and the spellings that
// Windows trims down to them.
bool IsDotName(std::string_view name) {
  return name.find_first_not_of(". ") == std::string_view::npos &&
         name.find('.') != std::string_view::npos;
}

// The working copy's own administrative folder, in any letter case and in
// the spellings Windows trims down to it (trailing dots and blanks): a get
// into it would overwrite the working copy's records. No trail byte of a
// double-byte code page is a dot or a blank, so the trimming is safe.
bool IsAdminName(std::string_view name) {
  const size_t end = name.find_last_not_of(". ");
  if (end != 3) return false;
  return name[0] == '.' && LowerAscii(name[1]) == 's' && LowerAscii(name[2]) == 'v' &&
         LowerAscii(name[3]) == 'n';
}

bool IsReservedName(std::string_view name) {
  return IsDotName(name) || IsAdminName(name);
}

// A header path is split on both separators, since its mirror path turns
// every "/" into "\".
bool HasReservedComponent(std::string_view path, LeadByteTest isLead) {
  size_t start = 0;
  for (size_t i = 0;; i += CharWidthAt(path, i, isLead)) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (IsReservedName(path.substr(start, i - start))) return true;
      if (i == path.size()) return false;
      start = i + 1;
    }
  }
}

bool IsUnsafeName(std::string_view name, LeadByteTest isLead) {
  // One walk over the name, as file lines are most of a listing.
  auto isSeparator = [](char c) { return c == '/' || c == '\\' || c == ':'; };
  if (isLead == NoLeadBytes) {
    for (char c : name) {
      if (isSeparator(c)) return true;
    }
  } else {
    for (size_t i = 0; i < name.size(); i += CharWidthAt(name, i, isLead)) {
      if (isSeparator(name[i])) return true;
    }
  }
  return IsReservedName(name);
}

bool EndsWithColon(std::string_view line, LeadByteTest isLead) {
  if (isLead == NoLeadBytes) return line.back() == ':';
  return FindLastChar(line, ':', isLead) == line.size() - 1;
}

// "No items found under ..." and "N item(s)"; a line of exactly 7 bytes is
// a file named item(s).
bool IsSummaryLine(std::string_view line, LeadByteTest isLead) {
  return LoweredAt(line, 0, "no items found", isLead) ||
         (line.size() > 7 && LoweredAt(line, line.size() - 7, "item(s)", isLead));
}

// The client lists a file pinned in its project with its version in the
// client's own version syntax, "name;N". A name that itself ends in ";"
// and digits cannot be told from one, and is read as a pin too. False,
// leaving `name` alone, for any other line.
bool SplitPin(std::string_view line, LeadByteTest isLead, std::string_view* name,
              int32_t* version) {
  const size_t semicolon = FindLastChar(line, ';', isLead);
  if (semicolon == std::string_view::npos || semicolon == 0 || semicolon + 1 == line.size() ||
      line.size() - semicolon - 1 > 9) {
    return false;
  }
  int32_t number = 0;
  for (char c : line.substr(semicolon + 1)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  if (number == 0) return false;
  *name = line.substr(0, semicolon);
  *version = number;
  return true;
}

// What the client writes when the project holds no items at all (and ends
// with status 1): its block, with the "No items found" line, once per
// attempt; `project` receives the block's project.
bool ListsNoItems(std::string_view text, LeadByteTest isLead, std::string* project) {
  LineSplitter lines(UpToNul(text), isLead);
  std::string_view line;
  bool none = false;
  while (lines.Next(&line)) {
    if (line[0] == '$' && EndsWithColon(line, isLead)) {
      if (project->empty()) project->assign(line.substr(0, line.size() - 1));
    } else if (LoweredAt(line, 0, "no items found", isLead)) {
      none = true;
    } else {
      return false;
    }
  }
  return none && !project->empty();
}

bool HasHighByte(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 127) return true;
  }
  return false;
}

// Every lead byte followed by as many continuation bytes as it announces.
bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t width = lead < 0x80                   ? 1
                         : lead >= 0xC2 && lead < 0xE0 ? 2
                         : lead >= 0xE0 && lead < 0xF0 ? 3
                         : lead >= 0xF0 && lead < 0xF5 ? 4
                                                       : 0;
    if (width == 0 || i + width > text.size()) return false;
    for (size_t k = 1; k < width; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += width;
  }
  return true;
}

// svn refuses a name that its locale cannot carry, and that failure would
// end the run halfway; so every name is checked before anything is written.
bool NamesFitTheLocale(Run& run) {
  for (const auto* names : {&run.projectDirs, &run.projectFiles}) {
    for (const std::string& name : *names) {
      if (!HasHighByte(name) || run.platform.LocaleCarries(name)) continue;
      Print(run.platform,
            "The name %s cannot be written in this locale's character set (%s); run Tessark in "
            "a locale of the code page the reports were written in, such as %s\n",
            name.c_str(), run.platform.LocaleCharset().c_str(),
            IsUtf8(name)
                ? "LC_ALL=C.UTF-8"
                : "one made with localedef -i en_US -f CP1252 en_US.CP1252 (see the README)");
      return false;
    }
  }
  return true;
}

std::string JoinPath(const std::string& project, std::string_view name) {
  std::string path;
  path.reserve(project.size() + name.size());
  path.append(project).append(name);
  return path;
}

}  // namespace

void ParseFileList(std::string_view text, LeadByteTest isLead, ProjectDirs* dirs,
                   ProjectFiles* files, std::vector<std::string_view>* unsafeLines,
                   PinnedFiles* pins) {
  LineSplitter lines(UpToNul(text), isLead);
  std::string project;
  // Lines before the first header, and the blocks of unsafe headers, have
  // no project inside the mirror tree to join; their names would land
  // beside it (a bare "a.txt" mirrors to "_migrate.txt").
  bool skipBlock = true;
  // The client lists each block in name order, so an entry mostly belongs
  // right after the one inserted before it.
  auto dirHint = dirs->end();
  auto fileHint = files->end();
  std::string_view line;
  while (lines.Next(&line)) {
    if (line[0] == '$' && EndsWithColon(line, isLead)) {
      project.assign(line);
      ReplaceChar(project, ':', '/', isLead);
      skipBlock = project.compare(0, 2, "$/") != 0 || HasReservedComponent(project, isLead);
      if (skipBlock) {
        unsafeLines->push_back(line);
      } else {
        dirHint = std::next(dirs->insert(dirHint, project));
      }
      continue;
    }
    if (skipBlock) {
      if (project.empty() && !IsSummaryLine(line, isLead)) unsafeLines->push_back(line);
      continue;
    }
    if (line[0] == '$') {
      std::string_view name = line.substr(1);
      if (IsUnsafeName(name, isLead)) {
        unsafeLines->push_back(line);
      } else {
        dirHint = std::next(dirs->emplace_hint(dirHint, JoinPath(project, name)));
      }
    } else if (!IsSummaryLine(line, isLead)) {
      std::string_view name = line;
      int32_t pin = 0;
      const bool pinned = SplitPin(line, isLead, &name, &pin);
      if (IsUnsafeName(name, isLead)) {
        unsafeLines->push_back(line);
      } else {
        const auto inserted = files->emplace_hint(fileHint, JoinPath(project, name));
        fileHint = std::next(inserted);
        if (pinned && pins != nullptr) (*pins)[*inserted] = pin;
      }
    }
  }
}

bool ListingIsWhole(std::string_view text, LeadByteTest isLead) {
  LineSplitter lines(UpToNul(text), isLead);
  std::string_view line, last;
  while (lines.Next(&line)) last = line;
  return last.size() > 7 && LoweredAt(last, last.size() - 7, "item(s)", isLead);
}

std::string ListedSpelling(const std::string& vssProject, const ProjectDirs& dirs,
                           LeadByteTest isLead) {
  const size_t stem = vssProject.find_last_not_of('/') + 1;
  const std::string wanted = LowerSingleBytes(std::string_view(vssProject).substr(0, stem), isLead);
  // A block's header enters `dirs` with a "/" in place of its colon.
  for (const std::string& dir : dirs) {
    if ((dir.size() == stem || (dir.size() == stem + 1 && dir.back() == '/')) &&
        LowerSingleBytes(std::string_view(dir).substr(0, stem), isLead) == wanted) {
      return dir.substr(0, stem) + vssProject.substr(stem);
    }
  }
  return vssProject;
}

Outcome BuildFileList(Run& run, std::string* listedProject, const std::string& clientDirectory) {
  const Settings& settings = run.settings;
  Print(run.platform, "##### Building file list\n");

  // The client appends to an existing report.
  const std::string listingPath = settings.workDir + kFileListName;
  run.platform.RemoveFile(listingPath);

  const Command command{
      settings.ssExe,   "DIR", Quoted(settings.vssProject), "-I-", "-R", ReportSwitch(listingPath),
      settings.vssLogin};
  ChildStreams streams;
  streams.directory = clientDirectory;
  if (!RunCommand(run, command, streams)) {
    std::string text, project;
    if (run.platform.ReadWholeFile(listingPath, &text) == ReadStatus::kOk &&
        ListsNoItems(text, run.isLead, &project)) {
      Print(run.platform, "%s holds no items: there is nothing to migrate\n", project.c_str());
    }
    return Outcome::kFailed;
  }

  const std::string text = ReadTextFile(run, listingPath);
  if (text.empty()) {
    Print(run.platform, "No results from building file list\n");
    return Outcome::kFailed;
  }
  // No name can hold a NUL: the report is damaged, and whatever follows the
  // NUL would be lost without a word.
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    Print(run.platform,
          "The file list %s is damaged (a NUL byte at offset %d); nothing was migrated\n",
          listingPath.c_str(), static_cast<int>(nul));
    return Outcome::kFailed;
  }

  // The files after the cut would be left out without a word.
  if (!ListingIsWhole(text, run.isLead)) {
    Print(run.platform,
          "The file list %s was cut short (it does not end in its item(s) line); nothing was "
          "migrated\n",
          listingPath.c_str());
    return Outcome::kFailed;
  }
  std::vector<std::string_view> unsafeLines;
  ParseFileList(text, run.isLead, &run.projectDirs, &run.projectFiles, &unsafeLines,
                &run.pinnedFiles);
  // EXCLUDE: left out here, they are nowhere in the plan.
  if (!settings.exclude.empty()) {
    for (auto it = run.projectFiles.begin(); it != run.projectFiles.end();) {
      if (!IsExcluded(settings.exclude, *it, run.isLead)) {
        ++it;
        continue;
      }
      run.pinnedFiles.erase(*it);
      it = run.projectFiles.erase(it);
      ++run.excludedItems;
    }
    for (auto it = run.projectDirs.begin(); it != run.projectDirs.end();) {
      if (!IsExcluded(settings.exclude, *it, run.isLead)) {
        ++it;
        continue;
      }
      // A project stands twice: as its parent's subproject and as its block.
      if (it->back() != '/') ++run.excludedItems;
      it = run.projectDirs.erase(it);
    }
  }
  // Asked for as $/proj, the client lists $/Proj: the mirror tree has its folders so.
  *listedProject = ListedSpelling(settings.vssProject, run.projectDirs, run.isLead);
  run.skippedNames = static_cast<int32_t>(unsafeLines.size());
  for (std::string_view line : unsafeLines) {
    Print(run.platform, "Skipping unsafe name %s\n", std::string(line).c_str());
  }
  if (!NamesFitTheLocale(run)) return Outcome::kFailed;
  for (const auto& [path, version] : run.pinnedFiles) {
    Print(run.platform, "%s;%d is listed as pinned at version %d; it is migrated as %s\n",
          path.c_str(), static_cast<int>(version), static_cast<int>(version), path.c_str());
  }
  Print(run.platform, "%d files\n", static_cast<int>(run.projectFiles.size()));
  return unsafeLines.empty() ? Outcome::kDone : Outcome::kIncomplete;
}

}  // namespace tessark
