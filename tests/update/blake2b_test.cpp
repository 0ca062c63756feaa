/*
 * Checks the BLAKE2b-512 code against a published digest and against b2sum run on the build
 * machine. For a range of lengths the same bytes go to b2sum through a file, to the one-shot
 * digest, and to the incremental update and finish calls, and the results must agree.
 */
#include "update/blake2b.hpp"

#include <cstdio>
#include <memory>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using velquora::test::bytes_of;
using velquora::test::ScratchDir;
using velquora::test::write_file;
using velquora::update::Blake2b512;

std::string hex(const Blake2b512::Digest& digest)
{
    std::string text;
    for (const auto byte : digest) {
        text += fmt::format("{:02x}", byte);
    }
    return text;
}

// coreutils' b2sum computes the same unkeyed BLAKE2b-512.
std::string b2sum(const std::filesystem::path& file)
{
    // The digest is 64 bytes, so 128 hex digits; the file name b2sum prints after it is cut off.
    return velquora::test::must_run_host({"b2sum", velquora::test::host_path(file)}).substr(0, 128);
}

TEST(Blake2b512, MatchesThePublishedVector)
{
    // RFC 7693, Appendix A.
    EXPECT_EQ(hex(Blake2b512::digest(bytes_of("abc"))),
              "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
              "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

TEST(Blake2b512, AgreesWithB2sumWhateverThePieces)
{
    // Lengths around the 128-byte block, where the held-back last block matters,
    // fed whole and in uneven pieces.
    const ScratchDir dir;
    for (const std::size_t length : {0, 1, 127, 128, 129, 255, 256, 257, 1000, 70001}) {
        std::vector<std::uint8_t> data(length);
        for (std::size_t i = 0; i < length; ++i) {
            // Bits 24 to 31 of the product give varied but repeatable bytes: index 1 gives 158,
            // index 2 gives 316, cut to 60.
            data[i] = static_cast<std::uint8_t>(i * 2654435761U >> 24);
        }
        write_file(dir / "data", std::string(data.begin(), data.end()));
        const std::string expected = b2sum(dir / "data");
        EXPECT_EQ(hex(Blake2b512::digest(data)), expected) << length;
        for (const std::size_t piece : {1, 7, 128, 129, 4096}) {
            Blake2b512 hash;
            for (std::size_t offset = 0; offset < length; offset += piece) {
                // The last piece may be short: 1000 bytes in pieces of 129 end with 97.
                hash.update(std::span(data).subspan(offset, std::min(piece, length - offset)));
            }
            // An empty update must not change the digest; for length 0 it is the only update.
            hash.update({});
            EXPECT_EQ(hex(hash.finish()), expected) << length << " in pieces of " << piece;
        }
    }
}

}  // namespace
