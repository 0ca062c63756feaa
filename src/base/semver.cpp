/*
 * Parses semantic versions strictly, writes them back and orders them. Parsing is a single pass
 * with one cursor: three numbers, then an optional pre-release and optional build metadata,
 * stopping at the first error. Both suffixes are stored as their original dotted text, and
 * comparison splits them again at the dots. The ordering gives equality just for identical
 * versions, which keeps it consistent with the defaulted operator==.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <limits>

#include "base/text_format.hpp"

namespace velquora::base {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// An empty view counts as all digits too.
bool all_digits(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), is_digit);
}

// Holds a view of the input, so the text must outlive the parser. Each helper starts at pos_ and,
// on success, leaves it just after what it read, so the calls in run() must follow the order of
// the text.
class Parser {
  public:
    explicit Parser(std::string_view input) : input_(input) {}

    Result<Version> run()
    {
        if (input_.empty()) {
            return fail("empty string, expected a semantic version");
        }
        Version v;
        auto major = number("major");
        if (!major) {
            return std::unexpected(major.error());
        }
        v.major = *major;
        if (auto dot = expect('.', "major"); !dot) {
            return std::unexpected(dot.error());
        }
        auto minor = number("minor");
        if (!minor) {
            return std::unexpected(minor.error());
        }
        v.minor = *minor;
        if (auto dot = expect('.', "minor"); !dot) {
            return std::unexpected(dot.error());
        }
        auto patch = number("patch");
        if (!patch) {
            return std::unexpected(patch.error());
        }
        v.patch = *patch;

        if (pos_ < input_.size() && input_[pos_] == '-') {
            ++pos_;
            auto pre = identifiers("pre-release", true);
            if (!pre) {
                return std::unexpected(pre.error());
            }
            v.pre = std::move(*pre);
        }
        if (pos_ < input_.size() && input_[pos_] == '+') {
            ++pos_;
            auto build = identifiers("build metadata", false);
            if (!build) {
                return std::unexpected(build.error());
            }
            v.build = std::move(*build);
        }
        if (pos_ < input_.size()) {
            return error(base::format("unexpected character '{}' after the version", input_[pos_]));
        }
        return v;
    }

  private:
    std::unexpected<Error> error(std::string_view problem) const
    {
        return fail("invalid semantic version \"{}\": {}", input_, problem);
    }

    Result<std::uint64_t> number(std::string_view part)
    {
        const std::size_t start = pos_;
        while (pos_ < input_.size() && is_digit(input_[pos_])) {
            ++pos_;
        }
        const std::string_view digits = input_.substr(start, pos_ - start);
        if (digits.empty()) {
            if (pos_ >= input_.size()) {
                return error(base::format("unexpected end while reading the {} version number", part));
            }
            return error(
                base::format("unexpected character '{}' in the {} version number", input_[pos_], part));
        }
        // A single "0" is a valid number; "01" is not.
        if (digits.size() > 1 && digits.front() == '0') {
            return error(base::format("leading zero in the {} version number", part));
        }
        std::uint64_t value = 0;
        for (char c : digits) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests for overflow before multiplying. With value 1844674407370955161 a next digit
            // of 5 gives exactly the 64-bit maximum and is accepted, while 6 lowers the limit to
            // 1844674407370955160 and is refused.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                return error(base::format("the {} version number is too large", part));
            }
            value = value * 10 + digit;
        }
        return value;
    }

    Result<void> expect(char c, std::string_view after)
    {
        if (pos_ >= input_.size()) {
            return error(base::format("unexpected end after the {} version number", after));
        }
        if (input_[pos_] != c) {
            return error(
                base::format("unexpected character '{}' after the {} version number", input_[pos_], after));
        }
        ++pos_;
        return {};
    }

    // Reads dot-separated identifiers up to '+' (pre-release) or the end.
    Result<std::string> identifiers(std::string_view what, bool numeric_without_leading_zero)
    {
        const std::size_t start = pos_;
        std::size_t ident_start = pos_;
        for (;;) {
            while (pos_ < input_.size() && is_identifier_char(input_[pos_])) {
                ++pos_;
            }
            const std::string_view ident = input_.substr(ident_start, pos_ - ident_start);
            // Catches "1.0.0-", a doubled dot and a trailing dot. An identifier that begins with a
            // disallowed character also ends up here, since nothing was read for it.
            if (ident.empty()) {
                return error(base::format("empty identifier in the {}", what));
            }
            // In a pre-release "01" is refused, while "0" and "01a" pass. Build metadata is called
            // with false, so "001" is allowed there.
            if (numeric_without_leading_zero && ident.size() > 1 && ident.front() == '0' &&
                all_digits(ident)) {
                return error(base::format("leading zero in the numeric {} identifier \"{}\"", what, ident));
            }
            if (pos_ < input_.size() && input_[pos_] == '.') {
                ++pos_;
                ident_start = pos_;
                continue;
            }
            break;
        }
        // A '+' ends a pre-release and is left for run() to consume. Inside build metadata a
        // second '+' is an error.
        if (pos_ < input_.size() && !(numeric_without_leading_zero && input_[pos_] == '+')) {
            return error(base::format("unexpected character '{}' in the {}", input_[pos_], what));
        }
        return std::string(input_.substr(start, pos_ - start));
    }

    std::string_view input_;
    std::size_t pos_ = 0;
};

// Compares two numeric identifiers by value without converting (they may exceed 64 bits).
std::strong_ordering compare_numeric(std::string_view a, std::string_view b)
{
    // A text of zeros alone becomes empty, so "0" and "000" have the same value in the comparisons
    // below.
    const auto strip = [](std::string_view s) {
        const auto first = s.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : s.substr(first);
    };
    const std::string_view sa = strip(a);
    const std::string_view sb = strip(b);
    // Without leading zeros, the number with more digits is the larger: "9" is below "10". With
    // equal lengths, comparing the text gives the numeric order.
    if (sa.size() != sb.size()) {
        return sa.size() <=> sb.size();
    }
    if (const auto c = sa.compare(sb); c != 0) {
        return c <=> 0;
    }
    // Same value: "1" before "01" before "001", so that only identical text is equal.
    return a.size() <=> b.size();
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b)
{
    const bool na = all_digits(a);
    const bool nb = all_digits(b);
    if (na && nb) {
        return compare_numeric(a, b);
    }
    // A numeric identifier ranks below one with a letter or hyphen, whatever its size: "99" comes
    // before "1a".
    if (na != nb) {
        return na ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Plain character order, so upper case sorts before lower case: "RC" comes before "alpha".
    return a.compare(b) <=> 0;
}

// Identifier by identifier; when one list is a prefix of the other, the longer is greater.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b)
{
    for (;;) {
        const auto da = a.find('.');
        const auto db = b.find('.');
        // When no dot is left, find() returns npos and substr() takes the whole remainder as the
        // last identifier.
        if (const auto c = compare_identifier(a.substr(0, da), b.substr(0, db)); c != 0) {
            return c;
        }
        // At least one list has ended with all identifiers equal so far. For "alpha" and "alpha.1"
        // this compares false with true, so the first is less; if both ended, they are equal.
        if (da == std::string_view::npos || db == std::string_view::npos) {
            return (da != std::string_view::npos) <=> (db != std::string_view::npos);
        }
        a.remove_prefix(da + 1);
        b.remove_prefix(db + 1);
    }
}

}  // namespace

Result<Version> Version::parse(std::string_view text)
{
    return Parser(text).run();
}

// Each separator is added here because the fields are stored without it. Text accepted by parse()
// comes back unchanged.
std::string Version::to_string() const
{
    std::string out = base::format("{}.{}.{}", major, minor, patch);
    if (!pre.empty()) {
        out += '-';
        out += pre;
    }
    if (!build.empty()) {
        out += '+';
        out += build;
    }
    return out;
}

std::strong_ordering operator<=>(const Version& a, const Version& b)
{
    if (const auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (const auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (const auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    if (!a.pre.empty()) {
        if (const auto c = compare_identifiers(a.pre, b.pre); c != 0) {
            return c;
        }
    }
    // Opposite to the pre-release rule: the version without metadata is the lower one, so 1.0.0
    // comes before 1.0.0+1.
    if (a.build.empty() != b.build.empty()) {
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a.build.empty()) {
        return std::strong_ordering::equal;
    }
    return compare_identifiers(a.build, b.build);
}

}  // namespace velquora::base
