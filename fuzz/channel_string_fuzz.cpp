// The channel strings pages send in place of a callback: whatever parses names a
// callback that prints back to an equal channel string.
#include <fmt/format.h>

#include "bridge/channel.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::as_text(data, size);
    const auto id = bridge::parse_channel_string(text);
    if (!id)
        return 0;
    const auto again = bridge::parse_channel_string(fmt::format("{}{}", bridge::channel_prefix, *id));
    if (!again || *again != *id)
        fuzz::finding();
    return 0;
}
