#pragma once
// The `event` plugin: the commands pages use to listen, unlisten and emit
// (`plugin:event|listen`, `unlisten`, `emit`, `emit_to`), and its page script,
// which gives pages `window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener`.

#include <memory>
#include <string_view>

#include "bridge/events.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

class EventPlugin final : public CommandPlugin {
  public:
    explicit EventPlugin(std::shared_ptr<Events> events) : events_(std::move(events)) {}

    [[nodiscard]] std::string_view name() const override { return "event"; }
    // Connects the events to the application's web views.
    base::Result<void> initialize(shell::App& app) override;
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override;
    [[nodiscard]] std::string_view page_script() const override;

  private:
    std::shared_ptr<Events> events_;
};

}  // namespace velquora::bridge
