/*
 * Holds what each version promises against the revisions that were seen, in two passes that append
 * to one list of lines. The first goes through the files and checks author, earliest date and
 * ascending revisions; the second goes through the revisions in ascending number and checks that
 * dates increase and stay under a limit carried from one revision to the next. The number of lines
 * at the end of the first pass separates the two kinds. The index pairs in a SeenRevision must
 * refer to the same vector of files that is passed in.
 */
#include "time_checks.h"

#include <algorithm>
#include <cstdio>

#include "base/dates.h"
#include "base/report_text.h"
#include "reports.h"

namespace verify {

namespace {

// Microseconds in a second: ReadSvnDate gives microseconds, check-ins are in seconds.
constexpr int64_t kMicro = 1000000;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (tessark::LowerAscii(a[i]) != tessark::LowerAscii(b[i])) return false;
  }
  return true;
}

// The first call measures and the second writes. The extra byte is room for the terminating NUL,
// which is then dropped from the string. Strings must be passed as C strings, as the arguments go
// straight to snprintf.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(&text[0], text.size(), format, args...);
  text.pop_back();
  return text;
}

}  // namespace

TimeFindings CheckTimeOrder(const std::vector<PromisedFile>& files,
                            const std::map<long, SeenRevision>& revisions) {
  TimeFindings found;
  for (const PromisedFile& file : files) {
    const char* path = file.path.c_str();
    // It moves on only when the order holds. With versions 1, 2, 3 in revisions 3, 2, 4, version 2
    // is reported against version 1, which stays the mark, and version 3 passes because 4 is after
    // 3.
    const PromisedVersion* latest = nullptr;  // the earlier version in the newest revision
    for (const PromisedVersion& v : file.versions) {
      if (v.revision == 0) continue;
      // One version can give up to three lines but is counted once, so the count depends on
      // whether the list grew.
      const size_t before = found.lines.size();
      auto seen = revisions.find(v.revision);
      if (seen != revisions.end()) {
        const SeenRevision& r = seen->second;
        if (!v.author.empty() && r.author != v.author &&
            !(v.authorAnyCase && SameIgnoringCase(r.author, v.author))) {
          found.lines.push_back(
              r.author.empty()
                  ? Format("%s version %d: revision %ld has no author, not \"%s\"", path, v.number,
                           v.revision, v.author.c_str())
                  : Format("%s version %d: revision %ld is by \"%s\", not \"%s\"", path, v.number,
                           v.revision, r.author.c_str(), v.author.c_str()));
        }
        int64_t date = 0;
        // A date that cannot be read gives no line here, since the second pass reports it once for
        // the revision and not once per version.
        if (ReadSvnDate(r.date, &date) && date < v.checkIn * kMicro) {
          found.lines.push_back(Format(
              "%s version %d: revision %ld is dated %s, before its "
              "check-in at %s",
              path, v.number, v.revision, r.date.c_str(), tessark::SvnDate(v.checkIn).c_str()));
        }
      }
      if (latest != nullptr && v.revision <= latest->revision) {
        found.lines.push_back(
            Format("%s version %d: revision %ld is not after revision %ld of "
                   "version %d",
                   path, v.number, v.revision, latest->revision, latest->number));
      } else {
        latest = &v;
      }
      if (found.lines.size() > before && !v.bytesDiffer) ++found.differ;
    }
  }

  // The import is dated with the earliest check-in; every revision after it
  // with its last check-in, or a second after the date before it.
  int64_t allowed = 0;
  bool any = false;
  for (const PromisedFile& file : files) {
    for (const PromisedVersion& v : file.versions) {
      // The flag marks the first version, so that no check-in time has to serve as a special
      // value. Versions without a revision count here too.
      if (!any || v.checkIn < allowed) allowed = v.checkIn;
      any = true;
    }
  }
  const size_t versionLines = found.lines.size();
  long previous = 0;
  int64_t previousDate = 0;
  std::string previousText;
  for (const auto& [revision, r] : revisions) {
    // Dates strictly increase: each revision since the one before that was
    // checked (a tag's or an event's too) may push this one a second on.
    int64_t last = allowed + (previous == 0 ? 1 : std::max<int64_t>(1, revision - previous));
    // A limit of 60 at revision 2 gives 63 at revision 5; a named version checked in at 180 raises
    // it to 180.
    for (const auto& [f, v] : r.versions) last = std::max(last, files[f].versions[v].checkIn);
    allowed = last;
    int64_t date = 0;
    if (!ReadSvnDate(r.date, &date)) {
      found.lines.push_back(
          Format("revision %ld: no date in Subversion's form (\"%s\")", revision, r.date.c_str()));
      // The previous revision stays the last one with a readable date, so the next is compared
      // with a real date.
      continue;
    }
    if (previous != 0 && date <= previousDate) {
      found.lines.push_back(Format("revision %ld: dated %s, not after revision %ld (%s)", revision,
                                   r.date.c_str(), previous, previousText.c_str()));
    }
    // A revision of the tree's events or of a tag is dated by its own
    // moment: the check-ins after it follow that date.
    if (r.versions.empty() || r.events) allowed = std::max(allowed, date / kMicro);
    if (!r.versions.empty() && date > allowed * kMicro) {
      found.lines.push_back(Format("revision %ld: dated %s, later than its changeset allows (%s)",
                                   revision, r.date.c_str(), tessark::SvnDate(allowed).c_str()));
    }
    previous = revision;
    previousDate = date;
    previousText = r.date;
  }
  found.revisionsDiffer = found.lines.size() > versionLines;
  return found;
}

}  // namespace verify
