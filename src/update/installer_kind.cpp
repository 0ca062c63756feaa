/*
 * Compares the start of a package with fixed signatures and returns the kind of the first match.
 * Nothing past the signature is examined, so a match does not show that the rest is well formed.
 */
#include "update/installer_kind.hpp"

#include <algorithm>
#include <array>

namespace velquora::update {
namespace {

template <std::size_t N>
bool starts_with(std::span<const std::uint8_t> bytes, const std::array<std::uint8_t, N>& prefix)
{
    // The length test comes first, so an empty or short package gives false and std::equal never
    // reads past its end.
    return bytes.size() >= N && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::optional<InstallerKind> detect_installer_kind(std::span<const std::uint8_t> package)
{
    // Local file header, empty archive, spanned archive, and the split-archive marker.
    constexpr std::array<std::uint8_t, 4> zip_local{0x50, 0x4b, 0x03, 0x04};
    constexpr std::array<std::uint8_t, 4> zip_empty{0x50, 0x4b, 0x05, 0x06};
    constexpr std::array<std::uint8_t, 4> zip_spanned{0x50, 0x4b, 0x07, 0x08};
    // Needs its own entry: the local-header signature sits at offset 4 here, where the prefix test
    // for zip_local does not look.
    constexpr std::array<std::uint8_t, 8> zip_split{0x50, 0x4b, 0x30, 0x30, 0x50, 0x4b, 0x03, 0x04};
    constexpr std::array<std::uint8_t, 2> executable{0x4d, 0x5a};  // "MZ"
    constexpr std::array<std::uint8_t, 8> compound_file{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1};

    if (starts_with(package, zip_local) || starts_with(package, zip_empty) ||
        starts_with(package, zip_spanned) || starts_with(package, zip_split)) {
        return InstallerKind::Zip;
    }
    // Two bytes are enough for this match.
    if (starts_with(package, executable)) {
        return InstallerKind::Nsis;
    }
    if (starts_with(package, compound_file)) {
        return InstallerKind::Msi;
    }
    return std::nullopt;
}

}  // namespace velquora::update
