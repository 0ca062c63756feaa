/*
 * Turns one text message posted by a page into a dispatched command, and the command's answer into
 * a script evaluated in the same web view. The text is parsed into an Envelope, its key is
 * checked, the posting frame's origin is classified, and the request goes to dispatch with a
 * Resolver that holds the web view and the queue. When the answer comes, its kind, its size and
 * the envelope's flag decide whether it is written into the script or left in the queue for the
 * page to fetch. A message stopped before dispatch reaches neither of its callbacks: a parse error
 * is logged to the page's console, a refused key ends silently.
 */
#include "bridge/message_transport.hpp"

#include "base/json.hpp"
#include "bridge/answer_scripts.hpp"
#include "bridge/dispatch.hpp"

namespace velquora::bridge {

namespace {

struct Envelope {
    std::string command;
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    nlohmann::json payload;
    platform::Headers headers;
    // True rules out the response channel, so even a large answer is then written whole into the
    // script.
    bool protocol_blocked = false;
    std::string key;
};

base::Result<std::uint32_t> u32_member(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end())
        return base::fail("missing field `{}`", name);
    // Parsed JSON keeps non-negative integers as unsigned, so -1 and 1.0 fail the first test. The
    // 64-bit read comes before the narrowing: 4294967295 passes, 4294967296 is refused instead of
    // wrapping to 0.
    if (!found->is_number_unsigned() || found->get<std::uint64_t>() > 0xFFFFFFFFULL)
        return base::fail("invalid value for field `{}`: expected an unsigned 32-bit integer", name);
    return static_cast<std::uint32_t>(found->get<std::uint64_t>());
}

base::Result<std::string> string_member(const nlohmann::json& object, const char* name)
{
    const auto found = object.find(name);
    if (found == object.end())
        return base::fail("missing field `{}`", name);
    if (!found->is_string())
        return base::fail("invalid type for field `{}`: expected a string", name);
    return found->get<std::string>();
}

// Fields are read in a fixed order and the first problem is the one reported. Only `options` and
// its members may be absent or null; the other fields must be present.
base::Result<Envelope> parse_envelope(std::string_view text)
{
    auto parsed = base::parse_json(text);
    if (!parsed)
        return std::unexpected(parsed.error());
    const auto& json = *parsed;
    if (!json.is_object())
        return base::fail("invalid type: expected an invoke message object");
    Envelope envelope;
    auto command = string_member(json, "cmd");
    if (!command)
        return std::unexpected(command.error());
    envelope.command = std::move(*command);
    auto callback = u32_member(json, "callback");
    if (!callback)
        return std::unexpected(callback.error());
    envelope.callback = *callback;
    auto error = u32_member(json, "error");
    if (!error)
        return std::unexpected(error.error());
    envelope.error = *error;
    const auto payload = json.find("payload");
    if (payload == json.end())
        return base::fail("missing field `payload`");
    // Taken as it stands, whatever its JSON type; an explicit null counts as present.
    envelope.payload = *payload;
    if (const auto options = json.find("options"); options != json.end() && !options->is_null()) {
        if (!options->is_object())
            return base::fail("invalid type for field `options`: expected an object");
        if (const auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
            if (!headers->is_object())
                return base::fail("invalid type for field `headers`: expected an object");
            for (const auto& [name, value] : headers->items()) {
                if (!value.is_string())
                    return base::fail("invalid type for header `{}`: expected a string", name);
                envelope.headers.append(name, value.get<std::string>());
            }
        }
        if (const auto blocked = options->find("customProtocolIpcBlocked");
            blocked != options->end() && !blocked->is_null()) {
            if (!blocked->is_boolean())
                return base::fail("invalid type for field `customProtocolIpcBlocked`: expected a boolean");
            envelope.protocol_blocked = blocked->get<bool>();
        }
    }
    auto key = string_member(json, "__SHELL_INVOKE_KEY__");
    if (!key)
        return std::unexpected(key.error());
    envelope.key = std::move(*key);
    return envelope;
}

// Looks at the first byte only, which is enough to tell `{"a":1}` or `[1]` from scalars such as
// `12`, `null` or a quoted string.
bool is_object_or_array(std::string_view text)
{
    return !text.empty() && (text.front() == '{' || text.front() == '[');
}

}  // namespace

// Raw and JSON bodies have separate limits, both inclusive: a body of exactly the limit still goes
// inline, one byte more goes to the queue. Inline raw bytes are rebuilt as an ArrayBuffer in the
// page.
std::string response_channel_script(const InvokeResponse& response, std::uint32_t callback,
                                    ChannelDataQueue& queue)
{
    const auto& data = response.data();
    if (response.kind() == InvokeResponse::Kind::raw) {
        if (data.size() <= max_inline_raw_bytes)
            return run_callback_script(callback, "new Uint8Array(" + bytes_as_json_array(data) + ").buffer");
    } else if (data.size() <= max_inline_json_bytes) {
        // JSON text is itself a JavaScript expression, so it becomes the callback's argument
        // without further quoting.
        return run_callback_script(callback, data);
    }
    return fetch_channel_data_script(queue.push(response), callback);
}

// Errors go to the `error` callback and do not use the channel. Without the channel, raw bytes
// arrive as a plain array of numbers rather than an ArrayBuffer. JSON scalars stay inline whatever
// their length, since only objects and arrays are passed on to the channel function.
std::string message_answer_script(const InvokeResponse& response, std::uint32_t callback, std::uint32_t error,
                                  bool response_channel, ChannelDataQueue& queue)
{
    switch (response.kind()) {
    case InvokeResponse::Kind::error:
        return run_callback_script(error, callback_value(response.data()));
    case InvokeResponse::Kind::raw:
        if (response_channel)
            return response_channel_script(response, callback, queue);
        return run_callback_script(callback, bytes_as_json_array(response.data()));
    case InvokeResponse::Kind::json:
        if (response_channel && is_object_or_array(response.data()))
            return response_channel_script(response, callback, queue);
        return run_callback_script(callback, callback_value(response.data()));
    }
    return {};
}

shell::MessageHandler make_message_handler(std::shared_ptr<Bridge> bridge,
                                           std::shared_ptr<ChannelDataQueue> queue)
{
    return [bridge = std::move(bridge), queue = std::move(queue)](
               shell::App& app, const shell::WebViewContext& context, const platform::WebMessage& message) {
        // With no web view under this label there is nowhere to send an answer, so the message is
        // dropped.
        auto view = app.web_view(context.webview_label);
        if (!view)
            return;
        auto envelope = parse_envelope(message.text);
        if (!envelope) {
            // The error text can quote a header name taken from the message, so it is written as a
            // JSON string literal, which keeps quotes and line breaks from ending the script's
            // string early.
            view->evaluate_script(
                base::format("console.error({})", base::dump_json(nlohmann::json(envelope.error().text()))));
            return;
        }
        if (!bridge->accept_key(envelope->key))
            return;

        InvokeRequest invoke;
        invoke.command = std::move(envelope->command);
        invoke.callback = envelope->callback;
        invoke.error = envelope->error;
        // The frame that posted, as the runtime stamped it; an opaque or unknown
        // origin is remote.
        const auto origin = base::Url::parse(message.frame_origin);
        // The rules depend on the form in which this web view addresses custom schemes, hence the
        // lookup through `view`.
        invoke.origin = classify_origin(origin ? &*origin : nullptr, message.frame_url,
                                        bridge->origin_rules(view->scheme_form()));
        invoke.origin_url = message.frame_url;
        invoke.body = std::move(envelope->payload);
        invoke.headers = std::move(envelope->headers);
        invoke.target = context;

        // The command that fetches queued bodies must have its own answer inline; queued again, it
        // would only send the page off to fetch once more.
        const bool channel = invoke.command != fetch_channel_data_command && !envelope->protocol_blocked;
        // Everything is captured by value because the answer may come after this handler has
        // returned. The two callback numbers are copied out here, before `invoke` is moved away
        // below.
        Resolver resolver([view, queue, callback = invoke.callback, error = invoke.error,
                           channel](InvokeResponse response) {
            view->evaluate_script(message_answer_script(response, callback, error, channel, *queue));
        });
        dispatch(app, *bridge, std::move(invoke), std::move(resolver));
    };
}

}  // namespace velquora::bridge
