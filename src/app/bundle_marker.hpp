#pragma once
// The kind of package the program was distributed in. The packaging step writes
// it into the executable's own marker section, in the copy it packages; a plain
// build carries zeros there and so no kind.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velquora::app {

// The section's name in the ELF and PE images (eight characters at most, so that
// a PE image keeps it in its section table).
inline constexpr std::string_view bundle_marker_section = ".vqbndl";

// The record's layout: three letters and a zero, then their count as a 32-bit
// little-endian number. The packaging step writes e.g. "MSI\0" 03 00 00 00.
inline constexpr std::size_t bundle_marker_size = 8;

// "deb", "rpm", "appimage", "msi" or "nsis" for the markers "DEB", "RPM", "APP",
// "MSI" and "NSS"; none for zeros or any other record.
std::optional<std::string> bundle_type_of(std::span<const std::byte, bundle_marker_size> record);

// The answer for this very executable.
std::optional<std::string> bundle_type();

}  // namespace velquora::app
