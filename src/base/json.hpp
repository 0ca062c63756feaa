#pragma once
// nlohmann::json at the edge: parse failures become Errors, dumping never throws.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace velquora::base {

// The library's own message is the error text.
inline Result<nlohmann::json> parse_json(std::string_view text)
{
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
}

// Compact JSON text; invalid UTF-8 inside strings is written as U+FFFD instead of
// throwing.
inline std::string dump_json(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace velquora::base
