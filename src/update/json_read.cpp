/*
 * Turns JSON values into typed results, or into errors that name both what was found and what was
 * expected. The string readers share one type check: the optional and required forms look up a key
 * and hand its value on to the plain one. A lookup in a value that is not an object finds nothing,
 * so callers check the type first.
 */
#include "update/json_read.hpp"

namespace velquora::update::json_read {

base::Error invalid_type(const nlohmann::json& value, std::string_view expected)
{
    std::string found;
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        found = "null";
        break;
    case nlohmann::json::value_t::boolean:
        found = base::format("boolean `{}`", value.get<bool>());
        break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        found = base::format("integer `{}`", value.dump());
        break;
    case nlohmann::json::value_t::number_float:
        found = base::format("floating point `{}`", value.dump());
        break;
    case nlohmann::json::value_t::string:
        // dump() already adds the double quotes and escapes, so the text "5" reads as string "5"
        // while the number reads as integer `5`.
        found = base::format("string {}", value.dump());
        break;
    case nlohmann::json::value_t::array:
        found = "sequence";
        break;
    case nlohmann::json::value_t::object:
        found = "map";
        break;
    default:
        found = "value";
        break;
    }
    return base::Error::format("invalid type: {}, expected {}", found, expected);
}

base::Result<const nlohmann::json*> object(const nlohmann::json& value, std::string_view what)
{
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, what));
    }
    return &value;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    // Points into the caller's document, so it is valid only while that document lives unchanged.
    return &*found;
}

base::Result<std::string> string(const nlohmann::json& value)
{
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a string"));
    }
    return value.get<std::string>();
}

base::Result<std::optional<std::string>> optional_string(const nlohmann::json& object, std::string_view key)
{
    const nlohmann::json* value = member(object, key);
    if (value == nullptr) {
        return std::optional<std::string>();
    }
    return string(*value);
}

base::Result<std::string> required_string(const nlohmann::json& object, std::string_view key)
{
    // Looks the key up directly instead of through member(), so an explicit null is reported as a
    // wrong type and not as a missing field.
    const auto found = object.find(key);
    if (found == object.end()) {
        return base::fail("missing field `{}`", key);
    }
    return string(*found);
}

base::Result<std::vector<std::string>> string_list(const nlohmann::json& value)
{
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence"));
    }
    std::vector<std::string> out;
    for (const auto& item : value) {
        // One item that is not a string fails the whole list; an empty array gives an empty list.
        auto text = string(item);
        if (!text) {
            return std::unexpected(text.error());
        }
        out.push_back(std::move(*text));
    }
    return out;
}

}  // namespace velquora::update::json_read
