#include "update/blake2b.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace velquora::update {
namespace {

constexpr std::array<std::uint64_t, 8> kIv = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

// Message word order per round; rounds 10 and 11 repeat rounds 0 and 1.
constexpr std::uint8_t kSigma[12][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
    {11, 8, 12, 0, 5, 2, 15, 13, 10, 14, 3, 6, 7, 1, 9, 4},
    {7, 9, 3, 1, 13, 12, 11, 14, 2, 6, 5, 10, 4, 0, 15, 8},
    {9, 0, 5, 7, 2, 4, 10, 15, 14, 1, 11, 12, 6, 8, 3, 13},
    {2, 12, 6, 10, 0, 11, 8, 3, 4, 13, 7, 5, 15, 14, 1, 9},
    {12, 5, 1, 15, 14, 13, 4, 10, 0, 7, 6, 3, 9, 2, 8, 11},
    {13, 11, 7, 14, 12, 1, 3, 9, 5, 0, 15, 4, 8, 6, 2, 10},
    {6, 15, 14, 9, 11, 3, 0, 8, 12, 2, 13, 7, 1, 4, 10, 5},
    {10, 2, 8, 4, 7, 6, 1, 5, 15, 11, 9, 14, 3, 12, 13, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {14, 10, 4, 8, 9, 15, 13, 6, 1, 12, 0, 2, 11, 7, 5, 3},
};

std::uint64_t load_le64(const std::uint8_t* p)
{
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, p, sizeof value);
    } else {
        for (int i = 7; i >= 0; --i) {
            value = (value << 8) | p[i];
        }
    }
    return value;
}

// One quarter-round on the columns or diagonals (a, b, c, d) with message words x, y.
[[gnu::always_inline]] inline void mix(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t& d,
                                       std::uint64_t x, std::uint64_t y)
{
    a = a + b + x;
    d = std::rotr(d ^ a, 32);
    c = c + d;
    b = std::rotr(b ^ c, 24);
    a = a + b + y;
    d = std::rotr(d ^ a, 16);
    c = c + d;
    b = std::rotr(b ^ c, 63);
}

// One round. The round number is a template argument and everything is inlined,
// so that the message word indices are constants and the state stays in
// registers: a loop over the rounds, or an out-of-line round, costs a fifth more.
template <std::size_t R>
[[gnu::always_inline]] inline void round(std::uint64_t (&v)[16], const std::uint64_t (&m)[16])
{
    constexpr const std::uint8_t* s = kSigma[R];
    mix(v[0], v[4], v[8], v[12], m[s[0]], m[s[1]]);
    mix(v[1], v[5], v[9], v[13], m[s[2]], m[s[3]]);
    mix(v[2], v[6], v[10], v[14], m[s[4]], m[s[5]]);
    mix(v[3], v[7], v[11], v[15], m[s[6]], m[s[7]]);
    mix(v[0], v[5], v[10], v[15], m[s[8]], m[s[9]]);
    mix(v[1], v[6], v[11], v[12], m[s[10]], m[s[11]]);
    mix(v[2], v[7], v[8], v[13], m[s[12]], m[s[13]]);
    mix(v[3], v[4], v[9], v[14], m[s[14]], m[s[15]]);
}

template <std::size_t... R>
inline void all_rounds(std::uint64_t (&v)[16], const std::uint64_t (&m)[16], std::index_sequence<R...>)
{
    (round<R>(v, m), ...);
}

}  // namespace

Blake2b512::Blake2b512() : h_(kIv)
{
    // Parameter block: digest length 64, no key, fan-out and depth 1.
    h_[0] ^= 0x01010000ULL ^ kDigestBytes;
}

void Blake2b512::count(std::size_t bytes)
{
    t0_ += bytes;
    if (t0_ < bytes) {
        ++t1_;
    }
}

void Blake2b512::compress(const std::uint8_t* block, bool last)
{
    std::uint64_t m[16];
    for (int i = 0; i < 16; ++i) {
        m[i] = load_le64(block + 8 * i);
    }
    std::uint64_t v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = h_[i];
        v[i + 8] = kIv[i];
    }
    v[12] ^= t0_;
    v[13] ^= t1_;
    if (last) {
        v[14] = ~v[14];
    }
    all_rounds(v, m, std::make_index_sequence<12>{});
    for (int i = 0; i < 8; ++i) {
        h_[i] ^= v[i] ^ v[i + 8];
    }
}

void Blake2b512::update(std::span<const std::uint8_t> bytes)
{
    // The last block is compressed differently, so a full block is held back
    // until more bytes show that it is not the last.
    const std::uint8_t* p = bytes.data();
    std::size_t left = bytes.size();
    if (left == 0) {
        return;
    }
    if (pending_size_ > 0 || left <= kBlockBytes) {
        const std::size_t take = std::min(left, kBlockBytes - pending_size_);
        std::memcpy(pending_.data() + pending_size_, p, take);
        pending_size_ += take;
        p += take;
        left -= take;
        if (left == 0) {
            return;
        }
        count(kBlockBytes);
        compress(pending_.data(), false);
        pending_size_ = 0;
    }
    while (left > kBlockBytes) {
        count(kBlockBytes);
        compress(p, false);
        p += kBlockBytes;
        left -= kBlockBytes;
    }
    std::memcpy(pending_.data(), p, left);
    pending_size_ = left;
}

Blake2b512::Digest Blake2b512::finish()
{
    count(pending_size_);
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.end(), std::uint8_t{0});
    compress(pending_.data(), true);
    Digest digest{};
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        digest[i] = static_cast<std::uint8_t>(h_[i / 8] >> (8 * (i % 8)));
    }
    return digest;
}

Blake2b512::Digest Blake2b512::digest(std::span<const std::uint8_t> bytes)
{
    Blake2b512 hash;
    hash.update(bytes);
    return hash.finish();
}

}  // namespace velquora::update
