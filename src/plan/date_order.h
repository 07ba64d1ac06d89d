// The order of the date fields the plan reads the reports' dates in, and
// the check-in times in UTC that it gives.
#pragma once

#include <cstdint>
#include <vector>

#include "base/dates.h"
#include "plan/plan.h"
#include "services/run.h"
#include "sourcesafe/checkin_times.h"
#include "sourcesafe/history.h"
#include "sourcesafe/history_reports.h"

namespace tessark {

/// The order of the date fields: DATEFORMAT, or the one every readable date
/// of the project (the histories of `files`, and `projects`) fits. Prints
/// the line that says which; false (after a line naming the date) when none
/// fits, or DATEFORMAT does not.
bool ChooseDateOrder(Run& run, const std::vector<ListedHistory>& files, DateOrder* order,
                     const std::vector<FileHistory>& projects = {});

/// Each version of one file with its check-in time in UTC, appended to
/// `dated`; one line for each version that takes a neighbour's time and
/// the author SVNUSER.
void DateVersions(Run& run, const ListedHistory& file, DateOrder order,
                  std::vector<DatedVersion>* dated);

/// HistoriesDateOrder of the histories of `files`, today being the day of
/// the run. Prints nothing.
DateOrderGuess ProjectDateOrder(Run& run, const std::vector<ListedHistory>& files);

/// A report's entries (its own or its files') as a history whose dates the
/// clock rule keeps in order.
template <typename Entry>
FileHistory AsHistory(const std::vector<Entry>& entries) {
  FileHistory history;
  for (const Entry& e : entries) {
    HistoryVersion& v = history.versions.emplace_back();
    v.hasUserLine = e.hasUserLine;
    v.user = e.user;
    v.date = e.date;
    v.time = e.time;
  }
  return history;
}

/// The check-in times of a report's entries in UTC, under `order`.
template <typename Entry>
std::vector<int64_t> EntryTimes(Run& run, const std::vector<Entry>& entries, DateOrder order) {
  std::vector<int64_t> times;
  for (const CheckIn& c : CheckInTimes(AsHistory(entries), order, run.platform)) {
    times.push_back(c.time);
  }
  return times;
}

}  // namespace tessark
