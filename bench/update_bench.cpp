// Verification of update packages held in memory, for both signature forms.
// The key pair is made here with libsodium; the texts are laid out as minisign
// writes them.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "update/minisign.hpp"

namespace {

using velquora::base::base64::encode;

// Both fields are base64 over a whole minisign text, whose key and signature lines are base64
// themselves.
struct Signed {
    std::string signature_field;
    std::string key_setting;
};

// Makes a new key pair on each call, so a signature verifies only with the key returned beside it.
Signed sign(const std::vector<std::uint8_t>& package, bool prehashed)
{
    // sodium_init returns 1 when already initialised, so repeated calls pass; only a negative
    // value is a failure.
    if (sodium_init() < 0) {
        std::abort();
    }
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
    crypto_sign_keypair(pk.data(), sk.data());
    // The same eight bytes go into the key and the signature. The key's comment shows them as a
    // little-endian number, last byte first.
    const std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";

    // 2 + 8 + 32 = 42 bytes, which encode to 56 characters.
    std::string key_bytes = "Ed" + key_id + std::string(pk.begin(), pk.end());
    const std::string key_text =
        "untrusted comment: minisign public key 0807060504030201\n" + encode(key_bytes) + "\n";

    std::array<std::uint8_t, 64> digest{};
    const std::uint8_t* message = package.data();
    std::size_t length = package.size();
    // The prehashed form signs the 64-byte BLAKE2b digest, the legacy form the package itself.
    if (prehashed) {
        crypto_generichash_blake2b(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
        message = digest.data();
        length = digest.size();
    }
    std::array<std::uint8_t, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, message, length, sk.data());
    const std::string comment = "timestamp:1700000000\tfile:package.msi\thashed";
    // The second signature covers the first signature's 64 bytes followed by the comment, without
    // its "trusted comment: " label.
    std::string global_message(signature.begin(), signature.end());
    global_message += comment;
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_message.data()),
                         global_message.size(), sk.data());

    // Here the tag tells the forms apart, "ED" for prehashed and "Ed" for legacy, while the key is
    // tagged "Ed" in both cases.
    const std::string signature_bytes =
        std::string(prehashed ? "ED" : "Ed") + key_id + std::string(signature.begin(), signature.end());
    const std::string signature_text = "untrusted comment: signature from minisign secret key\n" +
                                       encode(signature_bytes) + "\ntrusted comment: " + comment + "\n" +
                                       encode(std::string(global.begin(), global.end())) + "\n";
    return {encode(signature_text), encode(key_text)};
}

void verify(benchmark::State& state, bool prehashed)
{
    std::vector<std::uint8_t> package(static_cast<std::size_t>(state.range(0)));
    // A repeatable fill from bits 24 to 31 of the product: i = 1 gives 0x9E, i = 2 gives 0x3C.
    for (std::size_t i = 0; i < package.size(); ++i) {
        package[i] = static_cast<std::uint8_t>(i * 2654435761U >> 24);
    }
    // Signing happens before the loop, so it is not timed.
    const Signed texts = sign(package, prehashed);
    for (auto _ : state) {
        auto result = velquora::update::verify_package(package, texts.signature_field, texts.key_setting);
        if (!result) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(result.error().text().c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    // Iterations times package size lets the library report throughput in bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_VerifyPrehashed(benchmark::State& state)
{
    verify(state, true);
}
void BM_VerifyLegacy(benchmark::State& state)
{
    verify(state, false);
}

// The sizes are 64 KiB, 16 MiB and 200 MiB; the legacy form stops at 16 MiB.
BENCHMARK(BM_VerifyPrehashed)->Arg(64 << 10)->Arg(16 << 20)->Arg(200 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyLegacy)->Arg(64 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
