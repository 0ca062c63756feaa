/*
 * Checks the RFC 3339 reader and writer with tables of literal strings. Accepted text goes through
 * parse_rfc3339 into an OffsetDateTime, back out through format_rfc3339 and into the parser once
 * more, so the text, the UTC instant and the offset can be compared along the way. Rejected text
 * is compared by its full error message, which pins the reported position as well as the refusal.
 * Hand-built values then test the range checks of the writer on its own.
 */
#include "base/rfc3339.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

using namespace std::chrono_literals;

// The same instant written at offset zero; empty when that falls outside year 0000-9999.
std::string utc_text(const OffsetDateTime& value)
{
    // Keeps the instant and the fraction but sets the offset to zero. A refused format turns into
    // an empty string, which two rows of the table expect: 9999-12-31T23:59:59-23:59 is 23:58:59
    // on 1 January 10000 in UTC, a year with five digits.
    return format_rfc3339({value.utc_seconds, value.nanoseconds, std::chrono::minutes{0}}).value_or("");
}

TEST(Rfc3339, ReadsAndWritesBack)
{
    struct Case {
        const char* input;
        const char* written;  // format_rfc3339 of what was read
        const char* utc;      // the same instant at offset zero
    };
    // Where the second column differs from the first, reading has normalised the text: t and z
    // become capitals, -00:00 becomes Z, a zero fraction goes, and digits past the ninth are cut,
    // not rounded (.1234567899 gives .123456789). The third column is the local time minus the
    // offset, so 16:39:57-08:00 is 00:39:57 on the next day. A second 60 is held as the last
    // nanosecond of second 59.
    const Case cases[] = {
        {"2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
        {"2020-06-22t19:25:57z", "2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
        {"2020-06-22T21:25:57+02:00", "2020-06-22T21:25:57+02:00", "2020-06-22T19:25:57Z"},
        {"1985-04-12T23:20:50.52Z", "1985-04-12T23:20:50.52Z", "1985-04-12T23:20:50.52Z"},
        {"1996-12-19T16:39:57-08:00", "1996-12-19T16:39:57-08:00", "1996-12-20T00:39:57Z"},
        {"1937-01-01T12:00:27.87+00:20", "1937-01-01T12:00:27.87+00:20", "1937-01-01T11:40:27.87Z"},
        {"2024-02-29T00:00:00+05:45", "2024-02-29T00:00:00+05:45", "2024-02-28T18:15:00Z"},
        {"2024-01-01T00:00:00+14:00", "2024-01-01T00:00:00+14:00", "2023-12-31T10:00:00Z"},
        {"2024-01-01T00:00:00-09:30", "2024-01-01T00:00:00-09:30", "2024-01-01T09:30:00Z"},
        {"2021-01-01T00:00:00-00:00", "2021-01-01T00:00:00Z", "2021-01-01T00:00:00Z"},
        {"2020-06-22T19:25:57.000Z", "2020-06-22T19:25:57Z", "2020-06-22T19:25:57Z"},
        {"2020-06-22T19:25:57.000000001Z", "2020-06-22T19:25:57.000000001Z",
         "2020-06-22T19:25:57.000000001Z"},
        {"2020-06-22T19:25:57.1234567899Z", "2020-06-22T19:25:57.123456789Z",
         "2020-06-22T19:25:57.123456789Z"},
        // Leap seconds, in UTC and at an offset.
        {"1990-12-31T23:59:60Z", "1990-12-31T23:59:59.999999999Z", "1990-12-31T23:59:59.999999999Z"},
        {"1990-12-31T15:59:60-08:00", "1990-12-31T15:59:59.999999999-08:00",
         "1990-12-31T23:59:59.999999999Z"},
        // The ends of the range; at an offset the UTC instant may leave it.
        {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z", "0000-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z",
         "9999-12-31T23:59:59.999999999Z"},
        {"9999-12-31T23:59:59-23:59", "9999-12-31T23:59:59-23:59", ""},
        {"0000-01-01T00:00:00+00:01", "0000-01-01T00:00:00+00:01", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_rfc3339(c.input);
        ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
        auto written = format_rfc3339(*parsed);
        ASSERT_TRUE(written.has_value()) << written.error().text();
        EXPECT_EQ(*written, c.written);
        EXPECT_EQ(utc_text(*parsed), c.utc);
        // The text may have changed, but the whole second may not: the leap second rows are
        // written with second 59, and reading that must give the stored value again.
        EXPECT_EQ(parse_rfc3339(*written)->utc_seconds, parsed->utc_seconds);
    }
}

TEST(Rfc3339, KeepsTheInstantAndTheOffset)
{
    auto a = parse_rfc3339("2020-06-22T19:25:57.5Z");
    auto b = parse_rfc3339("2020-06-22T21:25:57.5+02:00");
    ASSERT_TRUE(a && b);
    // 18435 days of 86400 s make 1592784000, and 19:25:57 adds 69957. This ties the result to the
    // Unix epoch, which a round trip alone could not show.
    EXPECT_EQ(a->utc_seconds.time_since_epoch(), 1592853957s);
    // The digit after the point counts tenths, so .5 has to be scaled to nine digits.
    EXPECT_EQ(a->nanoseconds, 500'000'000U);
    EXPECT_EQ(b->utc_seconds, a->utc_seconds);
    EXPECT_EQ(b->offset, 120min);
    EXPECT_NE(*a, *b);  // same instant, different offsets
    EXPECT_EQ(parse_rfc3339("1970-01-01T00:00:00Z")->utc_seconds.time_since_epoch(), 0s);
}

TEST(Rfc3339, RejectsMalformedText)
{
    struct Case {
        const char* input;
        const char* problem;
    };
    // Positions count from 0 and name the start of the field: in "2020-6-22" the month is reported
    // at 5, though the character that breaks it is at 6. Text that stops where a separator is due
    // gets a message without a position. A leap second is judged in UTC, so 23:59:60+01:00 fails
    // because it is 22:59:60 there.
    const Case cases[] = {
        {"", "expected 4 digits for the year at offset 0"},
        {"20200622T19:25:57Z", "expected '-' after the year at offset 4"},
        {"2020-6-22T19:25:57Z", "expected 2 digits for the month at offset 5"},
        {"2020-06-22", "unexpected end, expected 'T' between the date and the time"},
        {"2020-06-22 19:25:57Z", "expected 'T' between the date and the time at offset 10"},
        {"2020-06-22T19:25Z", "expected ':' after the minute at offset 16"},
        {"2020-06-22T19:25:57", "missing time zone offset ('Z' or +HH:MM)"},
        {"2020-06-22T19:25:57 Z", "expected a time zone offset ('Z' or +HH:MM) at offset 19"},
        {"2020-06-22T19:25:57.Z", "expected digits after the decimal point at offset 20"},
        {"2020-06-22T19:25:57+0200", "expected ':' in the offset at offset 22"},
        {"2020-06-22T19:25:57+02", "unexpected end, expected ':' in the offset"},
        {"2020-06-22T19:25:57+24:00", "offset hour 24 is out of range"},
        {"2020-06-22T19:25:57+02:60", "offset minute 60 is out of range"},
        {"2020-06-22T19:25:57Z ", "unexpected text at offset 20"},
        {"2020-06-22T19:25:57ZZ", "unexpected text at offset 20"},
        {"2020-00-01T00:00:00Z", "month 00 is out of range"},
        {"2020-13-01T00:00:00Z", "month 13 is out of range"},
        {"2023-02-29T00:00:00Z", "day 29 is out of range for 2023-02"},
        {"2100-02-29T00:00:00Z", "day 29 is out of range for 2100-02"},
        {"2020-04-31T00:00:00Z", "day 31 is out of range for 2020-04"},
        {"2020-04-00T00:00:00Z", "day 00 is out of range for 2020-04"},
        {"2020-06-22T24:00:00Z", "hour 24 is out of range"},
        {"2020-06-22T19:60:00Z", "minute 60 is out of range"},
        {"2020-06-22T19:25:61Z", "second 61 is out of range"},
        {"2020-06-22T12:00:60Z", "a leap second must fall on 23:59:60 UTC"},
        {"1990-12-31T23:59:60+01:00", "a leap second must fall on 23:59:60 UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto parsed = parse_rfc3339(c.input);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error().text(),
                  std::string("invalid RFC 3339 date-time \"") + c.input + "\": " + c.problem);
    }
    // Counterpart of the 2100 row: 2000 is divisible by 400 and so has a 29 February, while 2100
    // is divisible only by 100.
    EXPECT_TRUE(parse_rfc3339("2000-02-29T00:00:00Z").has_value());
}

TEST(Rfc3339, RefusesToWriteValuesOutsideTheForm)
{
    using std::chrono::sys_days;
    const OffsetDateTime too_late{sys_days{std::chrono::year{10000} / 1 / 1}, 0, std::chrono::minutes{0}};
    EXPECT_EQ(format_rfc3339(too_late).error().text(), "year 10000 cannot be written in RFC 3339 form");
    // 1440 minutes would read +24:00, which the parser refuses; 23:59 is the widest offset the
    // tables accept.
    const OffsetDateTime bad_offset{std::chrono::sys_seconds{}, 0, std::chrono::minutes{24 * 60}};
    EXPECT_FALSE(format_rfc3339(bad_offset).has_value());
    // A billion nanoseconds is a whole second and would need a tenth digit; 999'999'999 is the
    // largest fraction.
    const OffsetDateTime bad_fraction{std::chrono::sys_seconds{}, 1'000'000'000, std::chrono::minutes{0}};
    EXPECT_FALSE(format_rfc3339(bad_fraction).has_value());
}

}  // namespace
}  // namespace velquora::base
