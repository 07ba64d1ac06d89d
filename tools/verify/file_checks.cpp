#include "file_checks.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "services/command_runner.h"
#include "subversion/svn_client.h"

namespace verify {

namespace {

using tessark::AsNeeded;
using tessark::PegSafe;

// Time order: from the file's log, the revision that carries each version
// (the newest, when several name it); every entry is kept for the checks
// of the revisions.
std::map<int, long> RevisionsNaming(Clients& clients, const std::string& file,
                                    const std::string& logXml, Findings* findings) {
  const std::string relative = clients.RelativeUtf8(file);
  std::map<int, long> revisions;
  for (LogEntry& entry : LogEntries(logXml)) {
    int version;
    if (VersionNamed(entry.message, relative, &version)) {
      revisions.emplace(version, entry.revision);
      findings->namings.emplace_back(entry.revision, findings->timeFiles.size() - 1, version);
    }
    findings->seen.emplace(entry.revision, std::move(entry));
  }
  return revisions;
}

// TREE=history: as RevisionsNaming, each version found at the path its
// file had in the revision that names it, into `urls`.
std::map<int, long> TreeRevisions(TreeChecks& tree, const std::string& file,
                                  const std::string& logXml, std::map<int, std::string>* urls,
                                  Findings* findings) {
  std::vector<LogEntry> entries;
  std::map<int, long> revisions;
  std::vector<std::string>& paths = findings->pathsOf[file];
  for (const auto& [version, carried] : tree.ListedHistory(file, logXml, &entries, &paths)) {
    revisions.emplace(version, carried.revision);
    urls->emplace(version, carried.url);
    findings->namings.emplace_back(carried.revision, findings->timeFiles.size() - 1, version);
  }
  for (LogEntry& entry : entries) findings->seen.emplace(entry.revision, std::move(entry));
  return revisions;
}

}  // namespace

void CheckFile(Clients& clients, TreeChecks* tree, const std::map<std::string, int>& listedPins,
               const std::string& file, const std::string& fileUrl, Findings* findings) {
  const tessark::Settings& s = clients.settings;
  const bool timeOrder = s.order == tessark::MigrationOrder::kTime;
  Findings& f = *findings;
  std::string report;
  const std::string historyPath = clients.scratch + tessark::kFileHistName;
  if (!clients.SourceSafeReport(
          tessark::Command{s.ssExe, "HISTORY", "-I-", tessark::ReportSwitch(historyPath),
                           AsNeeded(file), s.vssLogin}
              .Text(),
          file, historyPath, false, &report)) {
    f.unreadable = true;
    return;
  }
  const tessark::FileHistory history = tessark::ParseHistory(report, clients.platform.LeadByte());
  // A block without a number is a project's label seen from the file.
  for (const tessark::HistoryLabel& label : history.labels) {
    if (label.number != 0) f.labels.insert(label.name);
    if (label.number == 0) f.fileBlocks.push_back({file, label.name, label.date, label.time});
  }
  if (history.damaged) {
    std::printf("%s: its SourceSafe history holds a NUL byte\n", file.c_str());
    f.unreadable = true;
    return;
  }
  if (history.missingCount > 0) {
    std::printf("%s: its SourceSafe history lacks versions %s\n", file.c_str(),
                tessark::MissingText(history).c_str());
    f.unreadable = true;
  }
  if (history.versions.empty()) {
    std::printf("%s: no version in its SourceSafe history\n", file.c_str());
    f.unreadable = true;
    return;
  }

  int code = 0;
  std::map<int, long> revisions;
  std::map<int, std::string> urls;  // with TREE=history: where each version landed
  TimeFile* timeFile = nullptr;
  if (timeOrder) {
    f.timeFiles.push_back({file, history, {}, {}});
    timeFile = &f.timeFiles.back();
  }
  if (tree && clients.Run(clients.SvnCommand("log -v --xml", PegSafe(fileUrl)), &code) &&
      code == 0) {
    revisions = TreeRevisions(*tree, file, clients.Read(clients.outPath), &urls, findings);
    // A file's own label is tagged where the version it names landed.
    for (const tessark::HistoryLabel& label : history.labels) {
      const auto landed = urls.find(label.version);
      if (landed == urls.end()) continue;
      if (label.number != 0) {
        f.labelLanding[{Folded(label.name), file}] = landed->second;
      } else {
        f.blockLanding[{Folded(label.name), file}] = landed->second;
      }
    }
  } else if (!tree && clients.Run(clients.SvnCommand("log --xml", PegSafe(fileUrl)), &code) &&
             code == 0) {
    revisions = timeFile != nullptr
                    ? RevisionsNaming(clients, file, clients.Read(clients.outPath), findings)
                    : RevisionsByVersion(clients.Read(clients.outPath));
  }
  // A path pinned to this day never gets the versions after its pin; the
  // default order commits every version.
  const auto listedPin = listedPins.find(file);
  const int pinned = tree                                          ? tree->PinnedToday(file)
                     : !timeOrder || listedPin == listedPins.end() ? 0
                                                                   : listedPin->second;
  const std::string getDir = clients.scratch + tessark::kPathSeparator + "get";
  const std::string name = file.substr(file.rfind('/') + 1);
  const std::string fetched = getDir + tessark::kPathSeparator + name;
  // The bytes of the version before, while known: a version with the same
  // bytes makes no revision of its own.
  std::string previous;
  bool havePrevious = false;
  for (const tessark::HistoryVersion& entry : history.versions) {
    const int version = entry.number;
    if (pinned > 0 && version > pinned) continue;
    ++f.checked;
    auto found = revisions.find(version);
    if (found == revisions.end()) {
      std::string source;
      if (havePrevious && clients.Get(file, version, getDir, fetched, &source) &&
          source == previous) {
        std::printf(
            "%s version %d: unchanged, the same bytes as the version before, so no "
            "revision of its own\n",
            file.c_str(), version);
        ++f.unchanged;
        continue;
      }
      // With the tree as it was, a file shared or moved in from outside
      // the project comes in with the version it has then: those before
      // it were checked in outside.
      if (tree && !revisions.empty()) {
        const auto firstIn =
            std::min_element(revisions.begin(), revisions.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        const auto entry = f.seen.find(firstIn->second);
        if (version < firstIn->first && entry != f.seen.end() &&
            entry->second.message.find("$/") != std::string::npos) {
          std::printf(
              "%s version %d: checked in outside the project, before the revision that brought "
              "the file in with version %d\n",
              file.c_str(), version, firstIn->first);
          ++f.outside;
          continue;
        }
      }
      std::printf("%s version %d: missing, no revision of %s ends in \"(vss %d)\"\n", file.c_str(),
                  version, fileUrl.c_str(), version);
      ++f.missing;
      havePrevious = false;
      continue;
    }
    const long revision = found->second;
    havePrevious = false;
    std::string source;
    if (!clients.Get(file, version, getDir, fetched, &source)) {
      std::printf("%s version %d: cannot be read from SourceSafe: %s\n", file.c_str(), version,
                  clients.FirstErrorLine().c_str());
      --f.checked;
      f.unreadable = true;
      continue;
    }
    const std::string& url = urls.count(version) != 0 ? urls[version] : fileUrl;
    if (!clients.Run(clients.SvnCommand("cat", url + "@" + std::to_string(revision)), &code) ||
        code != 0) {
      std::printf("%s version %d: missing, revision %ld holds no %s\n", file.c_str(), version,
                  revision, url.c_str());
      ++f.missing;
      continue;
    }
    if (timeFile != nullptr) timeFile->carried[version] = revision;
    const std::string target = clients.Read(clients.outPath);
    if (source != target) {
      std::printf(
          "%s version %d: differs from revision %ld (%zu bytes in SourceSafe, %zu in "
          "Subversion)\n",
          file.c_str(), version, revision, source.size(), target.size());
      ++f.differ;
      if (timeFile != nullptr) timeFile->bytesDiffer.insert(version);
      continue;
    }
    previous = source;
    havePrevious = true;
  }
}

}  // namespace verify
