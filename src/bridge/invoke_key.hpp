#pragma once
// The per-process invoke key that every bridge request must carry.

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::bridge {

// 16 bytes from the system's cryptographic random source, Z85-encoded: 20 characters.
// A failure here is a fatal start-up error for the caller.
base::Result<std::string> make_invoke_key();

// Compares in time that depends only on the length of `expected`, so a page cannot
// learn the key one character at a time from response timing.
bool invoke_key_matches(std::string_view expected, std::string_view received);

}  // namespace velquora::bridge
