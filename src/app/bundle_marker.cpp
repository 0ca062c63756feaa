#include "app/bundle_marker.hpp"

#include <cstdint>

// The record sits in a section of its own so that the packaging step finds it by
// the section header and patches it without relinking. The linker is told to keep
// the symbol (see the program's link options), since nothing else may reach it.
// Reads go through volatile: the compiler would otherwise fold the zeros it sees.
extern "C" {
__attribute__((section(".vqbndl"), used))
const volatile unsigned char velquora_bundle_marker[velquora::app::bundle_marker_size] = {};
}

namespace velquora::app {

namespace {

struct MarkerKind {
    std::string_view marker;
    std::string_view type;
};

constexpr std::array<MarkerKind, 5> marker_kinds{{
    {"DEB", "deb"},
    {"RPM", "rpm"},
    {"APP", "appimage"},
    {"MSI", "msi"},
    {"NSS", "nsis"},
}};

}  // namespace

std::optional<std::string> bundle_type_of(std::span<const std::byte, bundle_marker_size> record)
{
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(record[4 + i]) << (8 * i);
    }
    if (length != 3 || record[3] != std::byte{0}) {
        return std::nullopt;
    }
    const std::string marker{static_cast<char>(record[0]), static_cast<char>(record[1]),
                             static_cast<char>(record[2])};
    for (const auto& kind : marker_kinds) {
        if (kind.marker == marker) {
            return std::string(kind.type);
        }
    }
    return std::nullopt;
}

std::optional<std::string> bundle_type()
{
    std::array<std::byte, bundle_marker_size> record{};
    for (std::size_t i = 0; i < record.size(); ++i) {
        record[i] = static_cast<std::byte>(velquora_bundle_marker[i]);
    }
    return bundle_type_of(record);
}

}  // namespace velquora::app
