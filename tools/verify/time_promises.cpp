/*
 * Turns the findings into the input of CheckTimeOrder and prints what it finds. The date order and
 * SVNUSER come first, because check-in times and expected authors depend on them; if either cannot
 * be settled, the findings are marked unreadable and nothing is checked. The time files then
 * become promised files in the same order, so that an index into one list fits the other, and the
 * revisions refer to their versions by those indices.
 */
#include "time_promises.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/authors.h"
#include "sourcesafe/checkin_times.h"
#include "time_checks.h"

namespace verify {

void CheckTimes(Clients& clients, Findings* findings) {
  const tessark::Settings& s = clients.settings;
  tessark::Platform& platform = clients.platform;
  Findings& f = *findings;
  std::vector<const tessark::FileHistory*> histories;
  for (const TimeFile& file : f.timeFiles) histories.push_back(&file.history);
  // A date such as 05/06/04 fits more than one order, so the histories are judged together and one
  // order then serves every file.
  const tessark::DateOrderGuess guess =
      tessark::HistoriesDateOrder(histories, s, platform.CurrentTime());
  if (!guess.fits) {
    std::printf(
        "No order of month, day and year fits every date (the first that does not fit: %s); "
        "set DATEFORMAT to mdy, dmy or ymd\n",
        guess.unfit.c_str());
    f.unreadable = true;
    return;
  }

  // svn log --xml gives authors in UTF-8; Tessark maps and converts the
  // reports' names (and SVNUSER) to UTF-8 the same way.
  std::string svnUser;
  if (!platform.ToUtf8(s.svnUser, &svnUser)) {
    std::printf("SVNUSER %s cannot be converted to UTF-8\n", s.svnUser.c_str());
    f.unreadable = true;
    return;
  }
  std::vector<PromisedFile> files;
  std::map<std::string, size_t> byPath;  // relative path to its index
  for (const TimeFile& file : f.timeFiles) {
    // The index is taken before the file is appended at the end of the loop, so nothing may leave
    // the loop body in between. If two files gave the same path, the first would keep it.
    byPath.emplace(clients.RelativeUtf8(file.path), files.size());
    // Entry i belongs to version i of the history; the loop below relies on the two running in
    // step.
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
      // The author starts as SVNUSER and is replaced only for a readable user line. When the
      // conversion fails it is cleared, and CheckTimeOrder takes an empty author as one it need
      // not compare.
      if (times[i].readable &&
          !tessark::MapAuthor(platform, s.authors, v.user, &version.author, &mapped)) {
        std::printf("%s version %d: its user %s cannot be converted to UTF-8\n", file.path.c_str(),
                    v.number, v.user.c_str());
        f.unreadable = true;
        version.author.clear();
      }
      version.authorAnyCase = times[i].readable && !mapped;
      auto carried = file.carried.find(v.number);
      // A version that no revision carries keeps revision 0: it gets no line of its own, but its
      // check-in still counts for the dates.
      if (carried != file.carried.end()) version.revision = carried->second;
      version.bytesDiffer = file.bytesDiffer.count(v.number) != 0;
      promised.versions.push_back(std::move(version));
    }
    files.push_back(std::move(promised));
  }
  // The index of version `number` of file `at`; false when it has none.
  auto versionIndex = [&](size_t at, int number, size_t* index) {
    // The binary search needs versions ascending by number. With versions 1, 2 and 4, a search for
    // 3 stops at 4 and returns false; the index is written only on success.
    const std::vector<PromisedVersion>& versions = files[at].versions;
    auto it = std::lower_bound(versions.begin(), versions.end(), number,
                               [](const PromisedVersion& v, int n) { return v.number < n; });
    if (it == versions.end() || it->number != number) return false;
    *index = static_cast<size_t>(it - versions.begin());
    return true;
  };

  std::map<long, SeenRevision> revisions;
  for (const auto& [number, entry] : f.seen) {
    SeenRevision& revision = revisions[number];
    revision.author = entry.author;
    revision.date = entry.date;
    revision.events = entry.message.find("$/") != std::string::npos;
    for (const NamedVersion& named : ChangesetLines(entry.message)) {
      auto file = byPath.find(named.path);
      size_t index;
      // Paths and versions that the time files do not hold are passed over, as the message may
      // name something outside them.
      if (file != byPath.end() && versionIndex(file->second, named.number, &index)) {
        revision.versions.emplace_back(file->second, index);
      }
    }
  }
  for (const auto& [number, file, version] : f.namings) {
    size_t index;
    // Here the file is already an index. A version that the message also names may be listed
    // twice, which changes nothing: CheckTimeOrder takes only the latest check-in of the list.
    if (versionIndex(file, version, &index)) revisions[number].versions.emplace_back(file, index);
  }

  const TimeFindings found = CheckTimeOrder(files, revisions);
  for (const std::string& line : found.lines) std::printf("%s\n", line.c_str());
  // Added to the count so far, which CheckTimeOrder does not repeat: versions marked as differing
  // in bytes are left out of its own count.
  f.differ += found.differ;
  f.revisionsDiffer = found.revisionsDiffer;
}

}  // namespace verify
