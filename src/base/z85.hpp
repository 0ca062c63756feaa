#pragma once
// Z85, the ZeroMQ base-85 text encoding (ZeroMQ RFC 32): every four bytes, read as a
// big-endian number, become five characters.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace velquora::base {

// Fails when the length is not a multiple of 4.
Result<std::string> z85_encode(std::span<const std::byte> bytes);

// Fails when the length is not a multiple of 5, on a character outside the alphabet
// or on a group whose value does not fit in four bytes.
Result<std::vector<std::byte>> z85_decode(std::string_view text);

}  // namespace velquora::base
