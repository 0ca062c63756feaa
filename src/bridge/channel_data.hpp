#pragma once
// The channel data queue: bodies too large to travel inside an evaluated script
// wait here under a numeric data id until the page fetches them once with
// `plugin:__SHELL_CHANNEL__|fetch`. One queue per application (managed state),
// shared by every channel and response; safe from any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "bridge/invoke.hpp"

namespace velquora::bridge {

class ChannelDataQueue {
  public:
    // Stores the body and returns its new data id. Ids come from one counter that
    // wraps after 4294967295; an id still waiting is skipped, never overwritten.
    std::uint32_t push(InvokeResponse body);
    // Removes and returns the body stored under `id`, once.
    std::optional<InvokeResponse> take(std::uint32_t id);

    [[nodiscard]] std::size_t size() const;

  private:
    mutable std::mutex mutex_;
    std::uint32_t next_ = 0;
    std::map<std::uint32_t, InvokeResponse> entries_;
};

// The application's queue; made and managed by install() (bridge/install.hpp).
std::shared_ptr<ChannelDataQueue> channel_data(const shell::App& app);

}  // namespace velquora::bridge
