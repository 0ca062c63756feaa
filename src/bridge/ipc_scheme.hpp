#pragma once
// The `ipc` custom scheme: the page's first transport. A POST carries one
// invocation (command in the path, identifiers and key in headers, arguments in
// the body); the answer is the HTTP response.

#include <memory>

#include "bridge/bridge.hpp"
#include "shell/app.hpp"

namespace velquora::bridge {

inline constexpr std::string_view ipc_scheme = "ipc";

shell::UriSchemeHandler make_ipc_scheme_handler(std::shared_ptr<Bridge> bridge);

// The HTTP answer of one invocation's response.
platform::SchemeResponse ipc_answer(InvokeResponse response);

}  // namespace velquora::bridge
