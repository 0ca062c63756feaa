// The text encodings: base64 and Z85 decode only canonical text (decoding then
// encoding gives the input back), percent-decoding never grows its input, and
// encoding any bytes decodes to the same bytes.
#include <vector>

#include "base/base64.hpp"
#include "base/percent.hpp"
#include "base/z85.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::as_text(data, size);
    const std::span<const std::uint8_t> bytes(data, size);

    if (const auto decoded = base::base64::decode(text); decoded && base::base64::encode(*decoded) != text)
        fuzz::finding();
    const auto encoded = base::base64::decode(base::base64::encode(bytes));
    if (!encoded || !std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()))
        fuzz::finding();

    if (const auto decoded = base::z85_decode(text)) {
        const auto again = base::z85_encode(*decoded);
        if (!again || *again != text)
            fuzz::finding();
    }
    const auto as_bytes = std::as_bytes(bytes);
    if (const auto z85 = base::z85_encode(as_bytes)) {
        const auto back = base::z85_decode(*z85);
        if (!back || !std::equal(back->begin(), back->end(), as_bytes.begin(), as_bytes.end()))
            fuzz::finding();
    }

    if (base::percent_decode(text).size() > text.size())
        fuzz::finding();
    const auto percent = base::percent_encode(text, base::c0_control_encode_set);
    if (base::percent_decode(percent) != text && text.find('%') == std::string_view::npos)
        fuzz::finding();
    return 0;
}
