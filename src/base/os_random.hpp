#pragma once
// The operating system's cryptographic random source.

#include <cstddef>
#include <span>

#include "base/error.hpp"

namespace velquora::base {

// Fills the whole buffer, or fails with the system's reason.
Result<void> fill_random(std::span<std::byte> buffer);

}  // namespace velquora::base
