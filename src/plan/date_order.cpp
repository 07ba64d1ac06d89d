/*
 * Settles in which order the reports' dates give day, month and year, then turns each version's
 * date and time into a check-in time under that order. A configured order is first checked against
 * the histories, and a mismatch ends the choice; in either case the order handed out is the one
 * HistoriesDateOrder returns. ChooseDateOrder has to succeed before DateVersions can be given an
 * order. ProjectDateOrder asks the same question of the files alone, for a caller that wants the
 * answer without messages.
 */
#include "plan/date_order.h"

#include <string>

namespace tessark {

namespace {

// DATEFORMAT that does not fit the reports would date the revisions wrong
// without a word (day and month swapped where both read), or leave them
// to their neighbours' times and SVNUSER: false after one line naming the
// order that fits, when one does.
bool DateFormatFits(Run& run, const std::vector<const FileHistory*>& histories) {
  const Settings& s = run.settings;
  const DateOrderFit fit =
      HistoriesFitDateOrder(histories, s.dateOrder, run.platform.CurrentTime());
  if (fit.fits) return true;
  const char* name = DateOrderName(s.dateOrder);
  if (fit.fitting.empty()) {
    Print(run.platform,
          "DATEFORMAT=%s does not fit %d of the reports' dates (the first: %s); nothing was "
          "written\n",
          name, fit.unreadable, fit.unfit.c_str());
    return false;
  }
  std::string fitting;
  for (DateOrder other : fit.fitting) {
    fitting += (fitting.empty() ? "" : " or ") + std::string(DateOrderName(other));
  }
  Print(run.platform,
        "DATEFORMAT=%s does not fit the reports' dates (the first that does not fit: %s); they "
        "fit %s; nothing was written\n",
        name, fit.unfit.c_str(), fitting.c_str());
  return false;
}

}  // namespace

// `*order` is written only on the way to true, so after false it still holds what the caller put
// there. The histories are gathered as pointers into `files` and `projects`, not copied.
bool ChooseDateOrder(Run& run, const std::vector<ListedHistory>& files, DateOrder* order,
                     const std::vector<FileHistory>& projects) {
  std::vector<const FileHistory*> histories;
  for (const ListedHistory& file : files) histories.push_back(&file.history);
  for (const FileHistory& project : projects) histories.push_back(&project);
  if (run.settings.hasDateOrder && !DateFormatFits(run, histories)) return false;
  const DateOrderGuess guess =
      HistoriesDateOrder(histories, run.settings, run.platform.CurrentTime());
  if (!guess.fits) {
    Print(run.platform,
          "No order of month, day and year fits every date (the first that does not fit: %s); "
          "set DATEFORMAT to mdy, dmy or ymd (nothing was written)\n",
          guess.unfit.c_str());
    return false;
  }
  // Dates of a shape no order reads (four-digit years, another locale's
  // words) would date every revision 1970: the guess has nothing to go on.
  if (guess.sample.empty()) {
    // One version with a user line and a date is enough to show that dates exist and were not
    // understood. When there is none, as with no histories at all, nothing can be misread: the
    // loops fall through and the guess's order is used with an empty sample.
    for (const FileHistory* history : histories) {
      for (const HistoryVersion& v : history->versions) {
        if (!v.hasUserLine || v.date.empty()) continue;
        Print(run.platform,
              "No date of the reports can be read in any order of month, day and year (the "
              "first: %s); nothing was written\n",
              v.date.c_str());
        return false;
      }
    }
  }
  *order = guess.order;
  Print(run.platform, "%s\n", DateOrderLine(*order, guess.sample, guess.ambiguous).c_str());
  return true;
}

void DateVersions(Run& run, const ListedHistory& file, DateOrder order,
                  std::vector<DatedVersion>* dated) {
  const std::vector<HistoryVersion>& versions = file.history.versions;
  // `times` runs parallel to `versions`: entry i belongs to version i, and the loop below indexes
  // both with the same i.
  const std::vector<CheckIn> times = CheckInTimes(file.history, order, run.platform);
  for (size_t i = 0; i < versions.size(); ++i) {
    const HistoryVersion& v = versions[i];
    if (!times[i].readable) {
      Print(run.platform,
            "Version %d of %s has no readable user, date and time; it takes the time of the "
            "version %s it and the author SVNUSER\n",
            v.number, file.projectPath->c_str(), i == 0 ? "after" : "before");
    }
    // An unreadable version loses its user even when the report names one, which matches the
    // author announced in the message above. Its time still comes from `times`, so each version
    // yields one entry.
    dated->push_back({*file.projectPath, v.number, times[i].readable ? v.user : std::string(),
                      v.comment, times[i].time});
  }
}

// Looks at the files' histories only, so its guess can differ from ChooseDateOrder's when that is
// also given project histories.
DateOrderGuess ProjectDateOrder(Run& run, const std::vector<ListedHistory>& files) {
  std::vector<const FileHistory*> histories;
  histories.reserve(files.size());
  for (const ListedHistory& file : files) histories.push_back(&file.history);
  return HistoriesDateOrder(histories, run.settings, run.platform.CurrentTime());
}

}  // namespace tessark
