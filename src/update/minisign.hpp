#pragma once
// Verification of update packages against a minisign signature: Ed25519 over the
// bytes ("Ed") or over their BLAKE2b-512 digest ("ED"), plus the global signature
// that authenticates the trusted comment.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "update/blake2b.hpp"

namespace velquora::update {

inline constexpr std::string_view kMinisignEncodingError = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignVerificationError = "The signature verification failed";
inline constexpr std::string_view kMinisignKeyMismatchError =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignAlgorithmError =
    "This signature algorithm is not supported by this implementation";

// A signature and its public key, read from their settings texts (each the
// base64 of a minisign file) and checked to belong together, ready to verify
// any number of packages.
class PackageVerifier {
  public:
    static base::Result<PackageVerifier> create(std::string_view signature_field,
                                                std::string_view public_key_setting);

    base::Result<void> verify(std::span<const std::uint8_t> package) const;

    // The same check for a package that arrives in pieces: each piece is hashed
    // while it is still in the cache ("ED"); finish() is given the whole package,
    // which only the plain form ("Ed") reads again.
    class Stream {
      public:
        explicit Stream(const PackageVerifier& verifier);
        void update(std::span<const std::uint8_t> piece);
        base::Result<void> finish(std::span<const std::uint8_t> package);

      private:
        const PackageVerifier* verifier_;
        Blake2b512 hash_;
    };
    [[nodiscard]] Stream stream() const { return Stream(*this); }

    // Whether the signature is made over the BLAKE2b-512 digest ("ED").
    [[nodiscard]] bool prehashed() const noexcept { return prehashed_; }

  private:
    PackageVerifier() = default;
    base::Result<void> check(std::span<const std::uint8_t> message) const;

    std::array<std::uint8_t, 32> public_key_{};
    std::array<std::uint8_t, 64> signature_{};
    std::array<std::uint8_t, 64> global_signature_{};
    std::string trusted_comment_;
    bool prehashed_ = false;
};

// Verifies `package` against the signature field of a release manifest and the
// public key setting; succeeds only when both signatures hold.
base::Result<void> verify_package(std::span<const std::uint8_t> package, std::string_view signature_field,
                                  std::string_view public_key_setting);

}  // namespace velquora::update
