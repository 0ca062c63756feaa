/*
 * Answers two small command groups that pages need for the bridge's own bookkeeping: collecting a
 * queued body by id and closing a resource by id. A handler that does not know the command returns
 * false with the resolver untouched; otherwise it resolves once and returns true.
 */
#include "bridge/builtin_plugins.hpp"

#include <algorithm>

#include "bridge/answer_scripts.hpp"

namespace velquora::bridge {

bool ChannelPlugin::handle(CommandContext&, std::string_view command, InvokeRequest& request,
                           Resolver& resolver)
{
    if (command != "fetch")
        return false;
    const auto header = request.headers.get(channel_id_header);
    // A header with a byte outside 32 to 126 counts as missing, so the parser sees printable text
    // alone.
    const bool printable = header && std::ranges::all_of(*header, [](char c) { return c >= 32 && c <= 126; });
    const auto id = printable ? parse_u32_decimal(*header) : std::nullopt;
    if (!id) {
        std::move(resolver).resolve(InvokeResponse::error("missing channel id header"));
        return true;
    }
    auto body = queue_->take(*id);
    if (!body) {
        std::move(resolver).resolve(InvokeResponse::error("data not found"));
        return true;
    }
    std::move(resolver).resolve(std::move(*body));
    return true;
}

bool ResourcesPlugin::handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                             Resolver& resolver)
{
    if (command != "close")
        return false;
    auto rid = argument<shell::ResourceId>(request, "close", "rid");
    if (!rid) {
        std::move(resolver).resolve(InvokeResponse::error(rid.error()));
        return true;
    }
    // The table comes from the request's own target, not from an argument, so a page cannot name
    // another view's table.
    auto closed = context.app.web_view_resources(request.target.webview_label).close(*rid);
    if (!closed) {
        std::move(resolver).resolve(InvokeResponse::error(closed.error()));
        return true;
    }
    std::move(resolver).resolve(InvokeResponse::json(nullptr));
    return true;
}

}  // namespace velquora::bridge
