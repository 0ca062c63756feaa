/*
 * Turns a page's channel string into a native sender whose messages reach the page as evaluated
 * scripts. `channel_argument` parses the string and builds the channel; the send methods all pass
 * through `deliver`, which takes the next index and picks between an inline script and the data
 * queue. `close` ends the stream with the number of indexes handed out, from which the page can
 * tell whether messages are still due.
 */
#include "bridge/channel.hpp"

#include <charconv>
#include <utility>

#include "base/json.hpp"
#include "base/text_format.hpp"
#include "bridge/answer_scripts.hpp"
#include "bridge/events_install.hpp"

namespace velquora::bridge {

base::Result<std::uint32_t> parse_channel_string(std::string_view text)
{
    if (!text.starts_with(channel_prefix))
        return base::fail("invalid channel string");
    std::string_view number = text.substr(channel_prefix.size());
    // One `+` is dropped here because from_chars would refuse it: `+7` gives 7, while `++7` still
    // fails on the second sign, as does `-1`. 4294967296 fails as an overflow.
    if (number.starts_with('+'))
        number.remove_prefix(1);
    std::uint32_t id = 0;
    const auto* end = number.data() + number.size();
    // from_chars takes no sign and fails on overflow; it must consume every digit.
    const auto [stop, error] = std::from_chars(number.data(), end, id);
    if (number.empty() || error != std::errc() || stop != end)
        return base::fail("invalid channel ID");
    return id;
}

Channel::Channel(ScriptSink sink, std::string webview_label, std::uint32_t callback,
                 std::shared_ptr<ChannelDataQueue> queue)
    : state_(std::make_unique<State>())
{
    state_->sink = std::move(sink);
    state_->webview_label = std::move(webview_label);
    state_->callback = callback;
    state_->queue = std::move(queue);
}

// Moving leaves the source without state; its sends, its close and its destructor then do nothing,
// so the end marker is not sent twice.
Channel::Channel(Channel&& other) noexcept = default;

Channel& Channel::operator=(Channel&& other) noexcept
{
    if (this != &other) {
        // The channel being replaced sends its end marker before its state goes; otherwise its
        // page handler would wait for an end that never comes.
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

Channel::~Channel()
{
    close();
}

const std::string& Channel::webview_label() const
{
    static const std::string none;
    return state_ ? state_->webview_label : none;
}

void Channel::send(const nlohmann::json& message)
{
    deliver(InvokeResponse::json(message));
}

void Channel::send_json_text(std::string json_text)
{
    deliver(InvokeResponse::json_text(std::move(json_text)));
}

void Channel::send_raw(std::string bytes)
{
    deliver(InvokeResponse::raw(std::move(bytes)));
}

void Channel::deliver(InvokeResponse body)
{
    if (!state_)
        return;
    // The index is taken under the lock, but the script goes out after it is released. Two threads
    // may therefore deliver index 1 before index 0, which the page sorts out.
    std::uint32_t index = 0;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        index = state_->counter++;
    }
    const bool raw = body.kind() == InvokeResponse::Kind::raw;
    const auto& data = body.data();
    std::string script;
    if (!raw && data.size() <= max_inline_json_bytes) {
        script =
            run_callback_script(state_->callback, base::format("{{ message: {}, index: {} }}", data, index));
    } else if (raw && data.size() <= max_inline_raw_bytes) {
        script = run_callback_script(state_->callback,
                                     base::format("{{ message: new Uint8Array({}).buffer, index: {} }}",
                                                  bytes_as_json_array(data), index));
    } else {
        // The move empties `body`, and `data` refers into it, so neither may be read after this
        // line.
        const auto data_id = state_->queue->push(std::move(body));
        script = fetch_channel_data_script(data_id, state_->callback, index);
    }
    if (state_->sink)
        state_->sink(state_->webview_label, std::move(script));
}

void Channel::close()
{
    if (!state_)
        return;
    // After three sends the indexes 0, 1 and 2 are used and the marker carries 3. Setting `closed`
    // and reading the counter under one lock means no later send can take an index beyond that
    // count.
    std::uint32_t count = 0;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->closed)
            return;
        state_->closed = true;
        count = state_->counter;
    }
    if (state_->sink)
        state_->sink(
            state_->webview_label,
            run_callback_script(state_->callback, base::format("{{ end: true, index: {} }}", count)));
}

base::Result<Channel> channel_argument(CommandContext& context, const InvokeRequest& request,
                                       std::string_view command, std::string_view key)
{
    auto text = argument<std::string>(request, command, key);
    if (!text)
        return std::unexpected(text.error());
    auto callback = parse_channel_string(*text);
    if (!callback)
        return detail::invalid_args(key, command, callback.error().text());
    auto queue = channel_data(context.app);
    if (!queue)
        return base::fail("the channel data queue is not installed");
    return Channel(web_view_sink(context.app), request.target.webview_label, *callback, std::move(queue));
}

}  // namespace velquora::bridge
