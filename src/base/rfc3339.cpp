/*
 * Converts between RFC 3339 text and an instant held as UTC seconds, nanoseconds and the written
 * offset. Reading moves one cursor through the text and keeps the first problem, so the parser can
 * call it field after field and test for failure once, before it computes the instant. Layout is
 * read first and most ranges are tested afterwards; local time minus the offset then gives UTC.
 * Writing adds the offset back and takes the calendar fields from the resulting local time.
 */
#include "base/rfc3339.hpp"

#include <algorithm>
#include <optional>

#include <date/date.h>

#include "base/text_format.hpp"

namespace velquora::base {

namespace {

// Reads the fixed-layout fields left to right. The first problem is kept and every
// later read is skipped, so the caller checks once at the end.
class Reader {
  public:
    explicit Reader(std::string_view input) : input_(input) {}

    void problem(std::string text)
    {
        if (!problem_) {
            problem_ = std::move(text);
        }
    }

    [[nodiscard]] bool failed() const { return problem_.has_value(); }

    [[nodiscard]] std::unexpected<Error> error() const
    {
        return fail("invalid RFC 3339 date-time \"{}\": {}", input_, problem_.value_or("unknown problem"));
    }

    // Reads exactly `count` digits. The 0 returned on failure is a placeholder, not a value, so
    // failed() must be checked before the result is trusted. The message gives the start of the
    // field: in "2020-6-01" the month fails at offset 5, though the '-' is at 6.
    int digits(std::size_t count, std::string_view what)
    {
        if (failed()) {
            return 0;
        }
        const std::size_t start = pos_;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (!at_digit()) {
                problem(base::format("expected {} digits for the {} at offset {}", count, what, start));
                return 0;
            }
            value = value * 10 + (input_[pos_++] - '0');
        }
        return value;
    }

    void expect(std::string_view accepted, std::string_view what)
    {
        if (failed()) {
            return;
        }
        if (at_end()) {
            problem(base::format("unexpected end, expected {}", what));
        } else if (accepted.find(input_[pos_]) == std::string_view::npos) {
            problem(base::format("expected {} at offset {}", what, pos_));
        } else {
            ++pos_;
        }
    }

    // Answers false once a problem is recorded, so optional parts guarded by it are skipped after
    // a failure.
    [[nodiscard]] bool at(std::string_view any_of) const
    {
        return !failed() && !at_end() && any_of.find(input_[pos_]) != std::string_view::npos;
    }
    [[nodiscard]] bool at_digit() const { return at("0123456789"); }
    [[nodiscard]] bool at_end() const { return pos_ >= input_.size(); }
    [[nodiscard]] std::size_t pos() const { return pos_; }
    // Has no bounds check of its own; call it only after at() or at_digit() returned true.
    char next() { return input_[pos_++]; }

  private:
    std::string_view input_;
    std::size_t pos_ = 0;
    std::optional<std::string> problem_;
};

}  // namespace

Result<OffsetDateTime> parse_rfc3339(std::string_view text)
{
    Reader r(text);
    const int year = r.digits(4, "year");
    r.expect("-", "'-' after the year");
    const int month = r.digits(2, "month");
    r.expect("-", "'-' after the month");
    const int day = r.digits(2, "day");
    r.expect("Tt", "'T' between the date and the time");
    const int hour = r.digits(2, "hour");
    r.expect(":", "':' after the hour");
    const int minute = r.digits(2, "minute");
    r.expect(":", "':' after the minute");
    const int second = r.digits(2, "second");

    std::uint32_t nanoseconds = 0;
    if (r.at(".")) {
        r.next();
        if (!r.at_digit()) {
            r.problem(base::format("expected digits after the decimal point at offset {}", r.pos()));
        }
        int count = 0;
        // Digits after the ninth are consumed but not added, which truncates the fraction and
        // keeps the value within 32 bits.
        for (; r.at_digit(); ++count) {
            const char c = r.next();
            if (count < 9) {
                nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(c - '0');
            }
        }
        // Scales a short fraction to nanoseconds: ".123" leaves 123 with count 3, and six
        // multiplications give 123000000.
        for (; count < 9; ++count) {
            nanoseconds *= 10;
        }
    }

    int offset_minutes = 0;
    if (r.at("Zz")) {
        r.next();
    } else if (r.at("+-")) {
        const int sign = r.next() == '-' ? -1 : 1;
        const int offset_hour = r.digits(2, "offset hour");
        r.expect(":", "':' in the offset");
        const int offset_minute = r.digits(2, "offset minute");
        // If a digit read failed, its placeholder 0 passes these tests, and the earlier problem
        // stands in any case.
        if (offset_hour > 23) {
            r.problem(base::format("offset hour {:02} is out of range", offset_hour));
        } else if (offset_minute > 59) {
            r.problem(base::format("offset minute {:02} is out of range", offset_minute));
        }
        // The sign covers hours and minutes together: "-05:30" gives -(5 * 60 + 30) = -330.
        offset_minutes = sign * (offset_hour * 60 + offset_minute);
    } else if (r.at_end()) {
        // This branch can also be reached after an earlier failure; problem() then keeps the first
        // message.
        r.problem("missing time zone offset ('Z' or +HH:MM)");
    } else if (!r.failed()) {
        r.problem(base::format("expected a time zone offset ('Z' or +HH:MM) at offset {}", r.pos()));
    }
    if (!r.failed() && !r.at_end()) {
        r.problem(base::format("unexpected text at offset {}", r.pos()));
    }

    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    // The month is tested apart from ymd.ok() so that a bad month is not reported as a bad day.
    // ok() knows month lengths and leap years, so 2023-02-29 fails in the next branch.
    if (month < 1 || month > 12) {
        r.problem(base::format("month {:02} is out of range", month));
    } else if (!ymd.ok()) {
        r.problem(base::format("day {:02} is out of range for {:04}-{:02}", day, year, month));
    } else if (hour > 23) {
        r.problem(base::format("hour {:02} is out of range", hour));
    } else if (minute > 59) {
        r.problem(base::format("minute {:02} is out of range", minute));
    } else if (second > 60) {
        r.problem(base::format("second {:02} is out of range", second));
    }
    if (r.failed()) {
        return r.error();
    }

    using namespace std::chrono;
    const minutes offset{offset_minutes};
    // Second 60 is computed as 59 so that the time stays in its own minute; the original value is
    // tested again below.
    const sys_seconds local{date::sys_days{ymd} + hours{hour} + minutes{minute} +
                            seconds{std::min(second, 59)}};
    const sys_seconds utc = local - offset;
    if (second == 60) {
        // A leap second can only end a UTC day; the instant scale has no 23:59:60,
        // so it becomes the last representable moment of 23:59:59.
        if (utc - floor<days>(utc) != hours{23} + minutes{59} + seconds{59}) {
            r.problem("a leap second must fall on 23:59:60 UTC");
            return r.error();
        }
        // Replaces any fraction that was read. For example, 18:59:60-05:00 becomes 23:59:59 UTC,
        // passes the test above and ends up here.
        nanoseconds = 999'999'999;
    }
    return OffsetDateTime{utc, nanoseconds, offset};
}

Result<std::string> format_rfc3339(const OffsetDateTime& value)
{
    using namespace std::chrono;
    // An offset of 24 hours or more would not fit the range that parse_rfc3339 accepts for the
    // offset hour.
    if (value.nanoseconds > 999'999'999 || abs(value.offset) >= hours{24}) {
        return fail("date-time out of range for RFC 3339");
    }
    const sys_seconds local = value.utc_seconds + value.offset;
    const auto day = floor<days>(local);
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    // The local year counts, not the UTC one: 9999-12-31T23:30 UTC at +01:00 falls in year 10000
    // and is refused.
    if (year < 0 || year > 9999) {
        return fail("year {} cannot be written in RFC 3339 form", year);
    }
    const date::hh_mm_ss<seconds> time{local - day};
    std::string out = base::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year,
                                   static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                   time.hours().count(), time.minutes().count(), time.seconds().count());
    if (value.nanoseconds != 0) {
        std::string fraction = base::format("{:09}", value.nanoseconds);
        // The value is not zero here, so a nonzero digit is found: "120000000" is cut to "12".
        fraction.erase(fraction.find_last_not_of('0') + 1);
        out += '.';
        out += fraction;
    }
    if (value.offset == minutes{0}) {
        out += 'Z';
    } else {
        // Splitting the absolute value keeps the minus sign out of both fields: -330 gives 330,
        // then 5 and 30, written "-05:30".
        const auto magnitude = abs(value.offset).count();
        out += base::format("{}{:02}:{:02}", value.offset < minutes{0} ? '-' : '+', magnitude / 60,
                            magnitude % 60);
    }
    return out;
}

}  // namespace velquora::base
