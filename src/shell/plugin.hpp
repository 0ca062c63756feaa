#pragma once
// A plugin: a named facility registered on the builder and initialised, in
// registration order, when the application is built.

#include <string_view>

#include "base/error.hpp"

namespace velquora::shell {

class App;

class Plugin {
  public:
    virtual ~Plugin() = default;
    // The name pages use in `plugin:<name>|<command>` ("deep-link", "updater", …).
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Runs once when the application is built, before any window exists. A failure
    // ends the start-up.
    virtual base::Result<void> initialize(App& /*app*/) { return {}; }
};

}  // namespace velquora::shell
