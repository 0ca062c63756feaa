// What pages send to the event system and in the bridge's numeric headers: an
// event name, an event target as JSON, and a decimal number as the callback and
// channel-id headers carry it. Input: the three fields, split at zero bytes.
//   - the two name checks agree, and an accepted name holds no ASCII character
//     besides letters, digits and `-/:_`;
//   - a target that parses writes back to JSON that parses to the same target;
//   - the decimal reader agrees with std::from_chars on the same digits.
#include <charconv>

#include <nlohmann/json.hpp>

#include "bridge/events.hpp"
#include "bridge/invoke.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

namespace {

void check_name(std::string_view name)
{
    const bool valid = bridge::is_valid_event_name(name);
    if (valid != bridge::check_event_name(name).has_value())
        fuzz::finding();
    if (!valid)
        return;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool allowed = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!allowed)
            fuzz::finding();
    }
}

void check_target(std::string_view text)
{
    const auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return;
    const auto target = bridge::parse_event_target(value);
    if (!target)
        return;
    const auto again = bridge::parse_event_target(bridge::to_json(*target));
    if (!again || *again != *target)
        fuzz::finding();
}

void check_decimal(std::string_view text)
{
    std::optional<std::uint32_t> expected;
    std::string_view digits = text;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!digits.empty() && digits.front() >= '0' && digits.front() <= '9' && error == std::errc() &&
        end == digits.data() + digits.size())
        expected = value;
    if (bridge::parse_u32_decimal(text) != expected)
        fuzz::finding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 3);
    check_name(parts[0]);
    if (parts.size() > 1)
        check_target(parts[1]);
    if (parts.size() > 2)
        check_decimal(parts[2]);
    return 0;
}
