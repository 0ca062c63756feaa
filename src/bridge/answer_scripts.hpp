#pragma once
// Scripts the native side evaluates in a page to hand it an answer or a message:
// the runCallback call, the JSON.parse form of large values, bytes as a JSON array,
// and the fetch of a queued body.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquora::bridge {

inline constexpr std::string_view fetch_channel_data_command = "plugin:__SHELL_CHANNEL__|fetch";
inline constexpr std::string_view channel_id_header = "Shell-Channel-Id";

// Bodies up to these sizes travel inside the evaluated script; larger ones are
// queued and fetched through the `ipc` scheme.
inline constexpr std::size_t max_inline_json_bytes = 8191;
inline constexpr std::size_t max_inline_raw_bytes = 1023;

// JSON objects and arrays above this size reach the page through its JSON parser
// rather than as a script literal, unless the parser call would exceed the limit.
inline constexpr std::size_t json_parse_threshold_bytes = 10240;
inline constexpr std::size_t max_json_parse_call_chars = 1073741821;

// "window.__SHELL_INTERNALS__.runCallback({id}, {value})".
std::string run_callback_script(std::uint32_t id, std::string_view value);

// The value to pass to runCallback for JSON text: the text itself, or, when it is
// longer than json_parse_threshold_bytes and starts with `{` or `[`, a JSON.parse
// call on it as a single-quoted literal (the plain text again when that call would
// be longer than `limit`).
std::string callback_value(std::string_view json_text, std::size_t limit = max_json_parse_call_chars);

// `text` as the inside of a single-quoted JavaScript literal: backslash and single
// quote escaped, and line breaks written as escapes so that the literal stays on
// one line whatever whitespace the JSON text carries between its tokens.
std::string single_quoted_body(std::string_view text);

// The bytes as a JSON array of numbers: "[1,2,3]".
std::string bytes_as_json_array(std::string_view bytes);

// Fetches the queued body `data_id` and passes it to runCallback(callback, …): as
// the value itself, or, with `index`, as `{ message: response, index: N }`.
std::string fetch_channel_data_script(std::uint32_t data_id, std::uint32_t callback,
                                      std::optional<std::uint32_t> index = std::nullopt);

}  // namespace velquora::bridge
