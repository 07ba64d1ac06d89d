/*
 * Turns the local dates and times of history reports into UTC check-in times that never run
 * backwards within a file, and settles the order in which date fields are read. HistoriesDateOrder
 * and HistoriesFitDateOrder judge the same dates against the same latest day; the order chosen is
 * then what CheckInTimes needs.
 */
#include "sourcesafe/checkin_times.h"

#include <string_view>

namespace tessark {

// Stops at the first part that fails, so `time` may be partly filled when the result is false.
bool ReadCheckIn(const HistoryVersion& version, DateOrder order, CivilTime* time) {
  return version.hasUserLine && ReadDate(version.date, order, time) && ReadTime(version.time, time);
}

std::vector<CheckIn> CheckInTimes(const FileHistory& history, DateOrder order, Platform& platform) {
  const std::vector<HistoryVersion>& versions = history.versions;
  std::vector<CheckIn> times(versions.size());
  for (size_t i = 0; i < versions.size(); ++i) {
    CivilTime t;
    // A time that the platform cannot convert counts as unreadable too.
    times[i].readable =
        ReadCheckIn(versions[i], order, &t) &&
        platform.LocalTimeToUtc(t.year, t.month, t.day, t.hour, t.minute, &times[i].time);
  }
  size_t firstReadable = 0;
  while (firstReadable < times.size() && !times[firstReadable].readable) ++firstReadable;
  // Each entry is compared with its already corrected neighbour: unreadable, 100, 90, 95 becomes
  // 100, 100, 100, 100. With no readable version at all, every time is 0.
  for (size_t i = 0; i < times.size(); ++i) {
    if (!times[i].readable) {
      times[i].time = i > 0                          ? times[i - 1].time
                      : firstReadable < times.size() ? times[firstReadable].time
                                                     : 0;
    }
    if (i > 0 && times[i].time < times[i - 1].time) times[i].time = times[i - 1].time;
  }
  return times;
}

namespace {

// The date fields that take part in the choice of the order: those of
// every user line.
std::vector<std::string_view> UserLineDates(const std::vector<const FileHistory*>& histories) {
  std::vector<std::string_view> dates;
  for (const FileHistory* history : histories) {
    for (const HistoryVersion& version : history->versions) {
      if (version.hasUserLine) dates.push_back(version.date);
    }
  }
  return dates;
}

// The day of a run is known in UTC only: the day after it still fits.
CivilTime LatestDay(int64_t now) {
  CivilTime today;
  CivilFromSeconds(now + 86400, &today);
  return today;
}

}  // namespace

DateOrderGuess HistoriesDateOrder(const std::vector<const FileHistory*>& histories,
                                  const Settings& settings, int64_t now) {
  DateOrderGuess guess = GuessDateOrder(UserLineDates(histories), LatestDay(now));
  // DATEFORMAT overrules the guess, even one that found no fitting order.
  if (settings.hasDateOrder) {
    guess.fits = true;
    guess.order = settings.dateOrder;
    guess.ambiguous = false;
  }
  return guess;
}

DateOrderFit HistoriesFitDateOrder(const std::vector<const FileHistory*>& histories,
                                   DateOrder order, int64_t now) {
  return FitDateOrder(UserLineDates(histories), order, LatestDay(now));
}

}  // namespace tessark
