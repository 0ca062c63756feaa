#pragma once
// What the fuzz targets share: the input as text, and the input cut into fields at
// zero bytes so one run can exercise a parser with several arguments.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

// At most `limit` fields; the last one keeps any further zero bytes.
inline std::vector<std::string_view> fields(std::string_view text, std::size_t limit)
{
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < limit) {
        const auto cut = text.find('\0');
        if (cut == std::string_view::npos)
            break;
        parts.push_back(text.substr(0, cut));
        text.remove_prefix(cut + 1);
    }
    parts.push_back(text);
    return parts;
}

// A broken invariant: libFuzzer records the input that caused it.
[[noreturn]] inline void finding()
{
    __builtin_trap();
}

}  // namespace velquora::fuzz
