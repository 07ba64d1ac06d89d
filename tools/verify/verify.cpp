// tessark-verify: compares every version of every file of a SourceSafe
// project, as its client gives it, with the Subversion project that a
// migration made of it, at the revision whose message ends in "(vss N)".
// After a migration in check-in order (ORDER=time) it finds a version by
// its line of a changeset's message too, and checks the revisions' authors,
// dates and order.
//
//   tessark-verify <full path to config.ini>
//
// The INI file is the one the migration ran with. Exit status 0 when every
// version is there with the same bytes, 1 otherwise, 2 on a bad argument or
// configuration.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/command_line.h"
#include "capture.h"
#include "plan/plan.h"
#include "platform/platform.h"
#include "reports.h"
#include "services/command_runner.h"
#include "services/settings.h"
#include "sourcesafe/checkin_times.h"
#include "sourcesafe/history.h"
#include "sourcesafe/history_reports.h"
#include "sourcesafe/listing.h"
#include "sourcesafe/project_history.h"
#include "subversion/svn_client.h"
#include "tag_checks.h"
#include "time_checks.h"
#include "tree_checks.h"

namespace verify {

namespace {

using tessark::AsNeeded;
using tessark::PegSafe;
using tessark::Platform;
using tessark::Settings;
using tessark::UrlPathPart;

constexpr int kExitSame = 0;
constexpr int kExitDiffers = 1;
constexpr int kExitUsage = 2;

struct Verifier {
  explicit Verifier(Platform& p) : platform(p) {}

  Platform& platform;
  Settings settings;
  std::string scratch;  ///< the folder for reports and fetched versions
  std::string outPath, errPath;
  int checked = 0, differ = 0, missing = 0, unchanged = 0;
  int outside = 0;          ///< checked in outside the project before the file came in
  bool unreadable = false;  ///< something could not be read from SourceSafe

  // In time order, what each checked file showed, for the checks that need
  // every history and every revision.
  struct TimeFile {
    std::string path;
    tessark::FileHistory history;
    std::map<int, long> carried;  ///< version to the revision that carries it
    std::set<int> bytesDiffer;
  };
  std::vector<TimeFile> timeFiles;
  std::map<long, LogEntry> seen;  ///< every revision of the files' logs
  /// (revision, file, version): a file's log entry whose message names a version of it.
  std::vector<std::tuple<long, size_t, int>> namings;
  bool revisionsDiffer = false;
  /// With TREE=history: where versions landed, and the tree's own checks.
  std::unique_ptr<TreeChecks> tree;
  /// With TAGS: the label names of the files' and projects' reports, and
  /// the differences the tags show.
  std::set<std::string> labels;
  /// Label blocks of the files' reports: a project's label seen from below,
  /// or (no project above the file carries it then) the file's own.
  struct Block {
    std::string file, name, date, time;
  };
  std::vector<Block> fileBlocks;
  /// With TREE=history: a file's label (folded) to the URL where the
  /// version it names landed, by file.
  std::map<std::pair<std::string, std::string>, std::string> labelLanding;
  std::map<std::pair<std::string, std::string>, std::string> blockLanding;  ///< label blocks
  std::string projectUrl;                                                   ///< SVNPROJ's URL
  /// With TREE=history: the URLs of every path each file had.
  std::map<std::string, std::vector<std::string>> pathsOf;
  int tagProblems = 0;
  int tagsChecked = 0, tagsDiffer = 0;  ///< labels compared with their tags, and those that differ
  /// The files the listing shows pinned ("name;N"), with N.
  std::map<std::string, int> listedPins;

  bool TimeOrder() const { return settings.order == tessark::MigrationOrder::kTime; }

  // Runs a command; its standard output is then in `outPath`. On a failure
  // to start, says why.
  bool Run(const std::string& commandLine, int* exitCode,
           const std::optional<std::string>& input = std::nullopt) {
    std::string error;
    if (RunCaptured(commandLine, input, outPath, errPath, exitCode, &error)) return true;
    std::printf("cannot run %s\n", error.c_str());
    return false;
  }

  // An svn command, with the password it may take on its standard input.
  bool Run(const tessark::Command& command, int* exitCode) {
    return Run(command.Text(), exitCode, command.Input());
  }

  std::string Read(const std::string& path) {
    std::string content;
    platform.ReadWholeFile(path, &content);
    return content;
  }

  // The first line the failed command wrote, for the diagnostic.
  std::string FirstErrorLine() {
    std::string text = Read(errPath);
    if (text.empty()) text = Read(outPath);
    return text.substr(0, text.find_first_of("\r\n"));
  }

  // A SourceSafe command about `item` that writes its report into
  // `reportPath`, which is deleted first since the client appends.
  bool SourceSafeReport(const std::string& commandLine, const std::string& item,
                        const std::string& reportPath, bool nothingFoundIsEmpty,
                        std::string* report) {
    platform.RemoveFile(reportPath);
    int code = 0;
    if (!Run(commandLine, &code)) return false;
    if (code != 0 && !(code == 1 && nothingFoundIsEmpty)) {
      // The client writes its error into the report file it was given.
      std::string why = FirstErrorLine();
      if (why.empty()) {
        why = Read(reportPath);
        why.erase(std::min(why.find_first_of("\r\n"), why.size()));
      }
      std::printf("cannot read %s from SourceSafe: %s\n", item.c_str(), why.c_str());
      return false;
    }
    *report = Read(reportPath);
    return true;
  }

  // `target` is a URL made PegSafe, or one at a peg revision.
  tessark::Command SvnCommand(const std::string& subcommand, const std::string& target) const {
    tessark::Command command{settings.svnExe, subcommand, "--non-interactive"};
    command.Option(settings.svnUserOption).Option(settings.svnPasswordOption).Add(AsNeeded(target));
    return command;
  }

  void CheckFile(const std::string& file, const std::string& fileUrl) {
    const Settings& s = settings;
    std::string report;
    const std::string historyPath = scratch + tessark::kFileHistName;
    if (!SourceSafeReport(
            tessark::Command{s.ssExe, "HISTORY", "-I-", tessark::ReportSwitch(historyPath),
                             AsNeeded(file), s.vssLogin}
                .Text(),
            file, historyPath, false, &report)) {
      unreadable = true;
      return;
    }
    const tessark::FileHistory history = tessark::ParseHistory(report, platform.LeadByte());
    // A block without a number is a project's label seen from the file.
    for (const tessark::HistoryLabel& label : history.labels) {
      if (label.number != 0) labels.insert(label.name);
      if (label.number == 0) fileBlocks.push_back({file, label.name, label.date, label.time});
    }
    if (history.damaged) {
      std::printf("%s: its SourceSafe history holds a NUL byte\n", file.c_str());
      unreadable = true;
      return;
    }
    if (history.missingCount > 0) {
      std::printf("%s: its SourceSafe history lacks versions %s\n", file.c_str(),
                  tessark::MissingText(history).c_str());
      unreadable = true;
    }
    if (history.versions.empty()) {
      std::printf("%s: no version in its SourceSafe history\n", file.c_str());
      unreadable = true;
      return;
    }

    int code = 0;
    std::map<int, long> revisions;
    std::map<int, std::string> urls;  // with TREE=history: where each version landed
    TimeFile* timeFile = nullptr;
    if (TimeOrder()) {
      timeFiles.push_back({file, history, {}, {}});
      timeFile = &timeFiles.back();
    }
    if (tree && Run(SvnCommand("log -v --xml", PegSafe(fileUrl)), &code) && code == 0) {
      revisions = TreeRevisions(file, Read(outPath), &urls);
      // A file's own label is tagged where the version it names landed.
      for (const tessark::HistoryLabel& label : history.labels) {
        const auto landed = urls.find(label.version);
        if (landed == urls.end()) continue;
        if (label.number != 0) {
          labelLanding[{Folded(label.name), file}] = landed->second;
        } else {
          blockLanding[{Folded(label.name), file}] = landed->second;
        }
      }
    } else if (!tree && Run(SvnCommand("log --xml", PegSafe(fileUrl)), &code) && code == 0) {
      revisions = timeFile != nullptr ? RevisionsNaming(file, Read(outPath))
                                      : RevisionsByVersion(Read(outPath));
    }
    // A path pinned to this day never gets the versions after its pin; the
    // default order commits every version.
    const auto listedPin = listedPins.find(file);
    const int pinned = tree                                            ? tree->PinnedToday(file)
                       : !TimeOrder() || listedPin == listedPins.end() ? 0
                                                                       : listedPin->second;
    const std::string getDir = scratch + tessark::kPathSeparator + "get";
    const std::string name = file.substr(file.rfind('/') + 1);
    const std::string fetched = getDir + tessark::kPathSeparator + name;
    // The bytes of the version before, while known: a version with the same
    // bytes makes no revision of its own.
    std::string previous;
    bool havePrevious = false;
    for (const tessark::HistoryVersion& entry : history.versions) {
      const int version = entry.number;
      if (pinned > 0 && version > pinned) continue;
      ++checked;
      auto found = revisions.find(version);
      if (found == revisions.end()) {
        std::string source;
        if (havePrevious && Get(file, version, getDir, fetched, &source) && source == previous) {
          std::printf(
              "%s version %d: unchanged, the same bytes as the version before, so no "
              "revision of its own\n",
              file.c_str(), version);
          ++unchanged;
          continue;
        }
        // With the tree as it was, a file shared or moved in from outside
        // the project comes in with the version it has then: those before
        // it were checked in outside.
        if (tree && !revisions.empty()) {
          const auto firstIn =
              std::min_element(revisions.begin(), revisions.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; });
          const auto entry = seen.find(firstIn->second);
          if (version < firstIn->first && entry != seen.end() &&
              entry->second.message.find("$/") != std::string::npos) {
            std::printf(
                "%s version %d: checked in outside the project, before the revision that brought "
                "the file in with version %d\n",
                file.c_str(), version, firstIn->first);
            ++outside;
            continue;
          }
        }
        std::printf("%s version %d: missing, no revision of %s ends in \"(vss %d)\"\n",
                    file.c_str(), version, fileUrl.c_str(), version);
        ++missing;
        havePrevious = false;
        continue;
      }
      const long revision = found->second;
      havePrevious = false;
      std::string source;
      if (!Get(file, version, getDir, fetched, &source)) {
        std::printf("%s version %d: cannot be read from SourceSafe: %s\n", file.c_str(), version,
                    FirstErrorLine().c_str());
        --checked;
        unreadable = true;
        continue;
      }
      const std::string& url = urls.count(version) != 0 ? urls[version] : fileUrl;
      if (!Run(SvnCommand("cat", url + "@" + std::to_string(revision)), &code) || code != 0) {
        std::printf("%s version %d: missing, revision %ld holds no %s\n", file.c_str(), version,
                    revision, url.c_str());
        ++missing;
        continue;
      }
      if (timeFile != nullptr) timeFile->carried[version] = revision;
      const std::string target = Read(outPath);
      if (source != target) {
        std::printf(
            "%s version %d: differs from revision %ld (%zu bytes in SourceSafe, %zu in "
            "Subversion)\n",
            file.c_str(), version, revision, source.size(), target.size());
        ++differ;
        if (timeFile != nullptr) timeFile->bytesDiffer.insert(version);
        continue;
      }
      previous = source;
      havePrevious = true;
    }
  }

  // The path of `file` relative to VSSPROJ as a message in svn log --xml
  // names it: in UTF-8, as Tessark writes every message. A path with no
  // UTF-8 form stays as it is and matches no line.
  std::string RelativeUtf8(const std::string& file) {
    const std::string relative = tessark::RelativePath(file, settings.vssProject);
    std::string utf8;
    return platform.ToUtf8(relative, &utf8) ? utf8 : relative;
  }

  // Time order: from the file's log, the revision that carries each version
  // (the newest, when several name it); every entry is kept for the checks
  // of the revisions.
  std::map<int, long> RevisionsNaming(const std::string& file, const std::string& logXml) {
    const std::string relative = RelativeUtf8(file);
    std::map<int, long> revisions;
    for (LogEntry& entry : LogEntries(logXml)) {
      int version;
      if (VersionNamed(entry.message, relative, &version)) {
        revisions.emplace(version, entry.revision);
        namings.emplace_back(entry.revision, timeFiles.size() - 1, version);
      }
      seen.emplace(entry.revision, std::move(entry));
    }
    return revisions;
  }

  // TREE=history: as RevisionsNaming, each version found at the path its
  // file had in the revision that names it, into `urls`.
  std::map<int, long> TreeRevisions(const std::string& file, const std::string& logXml,
                                    std::map<int, std::string>* urls) {
    std::vector<LogEntry> entries;
    std::map<int, long> revisions;
    std::vector<std::string>& paths = pathsOf[file];
    for (const auto& [version, carried] : tree->ListedHistory(file, logXml, &entries, &paths)) {
      revisions.emplace(version, carried.revision);
      urls->emplace(version, carried.url);
      namings.emplace_back(carried.revision, timeFiles.size() - 1, version);
    }
    for (LogEntry& entry : entries) seen.emplace(entry.revision, std::move(entry));
    return revisions;
  }

  // The tree's checks ask the clients through the verifier's own commands.
  std::unique_ptr<TreeChecks> MakeTreeChecks(const std::string& projectUrl) {
    TreeClients clients;
    clients.platform = &platform;
    clients.svn = [this](const std::string& subcommand, const std::string& url, std::string* out) {
      int code = 0;
      if (!Run(SvnCommand(subcommand, url), &code) || code != 0) return false;
      *out = Read(outPath);
      return true;
    };
    clients.projectReport = [this](const std::string& project, std::string* report) {
      const std::string path = platform.JoinPath(scratch, "ProjHist.txt");
      return SourceSafeReport(tessark::Command{settings.ssExe, "HISTORY", AsNeeded(project), "-I-",
                                               tessark::ReportSwitch(path), settings.vssLogin}
                                  .Text(),
                              project, path, false, report);
    };
    clients.get = [this](const std::string& file, int version, std::string* bytes) {
      const std::string getDir = scratch + tessark::kPathSeparator + "get";
      return Get(file, version, getDir,
                 getDir + tessark::kPathSeparator + file.substr(file.rfind('/') + 1), bytes);
    };
    clients.print = [](const std::string& line) { std::printf("%s\n", line.c_str()); };
    return std::make_unique<TreeChecks>(std::move(clients), projectUrl, settings.vssProject);
  }

  // Time order, once every file is read: authors, dates and order.
  void CheckTimes() {
    const Settings& s = settings;
    std::vector<const tessark::FileHistory*> histories;
    for (const TimeFile& file : timeFiles) histories.push_back(&file.history);
    const tessark::DateOrderGuess guess =
        tessark::HistoriesDateOrder(histories, s, platform.CurrentTime());
    if (!guess.fits) {
      std::printf(
          "No order of month, day and year fits every date (the first that does not fit: %s); "
          "set DATEFORMAT to mdy, dmy or ymd\n",
          guess.unfit.c_str());
      unreadable = true;
      return;
    }

    // svn log --xml gives authors in UTF-8; Tessark maps and converts the
    // reports' names (and SVNUSER) to UTF-8 the same way.
    std::string svnUser;
    if (!platform.ToUtf8(s.svnUser, &svnUser)) {
      std::printf("SVNUSER %s cannot be converted to UTF-8\n", s.svnUser.c_str());
      unreadable = true;
      return;
    }
    std::vector<PromisedFile> files;
    std::map<std::string, size_t> byPath;  // relative path to its index
    for (const TimeFile& file : timeFiles) {
      byPath.emplace(RelativeUtf8(file.path), files.size());
      const std::vector<tessark::CheckIn> times =
          tessark::CheckInTimes(file.history, guess.order, platform);
      PromisedFile promised{file.path, {}};
      for (size_t i = 0; i < times.size(); ++i) {
        const tessark::HistoryVersion& v = file.history.versions[i];
        PromisedVersion version;
        version.number = v.number;
        version.checkIn = times[i].time;
        // A version without a readable user line is SVNUSER's.
        bool mapped = false;
        version.author = svnUser;
        if (times[i].readable &&
            !tessark::MapAuthor(platform, s.authors, v.user, &version.author, &mapped)) {
          std::printf("%s version %d: its user %s cannot be converted to UTF-8\n",
                      file.path.c_str(), v.number, v.user.c_str());
          unreadable = true;
          version.author.clear();
        }
        version.authorAnyCase = times[i].readable && !mapped;
        auto carried = file.carried.find(v.number);
        if (carried != file.carried.end()) version.revision = carried->second;
        version.bytesDiffer = file.bytesDiffer.count(v.number) != 0;
        promised.versions.push_back(std::move(version));
      }
      files.push_back(std::move(promised));
    }
    // The index of version `number` of file `f`; false when it has none.
    auto versionIndex = [&](size_t f, int number, size_t* index) {
      const std::vector<PromisedVersion>& versions = files[f].versions;
      auto it = std::lower_bound(versions.begin(), versions.end(), number,
                                 [](const PromisedVersion& v, int n) { return v.number < n; });
      if (it == versions.end() || it->number != number) return false;
      *index = static_cast<size_t>(it - versions.begin());
      return true;
    };

    std::map<long, SeenRevision> revisions;
    for (const auto& [number, entry] : seen) {
      SeenRevision& revision = revisions[number];
      revision.author = entry.author;
      revision.date = entry.date;
      revision.events = entry.message.find("$/") != std::string::npos;
      for (const NamedVersion& named : ChangesetLines(entry.message)) {
        auto file = byPath.find(named.path);
        size_t index;
        if (file != byPath.end() && versionIndex(file->second, named.number, &index)) {
          revision.versions.emplace_back(file->second, index);
        }
      }
    }
    for (const auto& [number, f, version] : namings) {
      size_t index;
      if (versionIndex(f, version, &index)) revisions[number].versions.emplace_back(f, index);
    }

    const TimeFindings found = CheckTimeOrder(files, revisions);
    for (const std::string& line : found.lines) std::printf("%s\n", line.c_str());
    differ += found.differ;
    revisionsDiffer = found.revisionsDiffer;
  }

  // Version `version` of `file` from SourceSafe into `source`; false when
  // the client cannot give it.
  bool Get(const std::string& file, int version, const std::string& getDir,
           const std::string& fetched, std::string* source) {
    const Settings& s = settings;
    platform.RemoveFile(fetched);
    int code = 0;
    if (!Run(tessark::Command{s.ssExe, "GET", "-GTM", "-W", "-I-Y", "-GL\"" + getDir + "\"",
                              "-V" + std::to_string(version), s.vssLogin, AsNeeded(file)}
                 .Text(),
             &code) ||
        code != 0) {
      return false;
    }
    *source = Read(fetched);
    return true;
  }

  // GET -VL of the label into `folder` (made afresh) with `item`'s rebuild;
  // false when the client gives nothing for it.
  bool GetLabelled(const std::string& label, const std::string& item, bool recursive,
                   const std::string& folder) {
    platform.RemoveTree(folder);
    platform.MakeDirectory(folder);
    tessark::Command command{settings.ssExe, "GET", "-W", "-I-Y", "-GL\"" + folder + "\""};
    if (recursive) command.Add("-R");
    command.Add("-VL\"" + label + "\"").Add(settings.vssLogin).Add(AsNeeded(item));
    int code = 0;
    return Run(command.Text(), &code) && code == 0;
  }

  // Every file and folder below `folder`, as paths relative to it.
  static TagTree ReadTree(const std::string& folder) {
    TagTree tree;
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::u8path(folder), error), end; !error && it != end;
         it.increment(error)) {
      const std::string relative = it->path().lexically_relative(fs::u8path(folder)).u8string();
      std::string path = relative;
      for (char& c : path) c = c == '\\' ? '/' : c;
      if (it->is_directory(error)) {
        tree.folders.insert(path);
      } else {
        std::string bytes;
        tessark::SystemPlatform().ReadWholeFile(it->path().u8string(), &bytes);
        tree.files.emplace(path, std::move(bytes));
      }
    }
    return tree;
  }

  // What the label covers: with TREE=history the project as the client
  // rebuilds it; else each listed file at its path today, as its label has it.
  TagTree Labelled(const std::string& label, const std::set<std::string>& files) {
    const std::string folder = platform.JoinPath(scratch, "label");
    if (tree) {
      if (!GetLabelled(label, settings.vssProject, true, folder)) return {};
      return ReadTree(folder);
    }
    TagTree labelled;
    for (const std::string& file : files) {
      if (!GetLabelled(label, file, false, folder)) continue;
      labelled.files.emplace(RelativeUtf8(file),
                             Read(platform.JoinPath(folder, file.substr(file.rfind('/') + 1))));
    }
    return labelled;
  }

  // The client rebuilds a file that carries the label itself at today's
  // path; the tree as it was holds it where the version it names landed (a
  // rename since moves it there). Folders made only for it go with it.
  void AtLandings(const std::string& folded, const TagTree& tagged, TagTree* expected) {
    for (const auto& [key, url] : labelLanding) {
      if (key.first != folded || url.compare(0, projectUrl.size() + 1, projectUrl + "/") != 0) {
        continue;
      }
      const std::string today = RelativeUtf8(key.second);
      std::string then = tessark::DecodeUrlEscapes(url.substr(projectUrl.size() + 1));
      // Renamed between the check-in and the label (or in the label's
      // minute, whose order only the reports know): any path the file had
      // holds it, where the tag does.
      for (const std::string& had : pathsOf[key.second]) {
        if (had.compare(0, projectUrl.size() + 1, projectUrl + "/") != 0) continue;
        const std::string relative = tessark::DecodeUrlEscapes(had.substr(projectUrl.size() + 1));
        if (tagged.files.count(relative) != 0) {
          then = relative;
          break;
        }
      }
      const auto file = expected->files.find(today);
      if (then == today || file == expected->files.end()) continue;
      std::string bytes = std::move(file->second);
      expected->files.erase(file);
      for (std::string folder = today; folder.rfind('/') != std::string::npos;) {
        folder.resize(folder.rfind('/'));
        bool holds = false;
        for (const auto& [path, ignored] : expected->files) {
          holds = holds || path.compare(0, folder.size() + 1, folder + "/") == 0;
        }
        if (!holds) expected->folders.erase(folder);
      }
      expected->files.emplace(then, std::move(bytes));
      for (std::string folder = then; folder.rfind('/') != std::string::npos;) {
        folder.resize(folder.rfind('/'));
        expected->folders.insert(folder);
      }
    }
  }

  // The tag's files and folders as Subversion holds them.
  bool Tagged(const std::string& url, TagTree* tagged) {
    int code = 0;
    if (!Run(SvnCommand("ls -R", PegSafe(url)), &code) || code != 0) return false;
    const std::string listing = Read(outPath);
    size_t start = 0;
    while (start < listing.size()) {
      size_t end = listing.find_first_of("\r\n", start);
      if (end == std::string::npos) end = listing.size();
      std::string line = listing.substr(start, end - start);
      start = end + 1;
      if (line.empty()) continue;
      // In the locale's character set, as svn writes it.
      std::string utf8;
      if (platform.ToUtf8(line, &utf8)) line = utf8;
      if (line.back() == '/') {
        line.pop_back();
        tagged->folders.insert(line);
        continue;
      }
      if (!Run(SvnCommand("cat", PegSafe(url + "/" + Utf8UrlPart(line))), &code) || code != 0) {
        return false;
      }
      tagged->files.emplace(line, Read(outPath));
    }
    return true;
  }

  void TagProblem(const std::string& line) {
    std::printf("%s\n", line.c_str());
    ++tagProblems;
  }

  // TAGS: the projects' own labels join the files', each label is compared
  // with its tag, and the tags' revisions join those the time checks see.
  // A name in UTF-8 (from the log) as a URL part: svn would read its
  // bytes in the locale's character set, escaped they are UTF-8 always.
  static std::string Utf8UrlPart(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (char c : name) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (u >= 0x80 || c == '%') {
        url += '%';
        url += kHex[u >> 4];
        url += kHex[u & 15];
      } else {
        url += c;
      }
    }
    return url;
  }

  // EXCLUDE: what the migration leaves out is not checked.
  std::set<std::string> Kept(std::set<std::string> listed) {
    for (auto it = listed.begin(); it != listed.end();) {
      it = tessark::IsExcluded(settings.exclude, *it, platform.LeadByte()) ? listed.erase(it)
                                                                           : std::next(it);
    }
    return listed;
  }

  static std::string Folded(std::string text) {
    for (char& c : text) c = tessark::LowerAscii(c);
    while (text.size() > 2 && text.back() == '/') text.pop_back();
    return text;
  }

  void CheckTags(const std::set<std::string>& projects, const std::set<std::string>& files) {
    const Settings& s = settings;
    std::set<std::tuple<std::string, std::string, std::string, std::string>> projectLabels;
    std::set<std::string> gone;  // items deleted since, relative to VSSPROJ
    const std::string path = platform.JoinPath(scratch, "ProjHist.txt");
    for (const std::string& project : projects) {
      std::string report;
      if (!SourceSafeReport(tessark::Command{s.ssExe, "HISTORY", AsNeeded(project), "-I-",
                                             tessark::ReportSwitch(path), s.vssLogin}
                                .Text(),
                            project, path, false, &report)) {
        unreadable = true;
        continue;
      }
      // Oldest first: a recover takes a delete back.
      const std::string below = project + "/" == s.vssProject || project == s.vssProject
                                    ? std::string()
                                    : tessark::RelativePath(project, s.vssProject) + "/";
      for (const tessark::ProjectEvent& e :
           tessark::ParseProjectHistory(report, platform.LeadByte()).events) {
        if (e.action == tessark::ProjectAction::kLabeled) {
          labels.insert(e.labelName);
          projectLabels.insert({Folded(project), Folded(e.labelName), e.date, e.time});
        }
        std::string name = below + e.name;
        if (!platform.ToUtf8(below + e.name, &name)) continue;
        if (e.action == tessark::ProjectAction::kDeleted ||
            e.action == tessark::ProjectAction::kDestroyed ||
            e.action == tessark::ProjectAction::kMovedTo) {
          gone.insert(name);
        } else if (e.action == tessark::ProjectAction::kRecovered) {
          gone.erase(name);
        }
      }
    }
    for (const Block& block : fileBlocks) {
      bool above = false;
      for (std::string at = Folded(block.file); !above && at.size() > 2;) {
        const size_t slash = at.rfind('/');
        if (slash == std::string::npos) break;
        at.resize(slash == 1 ? 2 : slash);
        above = projectLabels.count({at, Folded(block.name), block.date, block.time}) != 0;
        if (at.size() <= Folded(s.vssProject).size()) break;
      }
      if (above) continue;
      labels.insert(block.name);
      const auto landed = blockLanding.find({Folded(block.name), block.file});
      if (landed != blockLanding.end()) labelLanding.insert(*landed);
    }
    std::string tagsUrl = s.svnUrl + "/" + UrlPathPart(s.tags.substr(2));
    for (char& c : tagsUrl) c = c == '\\' ? '/' : c;
    int code = 0;
    std::set<std::string> listed;
    std::map<std::string, std::set<std::string>> byTag;
    if (Run(SvnCommand("ls", PegSafe(tagsUrl)), &code) && code == 0) {
      // svn writes names in the locale's character set; the log's are UTF-8.
      for (const std::string& tag : ListedTags(Read(outPath))) {
        std::string utf8;
        listed.insert(platform.ToUtf8(tag, &utf8) ? utf8 : tag);
      }
      std::string relative;
      if (Run(SvnCommand("info --show-item relative-url", PegSafe(tagsUrl)), &code) && code == 0) {
        relative = Read(outPath);
        relative.erase(relative.find_last_not_of("\r\n") + 1);
      }
      if (!Run(SvnCommand("log -v --xml", PegSafe(tagsUrl)), &code) || code != 0 ||
          relative.empty()) {
        TagProblem("the log of " + tagsUrl + " cannot be read");
        return;
      }
      const std::string logXml = Read(outPath);
      // The log's paths are unescaped.
      byTag = TagsOfLabels(logXml,
                           tessark::DecodeUrlEscapes(relative.substr(relative[0] == '^' ? 1 : 0)));
      for (LogEntry& entry : LogEntries(logXml)) seen.emplace(entry.revision, std::move(entry));
    }
    // The tags' messages name the labels in UTF-8, as Tessark converts them.
    auto utf8Of = [&](const std::string& label) {
      std::string utf8;
      return platform.ToUtf8(label, &utf8) ? utf8 : label;
    };
    std::set<std::string> utf8Labels;
    for (const std::string& label : labels) utf8Labels.insert(utf8Of(label));
    std::map<std::string, std::string> tagOfLabel;
    for (const std::string& line : MatchTags(utf8Labels, byTag, listed, &tagOfLabel)) {
      TagProblem(line);
      ++tagsDiffer;
    }
    std::set<std::string> done;
    for (const std::string& label : labels) {
      std::string folded = utf8Of(label);
      for (char& c : folded) c = tessark::LowerAscii(c);
      if (!done.insert(folded).second) continue;
      ++tagsChecked;
      const int problemsBefore = tagProblems;
      CheckTag(label, folded, files, tagOfLabel, tagsUrl, gone);
      if (tagProblems > problemsBefore) ++tagsDiffer;
    }
  }

  // One label against its tag.
  void CheckTag(const std::string& label, const std::string& folded,
                const std::set<std::string>& files,
                const std::map<std::string, std::string>& tagOfLabel, const std::string& tagsUrl,
                const std::set<std::string>& gone) {
    auto tag = tagOfLabel.find(folded);
    TagTree tagged;
    if (tag != tagOfLabel.end() && !Tagged(tagsUrl + "/" + Utf8UrlPart(tag->second), &tagged)) {
      TagProblem("tag \"" + tag->second + "\" cannot be read from " + tagsUrl);
      return;
    }
    TagTree expected = Labelled(label, files);
    if (tree) AtLandings(Folded(label), tagged, &expected);
    // EXCLUDE: the client rebuilds what the migration leaves out.
    const std::string below =
        settings.vssProject.back() == '/' ? settings.vssProject : settings.vssProject + "/";
    auto left = [&](const std::string& relative) {
      return tessark::IsExcluded(settings.exclude, below + relative, platform.LeadByte());
    };
    for (auto it = expected.files.begin(); it != expected.files.end();) {
      it = left(it->first) ? expected.files.erase(it) : std::next(it);
    }
    for (auto it = expected.folders.begin(); it != expected.folders.end();) {
      it = left(*it) ? expected.folders.erase(it) : std::next(it);
    }
    if (tag == tagOfLabel.end()) {
      if (!expected.files.empty() || (tree && !expected.folders.empty())) {
        TagProblem("label \"" + label + "\": no tag in " + tagsUrl);
      }
      return;
    }
    for (const std::string& line : CompareTag(tag->second, label, expected, tagged, !!tree, gone)) {
      TagProblem(line);
    }
  }

  int Verify() {
    const Settings& s = settings;
    platform.PutEnvironment("SSDIR=" + s.ssDir);
    tessark::PutLoginEnvironment(platform, s);
    scratch = platform.JoinPath(s.workDir, "_verify");
    platform.RemoveTree(scratch);
    platform.MakeDirectory(scratch);
    platform.MakeDirectory(scratch + tessark::kPathSeparator + "get");
    outPath = scratch + tessark::kPathSeparator + "out.txt";
    errPath = scratch + tessark::kPathSeparator + "err.txt";

    std::string listing;
    const std::string listPath = scratch + tessark::kFileListName;
    if (!SourceSafeReport(tessark::Command{s.ssExe, "DIR", AsNeeded(s.vssProject), "-I-", "-R",
                                           tessark::ReportSwitch(listPath), s.vssLogin}
                              .Text(),
                          s.vssProject, listPath, true, &listing)) {
      platform.RemoveTree(scratch);
      return kExitDiffers;
    }
    if (!ListingIsWhole(listing)) {
      std::printf(
          "the SourceSafe listing of %s was cut short (it does not end in its item(s) "
          "line)\n",
          s.vssProject.c_str());
      platform.RemoveTree(scratch);
      return kExitDiffers;
    }
    // The migration's folders and paths follow the listing's spelling.
    settings.vssProject = ListedProject(listing, s.vssProject);
    listedPins = ListedPins(listing);
    // Below VSSPROJ the tree stands at SVNURL/SVNPROJ, as the migration put it.
    std::string projectUrl = s.svnUrl + "/" + UrlPathPart(s.svnProject.substr(2));
    for (char& c : projectUrl) c = c == '\\' ? '/' : c;
    std::string project = s.vssProject;
    if (project.back() != '/') project += '/';
    if (s.tree == tessark::TreeShape::kHistory) {
      std::vector<std::string> dirs, listed;
      const std::string stem = project.substr(0, project.size() - 1);
      for (const std::string& dir : Kept(ListedProjects(listing))) {
        if (dir == stem || dir.compare(0, project.size(), project) == 0) dirs.push_back(dir);
      }
      for (const std::string& file : Kept(ListedFiles(listing))) {
        if (file.compare(0, project.size(), project) == 0) listed.push_back(file);
      }
      this->projectUrl = projectUrl;
      tree = MakeTreeChecks(projectUrl);
      if (!tree->Begin(dirs, listed)) {
        platform.RemoveTree(scratch);
        return kExitDiffers;
      }
    }
    int files = 0;
    for (const std::string& file : Kept(ListedFiles(listing))) {
      if (file.compare(0, project.size(), project) != 0) continue;
      ++files;
      CheckFile(file, projectUrl + "/" + UrlPathPart(file.substr(project.size())));
    }
    if (files == 0) {
      std::printf("Nothing to check: SourceSafe lists no file below %s\n", s.vssProject.c_str());
      platform.RemoveTree(scratch);
      return kExitDiffers;
    }
    if (!s.tags.empty()) {
      std::set<std::string> projects, files;
      for (const std::string& dir : Kept(ListedProjects(listing))) {
        if (dir + "/" == project || dir.compare(0, project.size(), project) == 0) {
          projects.insert(dir);
        }
      }
      for (const std::string& file : Kept(ListedFiles(listing))) {
        if (file.compare(0, project.size(), project) == 0) files.insert(file);
      }
      CheckTags(projects, files);
    }
    if (TimeOrder() && !timeFiles.empty()) CheckTimes();
    if (tree) tree->Finish();

    std::printf("%d versions checked, %d differ, %d missing", checked, differ, missing);
    if (unchanged > 0) std::printf(", %d unchanged", unchanged);
    if (outside > 0) std::printf(", %d checked in outside the project", outside);
    if (tree) std::printf(", %d differences in the tree", tree->problems());
    if (!s.tags.empty()) std::printf(", %d tags checked, %d differ", tagsChecked, tagsDiffer);
    std::printf("\n");
    platform.RemoveTree(scratch);
    const bool treeDiffers = tree && (tree->problems() > 0 || tree->unreadable());
    return differ == 0 && missing == 0 && !unreadable && !revisionsDiffer && !treeDiffers &&
                   tagProblems == 0
               ? kExitSame
               : kExitDiffers;
  }
};

}  // namespace

}  // namespace verify

int main(int argc, char** argv) {
  tessark::Platform& platform = tessark::SystemPlatform();
  if (argc != 2) {
    std::printf("Usage: tessark-verify <full path to config.ini>\n");
    return verify::kExitUsage;
  }
  verify::Verifier verifier(platform);
  if (!tessark::LoadSettings(platform, argv[1], &verifier.settings)) return verify::kExitUsage;
  int status = verifier.Verify();
  // The loader creates the mirror root; it goes again unless a run left something in it.
  std::error_code ignored;
  std::filesystem::remove(verifier.settings.migrateDir, ignored);
  return status;
}
