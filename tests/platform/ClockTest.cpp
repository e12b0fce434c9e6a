/*
 * Checks day-count date encoding with the time as a fraction of a day, the two text formats, and a
 * fixed clock that a negative value switches off.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(Clock, EncodesDaysSinceTheOriginAndFormats) {
  EXPECT_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
  // 1900-01-01 is two days after the origin, and noon adds 0.5.
  EXPECT_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0, 0), 2.5);
  const TDateTime t = EncodeDateTime(2026, 3, 5, 9, 7, 3, 250);
  EXPECT_EQ(FormatCompactDateTime(t), "20260305090703");
  EXPECT_EQ(FormatFileIDTime(t), "Thu 05-03-2026 09:07:03.250");
  // The leap day and the last millisecond of a day must format without rounding over.
  EXPECT_EQ(FormatFileIDTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)), "Thu 29-02-2024 23:59:59.999");
  SetFixedNow(t);
  EXPECT_EQ(Now(), t);
  // After a negative value, Now reads the real clock again.
  SetFixedNow(-1);
  EXPECT_GT(Now(), EncodeDateTime(2020, 1, 1, 0, 0, 0, 0));
}
