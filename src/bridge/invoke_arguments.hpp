/*
 * Turns one member of a request's JSON body into a C++ value. Both templates let
 * detail::find_member locate the member, then have nlohmann's get<T>() convert it and turn its
 * exceptions into an error result. They part ways only on a member that is absent or null.
 */
#pragma once
// Template bodies of argument() and optional_argument(); included by invoke.hpp.

#include <optional>

#include "base/text_format.hpp"

namespace velquora::bridge {

namespace detail {
std::unexpected<base::Error> invalid_args(std::string_view key, std::string_view command,
                                          std::string_view why);
// The member, null when absent; an error when the body is bytes.
base::Result<const nlohmann::json*> find_member(const InvokeRequest& request, std::string_view command,
                                                std::string_view key);
}  // namespace detail

template <typename T>
base::Result<std::optional<T>> optional_argument(const InvokeRequest& request, std::string_view command,
                                                 std::string_view key)
{
    auto member = detail::find_member(request, command, key);
    if (!member)
        return std::unexpected(member.error());
    // The pointer test must come first, since it guards the dereference after it.
    if (*member == nullptr || (*member)->is_null())
        return std::optional<T>();
    try {
        return std::optional<T>((*member)->template get<T>());
    } catch (const nlohmann::json::exception& e) {
        return detail::invalid_args(key, command, e.what());
    }
}

template <typename T>
base::Result<T> argument(const InvokeRequest& request, std::string_view command, std::string_view key)
{
    auto member = detail::find_member(request, command, key);
    if (!member)
        return std::unexpected(member.error());
    // Only absence is refused here. A JSON null goes on to get<T>(), so the target type decides
    // whether null is acceptable.
    if (*member == nullptr)
        return detail::invalid_args(key, command,
                                    base::format("command {} missing required key {}", command, key));
    try {
        return (*member)->template get<T>();
    } catch (const nlohmann::json::exception& e) {
        // A member of the wrong type, such as a string where T is a number, ends here with
        // nlohmann's message as the reason.
        return detail::invalid_args(key, command, e.what());
    }
}

}  // namespace velquora::bridge
