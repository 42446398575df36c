/*
 * Checks the conversion between calendar fields and epoch seconds, the strict parsing of date
 * text, and formatting by pattern or by culture. Cases mostly build a DateTime with at(), pass it
 * to a conversion or formatter and compare the fields or the text. Epoch results are often fed
 * back through the opposite conversion, which also fills in the weekday. Only the last test asks
 * for the current time, so the others don't depend on the day they run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/text/datetime.hpp"

namespace qz {
namespace {

// Fields are stored unchecked, which lets FieldsCarry pass month 13 or second 60. The weekday is
// not set here, so tests compare it only on values that came from a conversion, the parser or
// local_now.
DateTime at(int y, int mo, int d, int h, int mi, int s) {
    DateTime dt;
    dt.year = y, dt.month = mo, dt.day = d, dt.hour = h, dt.minute = mi, dt.second = s;
    return dt;
}

TEST(DateTimeEpoch, KnownDays) {
    const DateTime e = datetime_from_epoch(0.0);
    EXPECT_EQ(e.year, 1970);
    EXPECT_EQ(e.month, 1);
    EXPECT_EQ(e.day, 1);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(e.weekday, 4);  // Thursday

    const DateTime d = datetime_from_epoch(epoch_from_datetime(at(2026, 12, 23, 9, 5, 7)));
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 23);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.minute, 5);
    EXPECT_EQ(d.second, 7);
    EXPECT_EQ(d.weekday, 3);  // Wednesday

    // 2000 divides by 400, so it keeps its 29 February and the span is two days; in 1900 it would
    // be one.
    EXPECT_EQ(epoch_from_datetime(at(2000, 3, 1, 0, 0, 0)) - epoch_from_datetime(at(2000, 2, 28, 0, 0, 0)),
              2 * 86400.0);  // 2000 is a leap year
    // This count is past the signed 32-bit range, so seconds held in such an integer would fail
    // here.
    EXPECT_EQ(epoch_from_datetime(at(2100, 1, 1, 0, 0, 0)), 4102444800.0);
}

TEST(DateTimeEpoch, BeforeEpochAndFractions) {
    // Negative fractions must round down: -0.5 belongs to second -1, which is 23:59:59 on the last
    // day of 1969. Truncating toward zero would give 1 January 1970.
    const DateTime d = datetime_from_epoch(-0.5);
    EXPECT_EQ(d.year, 1969);
    EXPECT_EQ(d.month, 12);
    EXPECT_EQ(d.day, 31);
    EXPECT_EQ(d.hour, 23);
    EXPECT_EQ(d.second, 59);
    EXPECT_EQ(d.weekday, 3);
    EXPECT_EQ(datetime_from_epoch(59.999).second, 59);
}

TEST(DateTimeEpoch, OutOfRangeIsHeld) {
    EXPECT_EQ(datetime_from_epoch(1e300).year, 9999);
    EXPECT_EQ(datetime_from_epoch(-1e300).year, 1);
    EXPECT_EQ(datetime_from_epoch(std::nan("")).year, 1970);
}

TEST(DateTimeEpoch, FieldsCarry) {
    EXPECT_EQ(epoch_from_datetime(at(2026, 13, 1, 0, 0, 0)), epoch_from_datetime(at(2027, 1, 1, 0, 0, 0)));
    EXPECT_EQ(epoch_from_datetime(at(2026, 1, 1, 0, 0, 60)), epoch_from_datetime(at(2026, 1, 1, 0, 1, 0)));
}

TEST(DateTimeParse, Accepts) {
    const auto d = parse_datetime("2026-12-23 09:05:07");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->year, 2026);
    EXPECT_EQ(d->month, 12);
    EXPECT_EQ(d->day, 23);
    EXPECT_EQ(d->hour, 9);
    EXPECT_EQ(d->minute, 5);
    EXPECT_EQ(d->second, 7);
    EXPECT_EQ(d->weekday, 3);
    EXPECT_TRUE(parse_datetime(" 2024-02-29 23:59:59 ").has_value());
}

TEST(DateTimeParse, Rejects) {
    // The parser refuses what epoch_from_datetime would carry, such as month 13 or second 60. It
    // also wants two-digit fields, days that exist in that month and year, and ASCII digits.
    for (const char* bad : {"", "2026-12-23", "2026-12-23 9:05:07", "2026/12/23 09:05:07", "2026-13-01 00:00:00",
                            "2026-00-10 00:00:00", "2023-02-29 00:00:00", "2026-04-31 00:00:00",
                            "2026-12-23 24:00:00", "2026-12-23 12:60:00", "2026-12-23 12:00:60",
                            "0000-01-01 00:00:00", "2026-12-23 09:05:07x", "２０２６-12-23 09:05:07"}) {
        EXPECT_EQ(parse_datetime(bad), std::nullopt) << bad;
    }
}

struct CultureCase {
    DateTime dt;
    const char* culture;
    const char* expected;
};

class CultureDefault : public ::testing::TestWithParam<CultureCase> {};

TEST_P(CultureDefault, Formats) {
    EXPECT_EQ(format_datetime_default(GetParam().dt, GetParam().culture), GetParam().expected);
}

// The en-US rows fix the 12-hour edges: hour 0 prints as 12 AM and hour 12 as 12 PM. A culture
// without its own form, such as fr-FR, gets the same year-first, 24-hour text as zh-CN.
INSTANTIATE_TEST_SUITE_P(
    Cultures, CultureDefault,
    ::testing::Values(CultureCase{at(2026, 12, 23, 9, 5, 7), "zh-CN", "2026/12/23 9:05:07"},
                      CultureCase{at(2026, 1, 5, 21, 0, 0), "zh-CN", "2026/1/5 21:00:00"},
                      CultureCase{at(2026, 12, 23, 9, 5, 7), "en-US", "12/23/2026 9:05:07 AM"},
                      CultureCase{at(2026, 1, 5, 21, 30, 9), "en-US", "1/5/2026 9:30:09 PM"},
                      CultureCase{at(2026, 1, 5, 0, 1, 2), "en-US", "1/5/2026 12:01:02 AM"},
                      CultureCase{at(2026, 1, 5, 12, 1, 2), "en-US", "1/5/2026 12:01:02 PM"},
                      CultureCase{at(2026, 12, 23, 9, 5, 7), "fr-FR", "2026/12/23 9:05:07"},
                      CultureCase{at(2026, 12, 23, 9, 5, 7), "", "2026/12/23 9:05:07"}));

// A doubled letter pads to two digits and a single one does not; H counts to 23 while h uses the
// 12-hour clock, so hour 15 gives 15, 3 or 03.
TEST(DateTimeFormat, CustomForms) {
    const DateTime d = at(2026, 3, 4, 15, 6, 7);
    EXPECT_EQ(format_datetime(d, "yyyy-MM-dd HH:mm:ss"), "2026-03-04 15:06:07");
    EXPECT_EQ(format_datetime(d, "M/d H:mm"), "3/4 15:06");
    EXPECT_EQ(format_datetime(d, "hh:mm tt"), "03:06 PM");
    EXPECT_EQ(format_datetime(d, "h时m分s秒"), "3时6分7秒");
    EXPECT_EQ(format_datetime(d, "yyyy年M月d日"), "2026年3月4日");
    EXPECT_EQ(format_datetime(at(987, 1, 1, 0, 0, 0), "yyyy"), "0987");
}

TEST(DateTimeNow, IsARealDate) {
    const DateTime n = local_now();
    EXPECT_GE(n.year, 2024);
    EXPECT_GE(n.month, 1);
    EXPECT_LE(n.month, 12);
    EXPECT_GE(n.weekday, 0);
    EXPECT_LE(n.weekday, 6);
    // The weekday agrees with the calendar.
    EXPECT_EQ(datetime_from_epoch(epoch_from_datetime(n)).weekday, n.weekday);
}

}  // namespace
}  // namespace qz
