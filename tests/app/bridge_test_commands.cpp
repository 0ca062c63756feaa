/*
 * Supplies extra commands that let a test page exercise the bridge: returning a request as it
 * arrived, producing JSON of an exact size, sending items through a channel and emitting events.
 * bridge_test_commands looks the command up by name in a fixed table, runs it and resolves the
 * request with its response. The commands keep no state of their own; the key, the channel queue
 * and the events come from the app in the context.
 */
#include "bridge_test_commands.hpp"

#include <algorithm>
#include <functional>
#include <map>

#include "bridge/bridge.hpp"
#include "bridge/channel.hpp"
#include "bridge/channel_data.hpp"
#include "bridge/events.hpp"

namespace velquora::app::page_test {

namespace {

using bridge::InvokeResponse;
using nlohmann::json;

std::string lower(std::string text)
{
    // The parameter is unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char can have.
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const json& payload(const bridge::InvokeRequest& request)
{
    // Static, so the reference returned for a request without a JSON body stays valid after the
    // call.
    static const json none = json::object();
    const auto* body = std::get_if<json>(&request.body);
    return body ? *body : none;
}

InvokeResponse echo(bridge::CommandContext& context, const bridge::InvokeRequest& request)
{
    json body;
    if (const auto* bytes = std::get_if<bridge::Bytes>(&request.body)) {
        // Bytes are returned as an array of numbers, since a JSON string could not carry arbitrary
        // ones.
        json raw = json::array();
        for (const unsigned char c : bytes->data)
            raw.push_back(c);
        body = {{"raw", raw}};
    } else {
        body = {{"json", std::get<json>(request.body)}};
    }
    const auto& key = context.app.state<bridge::Bridge>()->invoke_key();
    json headers = json::array();
    bool key_matches = false;
    for (const auto& [name, value] : request.headers.entries()) {
        // The key's value is left out of the echoed headers; the page learns only whether it
        // matched. Without the header keyMatches stays false.
        if (lower(name) == "shell-invoke-key")
            key_matches = value == key;
        else
            headers.push_back({lower(name), value});
    }
    return InvokeResponse::json({{"body", body}, {"headers", headers}, {"keyMatches", key_matches}});
}

// `size` bytes of JSON text.
base::Result<std::string> big(const json& args)
{
    const auto kind = args.value("kind", "");
    const auto size = args.value("size", std::size_t{0});
    if (kind == "object") {
        const std::string head = R"({"quote":"it's","backslash":"\\","pad":")";
        const std::string tail = R"("})";
        if (size < head.size() + tail.size())
            return base::fail("too small");
        // size counts the JSON text and not the decoded value. The head is 40 bytes and the tail
        // 2, so a size of 100 gets 58 letters and anything under 42 is refused above.
        return head + std::string(size - head.size() - tail.size(), 'x') + tail;
    }
    if (kind == "string") {
        const std::string head = R"("it's \\ )";
        if (size < head.size() + 1)
            return base::fail("too small");
        // The head has 9 bytes, counting both backslashes, and the closing quote adds 1: a size of
        // 100 gets 90 letters.
        return head + std::string(size - head.size() - 1, 'y') + "\"";
    }
    return base::fail("unknown kind {}", kind);
}

InvokeResponse stream(bridge::CommandContext& context, const bridge::InvokeRequest& request)
{
    auto channel = bridge::channel_argument(context, request, "test_stream", "channel");
    if (!channel)
        return InvokeResponse::error(channel.error());
    const auto queue = bridge::channel_data(context.app);
    json queued = json::array();
    for (const auto& item : payload(request).value("items", json::array())) {
        // The queue's size is taken before and after each send, so the answer tells for each item
        // whether sending it made the queue grow.
        const auto before = queue->size();
        if (item.contains("json")) {
            channel->send(item["json"]);
        } else if (item.contains("jsonSize")) {
            const auto size = item["jsonSize"].get<std::size_t>();
            // jsonSize includes the two quotes, so it must be at least 2 or the subtraction wraps;
            // 10 gives 8 letters.
            channel->send_json_text("\"" + std::string(size - 2, 'j') + "\"");
        } else {
            std::string bytes(item.value("rawSize", std::size_t{0}), '\0');
            // 7 and 256 share no factor, so the pattern passes through all 256 byte values before
            // it repeats: 0, 7, 14, and at index 37, 259 % 256 = 3.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 7) % 256);
            channel->send_raw(std::move(bytes));
        }
        queued.push_back(queue->size() > before);
    }
    channel->close();
    return InvokeResponse::json(queued);
}

InvokeResponse emit(bridge::CommandContext& context, const bridge::InvokeRequest& request)
{
    auto& events = *context.app.state<bridge::Events>();
    // Events go out in the order given and the first failure ends the loop; those emitted before
    // it are not taken back.
    for (const auto& item : payload(request).value("emits", json::array())) {
        const auto name = item.value("event", "");
        const auto value = item.value("payload", json());
        base::Result<void> sent;
        if (item.contains("target")) {
            auto target = bridge::parse_event_target(item["target"]);
            if (!target)
                return InvokeResponse::error(target.error());
            sent = events.emit_to(*target, name, value);
        } else {
            sent = events.emit(name, value);
        }
        if (!sent)
            return InvokeResponse::error(sent.error());
    }
    return InvokeResponse::json(nullptr);
}

}  // namespace

bridge::AppCommandHandler bridge_test_commands()
{
    using Command = std::function<InvokeResponse(bridge::CommandContext&, const bridge::InvokeRequest&)>;
    // Static, so the handler returned below can use the table without capturing it and it outlives
    // this call.
    static const std::map<std::string, Command, std::less<>> commands = {
        {"test_echo", echo},
        {"test_key",
         [](bridge::CommandContext& context, const bridge::InvokeRequest&) {
             return InvokeResponse::json(context.app.state<bridge::Bridge>()->invoke_key());
         }},
        {"test_big",
         [](bridge::CommandContext&, const bridge::InvokeRequest& request) {
             auto text = big(payload(request));
             return text ? InvokeResponse::json_text(std::move(*text)) : InvokeResponse::error(text.error());
         }},
        {"test_stream", stream},
        {"test_emit", emit},
    };
    return [](bridge::CommandContext& context, bridge::InvokeRequest& request, bridge::Resolver& resolver) {
        const auto found = commands.find(request.command);
        // False says that the command is not one of these; the resolver has not been used then.
        if (found == commands.end())
            return false;
        std::move(resolver).resolve(found->second(context, request));
        return true;
    };
}

}  // namespace velquora::app::page_test
