/*
 * Feeds hand-written marker records to bundle_type_of and compares the package kind it returns, or
 * nullopt for a record it must reject; a last test expects the test program itself to report no
 * kind.
 */
#include "app/bundle_marker.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace velquora::app {
namespace {

std::array<std::byte, bundle_marker_size> record_of(std::string_view bytes)
{
    std::array<std::byte, bundle_marker_size> record{};
    // The smaller size bounds the copy: a longer text is cut, a shorter one keeps the zeros set
    // above.
    std::memcpy(record.data(), bytes.data(), std::min(bytes.size(), record.size()));
    return record;
}

TEST(BundleMarker, MarkersNameTheirPackageKinds)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NULs; from a plain literal, the DEB record would end after
    // three bytes.
    const struct {
        std::string_view record;
        std::optional<std::string> type;
    } cases[] = {
        {"DEB\0\3\0\0\0"sv, "deb"},
        {"RPM\0\3\0\0\0"sv, "rpm"},
        {"APP\0\3\0\0\0"sv, "appimage"},
        {"MSI\0\3\0\0\0"sv, "msi"},
        {"NSS\0\3\0\0\0"sv, "nsis"},
        // A plain build's zeros, other letters, lower case, a wrong length.
        {"\0\0\0\0\0\0\0\0"sv, std::nullopt},
        {"EXE\0\3\0\0\0"sv, std::nullopt},
        {"msi\0\3\0\0\0"sv, std::nullopt},
        {"MSI\0\2\0\0\0"sv, std::nullopt},
        {"MSI\0\3\0\0\1"sv, std::nullopt},
        {"MSIX\3\0\0\0"sv, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundle_type_of(record_of(c.record)), c.type) << testing::PrintToString(c.record);
    }
}

TEST(BundleMarker, PlainBuildCarriesNone)
{
    EXPECT_EQ(bundle_type(), std::nullopt);
}

}  // namespace
}  // namespace velquora::app
