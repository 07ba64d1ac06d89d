// The dates and times of the history reports. The client writes them in the
// Windows locale of the machine that ran it, so the order of the date's
// fields is a setting or is worked out from the dates themselves. Pure
// functions: no clock, no time zone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessark {

/// The order of a date's three fields.
enum class DateOrder { kMdy, kDmy, kYmd };

/// The name of an order as DATEFORMAT and the journal write it: "mdy", "dmy", "ymd".
const char* DateOrderName(DateOrder order);

/// The order `name` names, ASCII letter case ignored; false for none.
bool ReadDateOrderName(std::string_view name, DateOrder* order);

/// A date and time as the report writes it, without a time zone.
struct CivilTime {
  int year, month, day, hour, minute;
};

/// Reads a date field ("1/02/05", "24.02.10", "06-04-24") under `order` into
/// the year, month and day of `out`. The fields are separated by one of `/`,
/// `.` and `-` (the same twice); day and month have one or two digits, the
/// year two characters: 80-99 are 1980-1999, 00-79 are 2000-2079, and a
/// first character past `9`, as some clients write years after 1999, counts
/// on from it (`:1` is 2001, `;2` 2012: 1900 + 10 x (first - '0') + second,
/// up to `C9`, 2099). False, with `out` unchanged, when the field is not
/// such a date or not a real calendar day.
bool ReadDate(std::string_view field, DateOrder order, CivilTime* out);

/// Reads a time field into the hour and minute of `out`: `3:04p`, `11:59a`
/// (`12:05a` is 00:05, `12:05p` is 12:05), or `14:50` without a suffix.
/// False, with `out` unchanged, when it is not such a time.
bool ReadTime(std::string_view field, CivilTime* out);

/// True when `field` has the shape of a date under some order (three
/// numbers), whether or not it is a real calendar day. Other fields take no
/// part in the choice of the order.
bool IsReadableDate(std::string_view field);

struct DateOrderGuess {
  bool fits = false;  ///< some order reads every readable date
  DateOrder order = DateOrder::kMdy;
  bool ambiguous = false;  ///< more than one order does
  /// When none fits: the first date after which no order was left, that
  /// is a date no order reads, or one that rules out the last order left.
  std::string unfit;
  std::string sample;  ///< the first readable date, if any
};

/// The order under which every readable date of `dates` (taken in their
/// order) is a real calendar day not later than `today` (its year, month and
/// day count): of several, the first of mdy, dmy, ymd, marked ambiguous.
DateOrderGuess GuessDateOrder(const std::vector<std::string_view>& dates, const CivilTime& today);

/// How many dates an order given by DATEFORMAT may leave unread: a damaged
/// entry or two is no sign of the wrong order.
inline constexpr int kFewUnreadDates = 3;

/// Whether the dates fit an order that was given (DATEFORMAT).
struct DateOrderFit {
  bool fits = true;
  std::string unfit;   ///< when they do not: the first date that does not fit
  int unreadable = 0;  ///< the dates that do not read under the order
  /// The orders that read every readable date in its place; none when it
  /// is refused for its unreadable dates alone.
  std::vector<DateOrder> fitting;
};

/// The dates of `dates` (in their order) under `order`, as the guess reads
/// them (a real calendar day not later than `today`). They do not fit it
/// when one readable date does not read so while another order reads every
/// readable date (so its dates that do read have day and month, or year,
/// in the wrong places), or when more than kFewUnreadDates do not read so,
/// whatever their shape.
DateOrderFit FitDateOrder(const std::vector<std::string_view>& dates, DateOrder order,
                          const CivilTime& today);

/// The line that names the order and shows one date read with it, without
/// a line end: "Dates read as day.month.year: 24.02.10 is 2010-02-24". The
/// fields are named in the order's sequence and joined with the separator
/// that `sample` uses (without a readable sample: `/` for mdy, `.` for dmy,
/// `-` for ymd, and no date shown). An ambiguous choice says so at the end.
std::string DateOrderLine(DateOrder order, std::string_view sample, bool ambiguous);

/// Seconds since 1970 (UTC) as a date and time of the Gregorian calendar.
void CivilFromSeconds(int64_t seconds, CivilTime* time);

/// `seconds` since 1970 (UTC) in Subversion's form, 2004-05-06T15:41:00.000000Z.
std::string SvnDate(int64_t seconds);

}  // namespace tessark
