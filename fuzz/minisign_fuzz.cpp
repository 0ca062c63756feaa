// Minisign signature and public-key files (the fields carry them in base64) and
// the package they cover: reading never crashes, and checking the package whole or
// in pieces gives the same answer.
#include "base/base64.hpp"
#include "fuzz_input.hpp"
#include "update/minisign.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 3);
    if (parts.size() < 2)
        return 0;
    const auto verifier =
        update::PackageVerifier::create(base::base64::encode(parts[0]), base::base64::encode(parts[1]));
    if (!verifier)
        return 0;
    const std::string_view package = parts.size() == 3 ? parts[2] : std::string_view();
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
    const bool whole = verifier->verify(bytes).has_value();
    auto stream = verifier->stream();
    stream.update(bytes.first(bytes.size() / 2));
    stream.update(bytes.subspan(bytes.size() / 2));
    if (stream.finish(bytes).has_value() != whole)
        fuzz::finding();
    return 0;
}
