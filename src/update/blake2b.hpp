#pragma once
// BLAKE2b-512, unkeyed (RFC 7693), fed in pieces. Packages are hashed with it
// before the Ed25519 check; it is our own because the portable 64-bit form runs
// about twice as fast here as the cryptographic library's vectorised one, and
// the digest of a large package is most of the cost of verifying it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velquora::update {

class Blake2b512 {
  public:
    static constexpr std::size_t kDigestBytes = 64;
    using Digest = std::array<std::uint8_t, kDigestBytes>;

    Blake2b512();
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far; the object is spent afterwards.
    [[nodiscard]] Digest finish();

    static Digest digest(std::span<const std::uint8_t> bytes);

  private:
    static constexpr std::size_t kBlockBytes = 128;
    void compress(const std::uint8_t* block, bool last);
    void count(std::size_t bytes);

    std::array<std::uint64_t, 8> h_{};
    std::uint64_t t0_ = 0;  // bytes hashed so far, low and high words
    std::uint64_t t1_ = 0;
    std::array<std::uint8_t, kBlockBytes> pending_{};
    std::size_t pending_size_ = 0;
};

}  // namespace velquora::update
