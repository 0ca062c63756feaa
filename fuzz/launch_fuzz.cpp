// What a second launch brings: the hand-off data another process sends, the
// command line a link arrives on, and the deep-link event payload. The hand-off
// text read back is always valid UTF-8 and, with its arguments, writes back to
// text that reads the same.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "desktop/deep_link.hpp"
#include "desktop/single_instance.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

namespace {

bool valid_utf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        // No overlong forms, no surrogates, nothing above U+10FFFF.
        const auto second = length > 1 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
            return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto text = fuzz::as_text(data, size);

    const auto launch = desktop::parse_handoff_data(text);
    if (!valid_utf8(launch.working_directory))
        fuzz::finding();
    for (const auto& argument : launch.arguments)
        if (!valid_utf8(argument))
            fuzz::finding();
    // A sender always has at least its program path to hand over.
    if (!launch.arguments.empty() && !(desktop::parse_handoff_data(desktop::handoff_data(
                                           launch.working_directory, launch.arguments)) == launch))
        fuzz::finding();

    const auto parts = fuzz::fields(text, 4);
    const std::vector<std::string> arguments(parts.begin(), parts.end());
    const std::vector<std::string> schemes{"velquora", "https"};
    if (const auto link = desktop::link_from_arguments(arguments, schemes)) {
        if (link->scheme() != "velquora" && link->scheme() != "https")
            fuzz::finding();
    }

    if (const auto payload = base::parse_json(text))
        (void)desktop::decode_links(*payload);
    return 0;
}
