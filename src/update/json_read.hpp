#pragma once
// Field readers for the update service's JSON inputs, worded the way a strict
// record reader words its complaints ("missing field `x`", "invalid type: ...").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace velquora::update::json_read {

// "invalid type: integer `5`, expected a string" and the like.
base::Error invalid_type(const nlohmann::json& value, std::string_view expected);

base::Result<const nlohmann::json*> object(const nlohmann::json& value, std::string_view what);

// The member, or nothing when it is absent or null.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

base::Result<std::string> string(const nlohmann::json& value);
base::Result<std::optional<std::string>> optional_string(const nlohmann::json& object, std::string_view key);
base::Result<std::string> required_string(const nlohmann::json& object, std::string_view key);
base::Result<std::vector<std::string>> string_list(const nlohmann::json& value);

}  // namespace velquora::update::json_read
