#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding required) for the texts that
// carry keys and signatures. Decoding is strict: the first fault stops it, and
// its message names what is wrong and where.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace velquora::base::base64 {

std::string encode(std::span<const std::uint8_t> bytes);
std::string encode(std::string_view bytes);

// Fails with one of:
//   "Invalid symbol {byte}, offset {i}."       a byte outside the alphabet, or a "="
//                                               followed by something other than "=";
//                                               the byte's decimal value and its offset
//   "Invalid input length: {n}"                 n symbols before the padding, and n % 4 == 1
//                                               (one symbol cannot hold a whole byte)
//   "Invalid padding"                           padding missing, too long or too short
//   "Invalid last symbol {byte}, offset {i}."   the last symbol carries bits beyond
//                                               the final byte (a non-canonical encoding)
Result<std::vector<std::uint8_t>> decode(std::string_view text);

// The same, delivering the bytes in a string.
Result<std::string> decode_to_string(std::string_view text);

}  // namespace velquora::base::base64
