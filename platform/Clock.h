#pragma once
// Local date and time as a day count (days since 30 December 1899, time of day
// as the fraction), and a clock that tests can fix for reproducible files.
#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

using TDateTime = double;

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  int DayOfWeek = 6; // 0 Sunday .. 6 Saturday
};

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms);
TDateTimeParts DecodeDateTime(TDateTime value);

// The local date and time now, or the fixed value a test has set.
TDateTime Now();
// Fixes Now() (tests); a negative value returns to the real clock.
void SetFixedNow(TDateTime value);

// "ddd dd-mm-yyyy hh:nn:ss.zzz" with English day names.
std::string FormatFileIDTime(TDateTime value);
// "yyyymmddhhnnss"
std::string FormatCompactDateTime(TDateTime value);

// Seed for pseudo-random values taken from the clock; fixed while Now() is fixed.
uint32_t ClockSeed();

} // namespace velmora
