/*
 * Checks a growing byte buffer that reports a failed allocation as an error value. Its contents
 * are compared after growth in pieces, after a refused reservation and after moves. The data comes
 * from pattern(), because a single repeated value would hide bytes that were copied to the wrong
 * place.
 */
#include "base/byte_buffer.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using velquora::base::ByteBuffer;

// Multiplies position plus seed by a large odd constant and keeps bits 24 to 31, so neighbouring
// bytes differ irregularly: a sum of 1 gives 158 and 2 gives 60. The same length and seed give the
// same bytes again.
std::vector<std::uint8_t> pattern(std::size_t length, std::size_t seed)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i + seed) * 2654435761U >> 24);
    }
    return bytes;
}

TEST(ByteBuffer, KeepsEveryByteAcrossGrowth)
{
    // Piece sizes that cross the small-block, page and huge-page sizes, with and
    // without room reserved first.
    struct Case {
        std::size_t reserve;
        std::vector<std::size_t> pieces;
    };
    // Reserving 300 for pieces of 100, 150 and 50 fills the room exactly; reserving 10 for 5, 5
    // and 5000 fills it and then outgrows it. A reservation of 0 must succeed as well.
    const Case cases[] = {
        {0, {1, 10, 100}},     {0, {65536, 1, 65535, 4097}},  {0, {1 << 20, 3 << 20, 1, (2 << 20) + 5}},
        {300, {100, 150, 50}}, {5 << 20, {3 << 20, 2 << 20}}, {10, {5, 5, 5000}},
    };
    for (const auto& c : cases) {
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.reserve(c.reserve).has_value());
        std::vector<std::uint8_t> expected;
        std::size_t seed = 0;
        for (const std::size_t piece : c.pieces) {
            // A new seed for each piece, so pieces that are swapped or written twice show up.
            const auto bytes = pattern(piece, ++seed);
            ASSERT_TRUE(buffer.append(bytes).has_value());
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        // Must stop the test on a mismatch: std::equal below takes no end for the buffer and would
        // read past a shorter one.
        ASSERT_EQ(buffer.size(), expected.size());
        EXPECT_GE(buffer.capacity(), std::max(c.reserve, expected.size()));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.bytes().begin()))
            << "reserve " << c.reserve << ", " << c.pieces.size() << " pieces";
    }
}

TEST(ByteBuffer, RefusesAnImpossibleSizeAndKeepsItsContents)
{
    ByteBuffer buffer;
    const auto bytes = pattern(1000, 1);
    ASSERT_TRUE(buffer.append(bytes).has_value());
    // With 64-bit sizes this is 2^63 - 1, more than an allocator can give.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    const auto refused = buffer.reserve(huge);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), "Cannot allocate " + std::to_string(huge) + " bytes of memory");
    ASSERT_EQ(buffer.size(), bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.bytes().begin()));
    // After the refusal the buffer must still be able to grow, not just keep its bytes.
    ASSERT_TRUE(buffer.append(bytes).has_value());
    EXPECT_EQ(buffer.size(), 2 * bytes.size());
}

TEST(ByteBuffer, MovesOwnership)
{
    ByteBuffer first;
    ASSERT_TRUE(first.append(pattern(5000, 3)).has_value());
    // Finding this address again after each move shows that the block changed hands and was not
    // copied.
    const std::uint8_t* data = first.data();
    ByteBuffer second(std::move(first));
    EXPECT_EQ(second.data(), data);
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is defined
    EXPECT_EQ(first.data(), nullptr);
    ByteBuffer third;
    // Gives the target contents of its own, which the move assignment has to replace rather than
    // extend.
    ASSERT_TRUE(third.append(pattern(10, 4)).has_value());
    third = std::move(second);
    EXPECT_EQ(third.data(), data);
    EXPECT_EQ(third.size(), 5000U);
}

}  // namespace
