#pragma once
// Built-in command groups of the bridge itself: the channel data fetch
// (`__SHELL_CHANNEL__`) and the resource table (`resources`).

#include <memory>

#include "bridge/channel_data.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

// `plugin:__SHELL_CHANNEL__|fetch`: hands a queued body to the page once.
class ChannelPlugin final : public CommandPlugin {
  public:
    explicit ChannelPlugin(std::shared_ptr<ChannelDataQueue> queue) : queue_(std::move(queue)) {}
    [[nodiscard]] std::string_view name() const override { return "__SHELL_CHANNEL__"; }
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override;

  private:
    std::shared_ptr<ChannelDataQueue> queue_;
};

// `plugin:resources|close` {rid}: drops an entry of the calling web view's table.
class ResourcesPlugin final : public CommandPlugin {
  public:
    [[nodiscard]] std::string_view name() const override { return "resources"; }
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override;
};

}  // namespace velquora::bridge
