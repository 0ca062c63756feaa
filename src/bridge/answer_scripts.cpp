/*
 * Builds JavaScript source as strings; nothing here evaluates it. An answer either sits in the
 * runCallback call itself, with callback_value choosing how large JSON is written, or is left for
 * the page to fetch by id through fetch_channel_data_script. The functions keep no state.
 */
#include "bridge/answer_scripts.hpp"

#include "base/text_format.hpp"

namespace velquora::bridge {

// `value` is inserted unquoted and unescaped, so it must already be a valid JavaScript expression.
std::string run_callback_script(std::uint32_t id, std::string_view value)
{
    return base::format("window.__SHELL_INTERNALS__.runCallback({}, {})", id, value);
}

std::string single_quoted_body(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string callback_value(std::string_view json_text, std::size_t limit)
{
    // The size test comes first and also keeps front() from being called on empty text.
    if (json_text.size() <= json_parse_threshold_bytes ||
        (json_text.front() != '{' && json_text.front() != '['))
        return std::string(json_text);
    std::string call = "JSON.parse('";
    call += single_quoted_body(json_text);
    call += "')";
    // Measured after escaping, which can double the text, and with the 14 characters of the
    // wrapper included.
    if (call.size() > limit)
        return std::string(json_text);
    return call;
}

std::string bytes_as_json_array(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 4 + 2);
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        // Without the cast, byte 0xFF would come out as -1 instead of 255 where char is signed.
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out += ']';
    return out;
}

std::string fetch_channel_data_script(std::uint32_t data_id, std::uint32_t callback,
                                      std::optional<std::uint32_t> index)
{
    const std::string delivered =
        index ? base::format("{{ message: response, index: {} }}", *index) : std::string("response");
    // A rejected invoke skips the `then` step, so runCallback is not reached and the error goes to
    // the console.
    return base::format("window.__SHELL_INTERNALS__.invoke('{}', null, {{ headers: {{ '{}': '{}' }} }})"
                        ".then((response) => window.__SHELL_INTERNALS__.runCallback({}, {}))"
                        ".catch(console.error)",
                        fetch_channel_data_command, channel_id_header, data_id, callback, delivered);
}

}  // namespace velquora::bridge
