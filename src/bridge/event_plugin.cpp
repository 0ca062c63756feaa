/*
 * Lets pages register, remove and fire event listeners through the shared `Events` object.
 * `handle` picks a function by command name; that function reads and checks its arguments in turn
 * and stops at the first bad one, before anything in `Events` changes. Its result, a value or an
 * error, becomes the single answer to the page. Listeners are filed under the label of the calling
 * web view, taken from the request and not from an argument.
 */
#include "bridge/event_plugin.hpp"

#include <limits>

#include "bridge/events_install.hpp"

namespace velquora::bridge {

// Embedded from scripts/event_plugin.js.
extern const std::string_view event_plugin_script;

namespace {

base::Result<std::string> event_name_argument(const InvokeRequest& request, std::string_view command)
{
    auto name = argument<std::string>(request, command, "event");
    // `listen_page` puts the name into a script without checking it, so this check is what keeps
    // quotes and backslashes out of that script.
    if (name && !is_valid_event_name(*name))
        return detail::invalid_args("event", command, invalid_event_name_text);
    return name;
}

base::Result<EventTarget> target_argument(const InvokeRequest& request, std::string_view command)
{
    auto value = argument<nlohmann::json>(request, command, "target");
    if (!value)
        return std::unexpected(value.error());
    // The argument is read as raw JSON first so that the parser's own message, such as an unknown
    // kind, reaches the page inside the invalid-args text.
    auto target = parse_event_target(*value);
    if (!target)
        return detail::invalid_args("target", command, target.error().text());
    return target;
}

// Callback identifiers and event ids: the JSON reader would wrap negative or
// too-large numbers silently, so the range is checked here.
base::Result<std::uint32_t> u32_argument(const InvokeRequest& request, std::string_view command,
                                         std::string_view key)
{
    auto value = argument<nlohmann::json>(request, command, key);
    if (!value)
        return std::unexpected(value.error());
    // The sign is tested before the unsigned read, which would turn -1 into 18446744073709551615.
    // 4294967295 passes, 4294967296 is refused, and so is 3.0, because it is stored as a
    // floating-point number.
    const bool in_range = value->is_number_integer() &&
                          (value->is_number_unsigned() || value->get<std::int64_t>() >= 0) &&
                          value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!in_range)
        return detail::invalid_args(key, command, "expected an unsigned 32-bit integer");
    return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

base::Result<nlohmann::json> listen(Events& events, const InvokeRequest& request, std::string_view command)
{
    auto event = event_name_argument(request, command);
    if (!event)
        return std::unexpected(event.error());
    auto target = target_argument(request, command);
    if (!target)
        return std::unexpected(target.error());
    auto handler = u32_argument(request, command, "handler");
    if (!handler)
        return std::unexpected(handler.error());
    // The answer is the new event id, which the page passes back as `eventId` to unlisten.
    return events.listen_page(request.target.webview_label, *event, std::move(*target), *handler);
}

base::Result<nlohmann::json> unlisten(Events& events, const InvokeRequest& request, std::string_view command)
{
    auto event = event_name_argument(request, command);
    if (!event)
        return std::unexpected(event.error());
    auto id = u32_argument(request, command, "eventId");
    if (!id)
        return std::unexpected(id.error());
    // Removing an id that is not registered changes nothing and is still answered as a success
    // with null.
    events.unlisten_page(request.target.webview_label, *event, *id);
    return nullptr;
}

// Serves both `emit` and `emit_to`; `target` is read only for the latter, and before the event
// name, so when both are bad the page hears about the target.
base::Result<nlohmann::json> emit(Events& events, const InvokeRequest& request, std::string_view command,
                                  bool targeted)
{
    EventTarget target;
    if (targeted) {
        auto parsed = target_argument(request, command);
        if (!parsed)
            return std::unexpected(parsed.error());
        target = std::move(*parsed);
    }
    auto event = event_name_argument(request, command);
    if (!event)
        return std::unexpected(event.error());
    auto payload = optional_argument<nlohmann::json>(request, command, "payload");
    if (!payload)
        return std::unexpected(payload.error());
    // A missing payload is sent to listeners as null.
    if (auto emitted = events.emit_to(target, *event, payload->value_or(nullptr)); !emitted)
        return std::unexpected(emitted.error());
    return nullptr;
}

}  // namespace

base::Result<void> EventPlugin::initialize(shell::App& app)
{
    // `Events` runs no page scripts while its sink is empty, so this has to happen before page
    // listeners can hear anything.
    events_->set_sink(web_view_sink(app));
    return {};
}

bool EventPlugin::handle(CommandContext& /*context*/, std::string_view command, InvokeRequest& request,
                         Resolver& resolver)
{
    base::Result<nlohmann::json> result;
    if (command == "listen")
        result = listen(*events_, request, command);
    else if (command == "unlisten")
        result = unlisten(*events_, request, command);
    else if (command == "emit")
        result = emit(*events_, request, command, false);
    else if (command == "emit_to")
        result = emit(*events_, request, command, true);
    else
        return false;
    std::move(resolver).resolve(std::move(result));
    return true;
}

std::string_view EventPlugin::page_script() const
{
    return event_plugin_script;
}

}  // namespace velquora::bridge
