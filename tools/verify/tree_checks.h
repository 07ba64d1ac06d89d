// The checks of a migration whose tree follows the projects' histories
// (TREE=history): where each version landed, the newest revision against
// today's listing, and the projects' events as Subversion shows them
// (deletes, and renames, moves, shares and recovers as copies with
// history, pinned paths at their versions). Everything is read from the
// two clients, so the checks hold against a real database too.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "reports.h"
#include "sourcesafe/project_history.h"
#include "tree_log.h"

namespace verify {

/// What the checks ask the clients.
struct TreeClients {
  /// `svn SUBCOMMAND --non-interactive TARGET`, TARGET a URL made PegSafe or
  /// one at a peg revision: false when it fails.
  std::function<bool(const std::string& subcommand, const std::string& target, std::string* out)>
      svn;
  /// The report of `ss HISTORY "<project>"` (without -R); false, having
  /// said why, when the client cannot give it.
  std::function<bool(const std::string& project, std::string* report)> projectReport;
  /// Version `version` of `file` from SourceSafe; false when it cannot be read.
  std::function<bool(const std::string& file, int version, std::string* bytes)> get;
  /// Writes one line of the verifier's report.
  std::function<void(const std::string& line)> print;
  tessark::Platform* platform = nullptr;
};

/// A version and where it landed.
struct Carried {
  long revision = 0;
  std::string url;  ///< the file's URL in that revision
};

class TreeChecks {
 public:
  TreeChecks(TreeClients clients, std::string projectUrl, std::string vssProject)
      : clients_(std::move(clients)),
        projectUrl_(std::move(projectUrl)),
        vssProject_(std::move(vssProject)) {}

  /// Reads every listed project's report and where the project stands in
  /// the repository. False, having said why, when nothing can be checked.
  bool Begin(const std::vector<std::string>& dirs, const std::vector<std::string>& files);

  /// The version a listed file's path is pinned to today; 0 when it is not.
  /// Versions after it never land there.
  int PinnedToday(const std::string& file) const;

  /// From the file's `svn log -v --xml`, each version it names for the
  /// file (the newest revision, when several do) with where it landed;
  /// every entry of the log into `entries`; the URL of every path the file
  /// had into `paths`, when given.
  std::map<int, Carried> ListedHistory(const std::string& file, const std::string& logXml,
                                       std::vector<LogEntry>* entries,
                                       std::vector<std::string>* paths = nullptr);

  /// The newest revision against today's listing, then the projects'
  /// events; one line printed per problem.
  void Finish();

  int problems() const { return problems_; }
  bool unreadable() const { return unreadable_; }

 private:
  struct Project {
    std::string path;  ///< today's, as listed
    tessark::ProjectHistory history;
    std::vector<TracedEntry> log;
  };

  void Problem(const std::string& line);
  std::string Utf8(const std::string& text) const;
  std::string RelativeUtf8(const std::string& projectPath) const;
  std::string UrlOf(const std::string& fromRoot) const;
  std::string RelativeOf(const std::string& fromRoot) const;
  /// A name or path in the clients' code page with its single-byte letters lowered.
  std::string Native(const std::string& text) const;
  bool IsVssProject(const std::string& dir) const;
  bool ListedNow(const std::string& projectPath) const;
  void CheckNewest();
  void CheckEvents(const Project& project);
  /// The reading of `first`'s line that the revision `carrying` carries
  /// out (names may hold the report's words); `first` where none or one is.
  const tessark::ProjectEvent& CarriedReading(const tessark::ProjectEvent& first,
                                              const TracedEntry& carrying,
                                              const std::string& base) const;
  void CheckPin(const Project& project, size_t event, const TracedEntry& carrying,
                const std::string& fromRoot, const std::string& line);

  TreeClients clients_;
  std::string projectUrl_, vssProject_;
  std::string stem_;  ///< VSSPROJ without a "/" at its end ("$" for the root)
  std::string root_;  ///< the project's path from the repository's root
  std::vector<std::string> dirs_, files_;
  std::set<std::string> listedFolded_;
  std::vector<Project> projects_;
  std::map<std::string, int> pinnedToday_;
  int problems_ = 0;
  bool unreadable_ = false;
};

}  // namespace verify
