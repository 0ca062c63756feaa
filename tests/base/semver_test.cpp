/*
 * Tests how semantic versions are parsed, printed and ordered. Valid strings are split into their
 * parts and must print back unchanged, and invalid ones must give an exact message. For the
 * ordering, a hand-sorted list is turned into versions, compared pair by pair and then used as the
 * expected result of a sort.
 */
#include "base/semver.hpp"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(Semver, ParsesAndRoundTrips)
{
    struct Case {
        const char* text;
        std::uint64_t major, minor, patch;
        const char* pre;
        const char* build;
    };
    // The first hyphen after the patch number opens the pre-release and later ones are plain
    // characters, so "1.0.0--" has the pre-release "-". The first '+' ends it and opens the build
    // metadata. 18446744073709551615 is the largest std::uint64_t; a numeric pre-release
    // identifier may be longer, since it is expected back as text.
    const Case cases[] = {
        {"0.0.0", 0, 0, 0, "", ""},
        {"1.0.9", 1, 0, 9, "", ""},
        {"1.0.10-beta.1", 1, 0, 10, "beta.1", ""},
        {"1.0.9+build.5", 1, 0, 9, "", "build.5"},
        {"1.0.0-alpha-1.0+001.sha-5114f85", 1, 0, 0, "alpha-1.0", "001.sha-5114f85"},
        {"1.0.0--", 1, 0, 0, "-", ""},
        {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788", 1, 2, 3, "---RC-SNAPSHOT.12.9.1--.12", "788"},
        {"18446744073709551615.0.0", 18446744073709551615ULL, 0, 0, "", ""},
        {"1.0.0-99999999999999999999999", 1, 0, 0, "99999999999999999999999", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = Version::parse(c.text);
        ASSERT_TRUE(v.has_value()) << v.error().text();
        EXPECT_EQ(v->major, c.major);
        EXPECT_EQ(v->minor, c.minor);
        EXPECT_EQ(v->patch, c.patch);
        EXPECT_EQ(v->pre, c.pre);
        EXPECT_EQ(v->build, c.build);
        EXPECT_EQ(v->to_string(), c.text);
    }
}

TEST(Semver, RejectsMalformedWithReadableErrors)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // The wording shows what was due when reading stopped: "1.2" ends where a dot should follow
    // the minor number, "1.2." ends where the patch digits should start. The last row is one above
    // the largest std::uint64_t and must be refused, not wrapped to 0.
    const Case cases[] = {
        {"", "empty string, expected a semantic version"},
        {"v1.2.3",
         "invalid semantic version \"v1.2.3\": unexpected character 'v' in the major version number"},
        {"1.2", "invalid semantic version \"1.2\": unexpected end after the minor version number"},
        {"1.2.", "invalid semantic version \"1.2.\": unexpected end while reading the patch version number"},
        {"1.2.3.4", "invalid semantic version \"1.2.3.4\": unexpected character '.' after the version"},
        {"01.2.3", "invalid semantic version \"01.2.3\": leading zero in the major version number"},
        {"1.02.3", "invalid semantic version \"1.02.3\": leading zero in the minor version number"},
        {"1.2.03", "invalid semantic version \"1.2.03\": leading zero in the patch version number"},
        {"1.2.3-01",
         "invalid semantic version \"1.2.3-01\": leading zero in the numeric pre-release identifier "
         "\"01\""},
        {"1.2.3-", "invalid semantic version \"1.2.3-\": empty identifier in the pre-release"},
        {"1.2.3-a..b", "invalid semantic version \"1.2.3-a..b\": empty identifier in the pre-release"},
        {"1.2.3+", "invalid semantic version \"1.2.3+\": empty identifier in the build metadata"},
        {"1.2.3+a+b",
         "invalid semantic version \"1.2.3+a+b\": unexpected character '+' in the build metadata"},
        {"1.2.3-a_b", "invalid semantic version \"1.2.3-a_b\": unexpected character '_' in the pre-release"},
        {" 1.2.3",
         "invalid semantic version \" 1.2.3\": unexpected character ' ' in the major version number"},
        {"1.2.3 ", "invalid semantic version \"1.2.3 \": unexpected character ' ' after the version"},
        {"18446744073709551616.0.0",
         "invalid semantic version \"18446744073709551616.0.0\": the major version number is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = Version::parse(c.text);
        ASSERT_FALSE(v.has_value());
        EXPECT_EQ(v.error().text(), c.message);
    }
    // Build metadata may have leading zeros; only pre-release numbers may not.
    EXPECT_TRUE(Version::parse("1.2.3+01").has_value());
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so only work in void
// functions. A bad literal is reported with its text, and a default Version stands in for it so
// that the test can go on.
Version v(const char* text)
{
    auto parsed = Version::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Version{});
}

// Versions that differ only in build metadata must still be ordered: 1.0.0, then +1, +01, +2, +10.
// The numbers 1 and 01 are equal in value, so their text needs a tie-break of its own, or two
// different versions would compare as equal.
TEST(Semver, OrdersByPrecedenceThenBuildMetadata)
{
    // Strictly ascending: the semver.org precedence example, numeric parts compared
    // as numbers, then build metadata as the tie-breaker.
    const std::vector<const char*> ascending = {
        "0.9.99",     "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta", "1.0.0-beta.2",  "1.0.0-beta.11", "1.0.0-rc.1",
        "1.0.0",      "1.0.0+1",       "1.0.0+01",      "1.0.0+2",
        "1.0.0+10",   "1.0.0+10.a",    "1.0.0+a",       "1.0.0+b",
        "1.0.9",      "1.0.10-beta.1", "1.0.10",        "1.2.0",
        "1.10.0",     "2.0.0",
    };
    std::vector<Version> versions;
    for (const char* text : ascending) {
        versions.push_back(v(text));
    }
    for (std::size_t i = 0; i < versions.size(); ++i) {
        for (std::size_t j = 0; j < versions.size(); ++j) {
            SCOPED_TRACE(std::string(ascending[i]) + " vs " + ascending[j]);
            // The list is strictly ascending, so positions give the expected answer. Running both
            // indexes over the full range checks each pair in both directions and each version
            // against itself.
            EXPECT_EQ(versions[i] <=> versions[j], i <=> j);
            EXPECT_EQ(versions[i] == versions[j], i == j);
        }
    }
    auto shuffled = versions;
    // The fixed seed gives the same shuffle on each run with the same library. No two entries are
    // equal, so there is only one correct result even though std::sort is not stable.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, versions);
}

}  // namespace
}  // namespace velquora::base
