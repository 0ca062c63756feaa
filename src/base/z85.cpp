/*
 * Converts between bytes and Z85 text in fixed groups, four bytes to five characters, with no
 * padding. Both directions check the whole length first and then carry each group through one
 * integer, most significant part first. Decoding looks characters up in a table built from the
 * encoder's alphabet at compile time, so the two cannot drift apart. Empty input gives an empty
 * result.
 */
#include "base/z85.hpp"

#include <array>
#include <cstdint>

namespace velquora::base {

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

constexpr std::array<int, 256> make_decode_table()
{
    // -1 marks a character outside the alphabet; zero could not, being the digit value of '0'.
    std::array<int, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr std::array<int, 256> decode_table = make_decode_table();

}  // namespace

Result<std::string> z85_encode(std::span<const std::byte> bytes)
{
    if (bytes.size() % 4 != 0) {
        return fail("Z85 input length {} is not a multiple of 4", bytes.size());
    }
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            value = (value << 8) | std::to_integer<std::uint32_t>(bytes[i + j]);
        }
        char group[5];
        // The remainder yields the last digit first, so the group is filled from its end: bytes 00
        // 00 00 55 (hex) are 85 and become "00010".
        for (int j = 4; j >= 0; --j) {
            group[j] = alphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<std::vector<std::byte>> z85_decode(std::string_view text)
{
    if (text.size() % 5 != 0) {
        return fail("Z85 text length {} is not a multiple of 5", text.size());
    }
    std::vector<std::byte> out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five digits reach 85^5 - 1 = 4437053124, above 0xFFFFFFFF; 32 bits would wrap and hide
        // the overflow from the check below.
        std::uint64_t value = 0;
        for (std::size_t j = 0; j < 5; ++j) {
            const char c = text[i + j];
            const int digit = decode_table[static_cast<unsigned char>(c)];
            if (digit < 0) {
                return fail("invalid Z85 character at offset {}", i + j);
            }
            value = value * 85 + static_cast<std::uint64_t>(digit);
        }
        if (value > 0xFFFF'FFFF) {
            return fail("Z85 group at offset {} does not fit in four bytes", i);
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
        }
    }
    return out;
}

}  // namespace velquora::base
