#pragma once
// The message transport: the page's fallback once the `ipc` scheme failed. Each
// invocation arrives as JSON text through window.ipc.postMessage; the answer goes
// back as a script evaluated in the web view.

#include <cstdint>
#include <memory>
#include <string>

#include "bridge/bridge.hpp"
#include "bridge/channel_data.hpp"
#include "shell/app.hpp"

namespace velquora::bridge {

shell::MessageHandler make_message_handler(std::shared_ptr<Bridge> bridge,
                                           std::shared_ptr<ChannelDataQueue> queue);

// The script that hands `response` to the page on the message transport, queueing
// large bodies in `queue` when a response channel may be used.
std::string message_answer_script(const InvokeResponse& response, std::uint32_t callback, std::uint32_t error,
                                  bool response_channel, ChannelDataQueue& queue);

// The response channel: one result handed to `callback` inline when small, else
// queued and fetched by the page.
std::string response_channel_script(const InvokeResponse& response, std::uint32_t callback,
                                    ChannelDataQueue& queue);

}  // namespace velquora::bridge
