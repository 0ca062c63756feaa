#include "base/os_random.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

TEST(OsRandom, FillsWholeBuffersOfAnySize)
{
    // Sizes around getrandom's short-read limit for large requests (32 MiB - 1).
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{16}, std::size_t{4096}, std::size_t{(32U << 20) + 7}}) {
        SCOPED_TRACE(size);
        std::vector<std::byte> a(size, std::byte{0});
        std::vector<std::byte> b(size, std::byte{0});
        ASSERT_TRUE(fill_random(a).has_value());
        ASSERT_TRUE(fill_random(b).has_value());
        if (size >= 16) {
            EXPECT_NE(a, b);
            // The tail is written too: 16 zero bytes at the end by chance are out of reach.
            const auto tail = std::span(a).last(16);
            EXPECT_FALSE(
                std::all_of(tail.begin(), tail.end(), [](std::byte x) { return x == std::byte{0}; }));
        }
    }
}

}  // namespace
}  // namespace velquora::base
