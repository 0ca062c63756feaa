#pragma once
// Ordered channels: a stream of messages from a native command to one page-side
// handler. The page passes a channel as a command argument "__CHANNEL__:<id>",
// where <id> is a callback identifier it registered; each send evaluates a
// runCallback of that identifier with { message, index } (large bodies are queued
// and fetched by the page), and the end marker { end: true, index: <count> } goes
// when the native channel is closed or dropped. The page restores the order by
// index.
//
// Threads: send() and close() may be called from any thread; the scripts reach the
// web view through the ScriptSink (see web_view_sink).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "bridge/channel_data.hpp"
#include "bridge/events.hpp"
#include "bridge/invoke.hpp"

namespace velquora::bridge {

inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// The callback identifier of a channel string; "invalid channel string" when the
// prefix is missing, "invalid channel ID" when no unsigned 32-bit decimal number
// (a single leading `+` allowed) follows it.
base::Result<std::uint32_t> parse_channel_string(std::string_view text);

class Channel {
  public:
    Channel(ScriptSink sink, std::string webview_label, std::uint32_t callback,
            std::shared_ptr<ChannelDataQueue> queue);
    Channel(Channel&& other) noexcept;
    Channel& operator=(Channel&& other) noexcept;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    // Closes the channel.
    ~Channel();

    [[nodiscard]] std::uint32_t callback() const { return state_ ? state_->callback : 0; }
    [[nodiscard]] const std::string& webview_label() const;

    void send(const nlohmann::json& message);
    void send_json_text(std::string json_text);
    void send_raw(std::string bytes);
    // Sends the end marker; later sends and closes do nothing.
    void close();

  private:
    struct State {
        ScriptSink sink;
        std::string webview_label;
        std::uint32_t callback;
        std::shared_ptr<ChannelDataQueue> queue;
        std::mutex mutex;
        std::uint32_t counter = 0;
        bool closed = false;
    };
    void deliver(InvokeResponse body);

    // Behind a pointer so that the channel can move while the state's lock exists.
    std::unique_ptr<State> state_;
};

// The channel named by the argument `key` of a command, bound to the calling web
// view of `context`. Failures read "invalid args `{key}` for command `{command}`: …".
base::Result<Channel> channel_argument(CommandContext& context, const InvokeRequest& request,
                                       std::string_view command, std::string_view key);

}  // namespace velquora::bridge
