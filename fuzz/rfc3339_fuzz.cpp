// RFC 3339 date-times: whatever parses and can be written reads back equal.
#include "base/rfc3339.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = base::parse_rfc3339(fuzz::as_text(data, size));
    if (!value)
        return 0;
    const auto text = base::format_rfc3339(*value);
    if (!text)
        return 0;
    const auto again = base::parse_rfc3339(*text);
    if (!again || !(*again == *value))
        fuzz::finding();
    return 0;
}
