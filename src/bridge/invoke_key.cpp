#include "bridge/invoke_key.hpp"

#include <array>
#include <cstddef>

#include "base/os_random.hpp"
#include "base/z85.hpp"

namespace velquora::bridge {

base::Result<std::string> make_invoke_key()
{
    std::array<std::byte, 16> bytes{};
    if (auto filled = base::fill_random(bytes); !filled) {
        return std::unexpected(filled.error());
    }
    return base::z85_encode(bytes);
}

bool invoke_key_matches(std::string_view expected, std::string_view received)
{
    // Every byte of `expected` is looked at whatever `received` holds; the volatile
    // accumulator keeps the compiler from turning the loop into an early exit.
    volatile unsigned char difference = expected.size() == received.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto r = i < received.size() ? static_cast<unsigned char>(received[i]) : 0;
        difference = static_cast<unsigned char>(difference | (static_cast<unsigned char>(expected[i]) ^ r));
    }
    return difference == 0;
}

}  // namespace velquora::bridge
