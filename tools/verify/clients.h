// The verifier's questions to the two clients: each command run with its
// output in the scratch folder, SourceSafe's reports and versions, svn's
// commands. Every check asks through here, so all of them see the same
// switches and the same reading of a failure.
#pragma once

#include <optional>
#include <string>

#include "base/command_line.h"
#include "platform/platform.h"
#include "services/settings.h"

namespace verify {

struct Clients {
  Clients(tessark::Platform& p, tessark::Settings& s) : platform(p), settings(s) {}

  tessark::Platform& platform;
  /// The run's settings; VSSPROJ takes the listing's spelling once it is read.
  tessark::Settings& settings;
  std::string scratch;  ///< the folder for reports and fetched versions
  std::string outPath, errPath;

  /// Makes the scratch folder afresh and the clients' environment.
  void Begin();

  // Runs a command; its standard output is then in `outPath`. On a failure
  // to start, says why.
  bool Run(const std::string& commandLine, int* exitCode,
           const std::optional<std::string>& input = std::nullopt);

  // An svn command, with the password it may take on its standard input.
  bool Run(const tessark::Command& command, int* exitCode);

  std::string Read(const std::string& path);

  // The first line the failed command wrote, for the diagnostic.
  std::string FirstErrorLine();

  // A SourceSafe command about `item` that writes its report into
  // `reportPath`, which is deleted first since the client appends.
  bool SourceSafeReport(const std::string& commandLine, const std::string& item,
                        const std::string& reportPath, bool nothingFoundIsEmpty,
                        std::string* report);

  /// The report of `ss HISTORY "<project>"` (without -R), into ProjHist.txt.
  bool ProjectReport(const std::string& project, std::string* report);

  // `target` is a URL made PegSafe, or one at a peg revision.
  tessark::Command SvnCommand(const std::string& subcommand, const std::string& target) const;

  // Version `version` of `file` from SourceSafe into `source`; false when
  // the client cannot give it.
  bool Get(const std::string& file, int version, const std::string& getDir,
           const std::string& fetched, std::string* source);

  // GET -VL of the label into `folder` (made afresh) with `item`'s rebuild;
  // false when the client gives nothing for it.
  bool GetLabelled(const std::string& label, const std::string& item, bool recursive,
                   const std::string& folder);

  // The path of `file` relative to VSSPROJ as a message in svn log --xml
  // names it: in UTF-8, as Tessark writes every message. A path with no
  // UTF-8 form stays as it is and matches no line.
  std::string RelativeUtf8(const std::string& file);
};

}  // namespace verify
