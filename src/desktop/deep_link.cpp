/*
 * Finds the link a process was started with, keeps it as the current link and answers page
 * commands about it and about scheme registration. At start-up, initialize() takes the scheme
 * names from the settings, matches the single argument against them, stores a match in the shared
 * DeepLinks and then emits it as an event. handle() reads that same state for get_current and
 * hands the registration commands to a background task. decode_links() reverses links_json(), so
 * listeners added with on_open_url() receive URLs instead of JSON.
 */
#include "desktop/deep_link.hpp"

#include "desktop/url_scheme.hpp"

namespace velquora::desktop {

extern const std::string_view deep_link_api_js;

namespace {

using bridge::CommandContext;
using bridge::InvokeRequest;
using bridge::Resolver;

// Appends to the caller's list, so several protocol objects add up in order and duplicates stay.
// Wrong shapes are skipped without an error: {"schemes": ["demo", 5]} adds only "demo".
void add_schemes(const nlohmann::json& protocol, std::vector<std::string>& schemes)
{
    if (!protocol.is_object())
        return;
    const auto found = protocol.find("schemes");
    if (found == protocol.end() || !found->is_array())
        return;
    for (const auto& scheme : *found)
        if (scheme.is_string())
            schemes.push_back(scheme.get<std::string>());
}

// The event payload and the get_current answer both use this form, an array of href strings, which
// decode_links() must be able to parse back.
nlohmann::json links_json(const LinkList& links)
{
    auto array = nlohmann::json::array();
    for (const auto& link : links)
        array.push_back(std::string(link.href()));
    return array;
}

class DeepLinkPlugin final : public bridge::CommandPlugin {
  public:
    explicit DeepLinkPlugin(DeepLinkPluginOptions options) : options_(std::move(options)) {}

    [[nodiscard]] std::string_view name() const override { return "deep-link"; }

    base::Result<void> initialize(shell::App& app) override
    {
        // handle() uses both pointers with no check of its own, so a missing one is turned into an
        // error here.
        if (!options_.record || !options_.links)
            return base::fail("the deep-link plugin needs the settings record and its state");
        // Points into the record, which options_ keeps alive. It stays null without a usable
        // setting; the scheme list is then empty and no argument can match.
        const nlohmann::json* desktop = nullptr;
        if (const auto* settings = options_.record->plugin("deep-link"); settings && settings->is_object())
            if (const auto found = settings->find("desktop"); found != settings->end())
                desktop = &*found;
        const auto schemes = recognised_schemes(desktop);
        auto link = link_from_arguments(options_.arguments, schemes);
        // A start without a link is the ordinary case and counts as success.
        if (!link)
            return {};
        // Stored before the event goes out, so a listener that asks for the current links already
        // finds this one.
        options_.links->replace({*link});
        // Nobody listens yet; the application reads the link with current() in its setup.
        if (auto events = app.state<bridge::Events>())
            (void)events->emit(deep_link_event, links_json({*link}));
        return {};
    }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (command == "get_current") {
            const auto links = options_.links->current();
            // The answer is null, not an empty array, while no link has been stored.
            std::move(resolver).resolve(base::Result<nlohmann::json>(links ? links_json(*links) : nullptr));
            return true;
        }
        // The resolver is left untouched when the command is not one of this plugin's.
        if (command != "register" && command != "unregister" && command != "is_registered")
            return false;
        auto protocol = bridge::argument<std::string>(request, command, "protocol");
        if (!protocol) {
            std::move(resolver).resolve(bridge::InvokeResponse::error(protocol.error()));
            return true;
        }
        // A reference here, but the capture below copies the string. The command view is copied
        // into a string too, so the task depends on neither the request nor the record.
        const std::string& identifier = options_.record->identifier();
        // Registry and file work stays off the UI thread.
        context.app.tasks().spawn([command = std::string(command), scheme = std::move(*protocol), identifier,
                                   resolver = std::move(resolver)]() mutable {
            // Starts as success with null, which is the answer of register and unregister; only
            // is_registered puts a boolean in its place.
            base::Result<nlohmann::json> result = nullptr;
            if (command == "register") {
                if (auto done = register_scheme(scheme, identifier); !done)
                    result = std::unexpected(done.error());
            } else if (command == "unregister") {
                if (auto done = unregister_scheme(scheme, identifier); !done)
                    result = std::unexpected(done.error());
            } else if (auto registered = is_scheme_registered(scheme, identifier)) {
                result = *registered;
            } else {
                result = std::unexpected(registered.error());
            }
            std::move(resolver).resolve(std::move(result));
        });
        return true;
    }

    [[nodiscard]] std::string_view api_script() const override { return deep_link_api_js; }

  private:
    DeepLinkPluginOptions options_;
};

}  // namespace

std::vector<std::string> recognised_schemes(const nlohmann::json* plugin_settings)
{
    std::vector<std::string> schemes;
    if (plugin_settings == nullptr)
        return schemes;
    if (plugin_settings->is_array())
        for (const auto& protocol : *plugin_settings)
            add_schemes(protocol, schemes);
    else
        add_schemes(*plugin_settings, schemes);
    return schemes;
}

std::optional<base::Url> link_from_arguments(std::span<const std::string> arguments,
                                             std::span<const std::string> schemes)
{
    // The program path counts, so two entries mean one real argument. A link followed by a further
    // option is not taken.
    if (arguments.size() != 2)
        return std::nullopt;
    auto url = base::Url::parse(arguments[1]);
    if (!url)
        return std::nullopt;
    // The comparison is exact against the lower-case parsed scheme: "DEMO:x" matches the setting
    // "demo", while a setting "Demo" matches no link.
    for (const auto& scheme : schemes)
        if (url->scheme() == scheme)
            return *url;
    return std::nullopt;
}

std::optional<LinkList> decode_links(const nlohmann::json& payload)
{
    // One bad item rejects the whole payload, so a handler never gets part of a list. An empty
    // array is valid and gives an empty list.
    if (!payload.is_array())
        return std::nullopt;
    LinkList links;
    for (const auto& item : payload) {
        if (!item.is_string())
            return std::nullopt;
        auto url = base::Url::parse(item.get<std::string>());
        if (!url)
            return std::nullopt;
        links.push_back(std::move(*url));
    }
    return links;
}

base::Result<bridge::EventId> on_open_url(bridge::Events& events,
                                          std::function<void(const LinkList&)> handler)
{
    return events.listen(deep_link_event, [handler = std::move(handler)](const bridge::Event& event) {
        if (auto links = decode_links(event.payload))
            handler(*links);
    });
}

std::unique_ptr<bridge::CommandPlugin> make_deep_link_plugin(DeepLinkPluginOptions options)
{
    return std::make_unique<DeepLinkPlugin>(std::move(options));
}

}  // namespace velquora::desktop
