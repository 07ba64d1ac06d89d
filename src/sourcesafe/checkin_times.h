// The check-in times of the history reports in UTC: each version's local
// date and time read under the project's order of date fields and converted
// by the platform's time-zone rules, after the clock rule that keeps a
// file's versions in order. The migration and the verifier read them alike.
#pragma once

#include <cstdint>
#include <vector>

#include "base/dates.h"
#include "platform/platform.h"
#include "services/settings.h"
#include "sourcesafe/history.h"

namespace tessark {

/// When one version was checked in.
struct CheckIn {
  int64_t time = 0;       ///< seconds since 1970 (UTC)
  bool readable = false;  ///< its own user line, date and time were read
};

/// The local check-in date and time of `version` under `order`; false when
/// its user line is missing or its date or time cannot be read.
bool ReadCheckIn(const HistoryVersion& version, DateOrder order, CivilTime* time);

/// One entry per version of `history`, in its order (ascending). A version
/// whose user line, date or time cannot be read takes the time of the
/// version before it (the first version: of the first readable one after
/// it), and a version dated before the one before it takes that one's time:
/// a file's versions never go back.
std::vector<CheckIn> CheckInTimes(const FileHistory& history, DateOrder order, Platform& platform);

/// The order in which the dates of `histories` are read: DATEFORMAT of
/// `settings`, or the first under which every readable date of their user
/// lines is a real date not later than the day after `now` (seconds since
/// 1970): the day of a run is known in UTC only.
DateOrderGuess HistoriesDateOrder(const std::vector<const FileHistory*>& histories,
                                  const Settings& settings, int64_t now);

/// FitDateOrder of the dates of the same user lines under `order`, today
/// being the same day after `now`.
DateOrderFit HistoriesFitDateOrder(const std::vector<const FileHistory*>& histories,
                                   DateOrder order, int64_t now);

}  // namespace tessark
