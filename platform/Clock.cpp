/*
 * Converts between civil date-times and TDateTime values (whole days since 1899-12-30 plus the
 * time of day as a fraction) with integer era arithmetic, and formats the decoded parts. Now() and
 * ClockSeed() both read the file-wide gFixedNow first: while SetFixedNow has stored a non-negative
 * value, both return results derived from it instead of from the system clocks.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace velmora {

namespace {
// Negative means not fixed; only SetFixedNow changes it.
TDateTime gFixedNow = -1;

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts the year from March, so that a leap day falls at the very end of the counted year.
  y -= m <= 2;
  // Floors the division for negative years, so that every era spans exactly 400 years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Worked example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe 135080; 4*146097 +
  // 135080 - 719468 is 0, so the result is 25569.
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + 25569; // 25569: 1970-01-01
}

// Inverse of DaysFromCivil; it undoes the same offsets first and then splits the count into era,
// year of era and a day counted from March.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z -= 25569;
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

// Pads with zeros to at least width digits without cutting, so Pad(7, 2) gives "07" and Pad(12345,
// 4) gives "12345".
std::string Pad(int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  return buf;
}
} // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
  double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)));
  // The time of day as a fraction of 86400000 ms; 12:00:00.000 adds 0.5.
  double frac = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
  return days + frac;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts p;
  // Work in whole milliseconds so that a value never decodes to 60 seconds.
  int64_t totalMs = static_cast<int64_t>(std::llround(value * 86400000.0));
  // Floor division for values before the epoch: -0.25 gives -21600000 ms, so days is -1 and
  // msOfDay is 64800000, which is 18:00.
  int64_t days = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
  int64_t msOfDay = totalMs - days * 86400000;
  CivilFromDays(days, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(msOfDay / 3600000);
  p.Minute = static_cast<int>(msOfDay / 60000 % 60);
  p.Second = static_cast<int>(msOfDay / 1000 % 60);
  p.MilliSecond = static_cast<int>(msOfDay % 1000);
  // 1899-12-30 was a Saturday.
  p.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7);
  return p;
}

TDateTime Now() {
  if (gFixedNow >= 0) return gFixedNow;
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // localtime_r works in whole seconds, so the milliseconds are added back from ms.
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, static_cast<int>(ms % 1000));
}

void SetFixedNow(TDateTime value) { gFixedNow = value; }

std::string FormatFileIDTime(TDateTime value) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  TDateTimeParts p = DecodeDateTime(value);
  // DayOfWeek counts from 0 for Sunday, which matches the order of kDays.
  return std::string(kDays[p.DayOfWeek]) + " " + Pad(p.Day, 2) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Year, 4) + " " +
         Pad(p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + "." + Pad(p.MilliSecond, 3);
}

std::string FormatCompactDateTime(TDateTime value) {
  TDateTimeParts p = DecodeDateTime(value);
  return Pad(p.Year, 4) + Pad(p.Month, 2) + Pad(p.Day, 2) + Pad(p.Hour, 2) + Pad(p.Minute, 2) + Pad(p.Second, 2);
}

uint32_t ClockSeed() {
  // A fixed clock gives a fixed seed, so that whole files can be reproduced.
  if (gFixedNow >= 0) {
    // Folds the high 32 bits of the millisecond count into the low ones, so that fixed values
    // differing only in their high bits still give different seeds.
    auto millis = static_cast<uint64_t>(gFixedNow * 86400000.0);
    return static_cast<uint32_t>(millis ^ (millis >> 32));
  }
  // Without a fixed clock, the seed mixes two clock counts and differs from run to run.
  return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                               std::chrono::system_clock::now().time_since_epoch().count());
}

} // namespace velmora
