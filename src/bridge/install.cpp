/*
 * Assembles the bridge on the application builder: URI schemes, the message handler, page scripts
 * and the built-in plugins. The bridge, the channel data queue and the page scripts are shared
 * objects, created first and then handed to each handler or plugin that needs them. Plugin scripts
 * can be gathered only when all plugins are registered, so the channel plugin is wrapped to do
 * this in its initialize step and must stay last in the list.
 */
#include "bridge/install.hpp"

#include <algorithm>

#include "bridge/app_plugin.hpp"
#include "bridge/bridge.hpp"
#include "bridge/builtin_plugins.hpp"
#include "bridge/channel_data.hpp"
#include "bridge/events_install.hpp"
#include "bridge/image_plugin.hpp"
#include "bridge/ipc_scheme.hpp"
#include "bridge/menu_plugin.hpp"
#include "bridge/message_transport.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/path_plugin.hpp"
#include "bridge/webview_plugin.hpp"
#include "bridge/window_plugin.hpp"

namespace velquora::bridge {

namespace {

// Registered last: once every plugin is known, it gathers their page scripts.
class ChannelPluginWithScripts final : public CommandPlugin {
  public:
    ChannelPluginWithScripts(std::shared_ptr<ChannelDataQueue> queue, std::shared_ptr<PageScripts> scripts)
        : channel_(std::move(queue)), scripts_(std::move(scripts))
    {
    }
    [[nodiscard]] std::string_view name() const override { return channel_.name(); }
    base::Result<void> initialize(shell::App& app) override
    {
        scripts_->collect(app);
        return {};
    }
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        return channel_.handle(context, command, request, resolver);
    }

  private:
    ChannelPlugin channel_;
    std::shared_ptr<PageScripts> scripts_;
};

}  // namespace

base::Result<void> install(shell::AppBuilder& builder, InstallOptions options)
{
    // Checked before the builder is touched, so a failed install leaves it unchanged. Both
    // pointers are used without further checks below.
    if (!options.record || !options.access)
        return base::fail("the bridge needs the settings record and the access table");
    const auto platform = script_platform();
    // Reads the application's own list, which must therefore stay unmoved until the last scheme is
    // registered.
    auto has_scheme = [&](std::string_view name) {
        return std::ranges::find(options.app_schemes, name) != options.app_schemes.end();
    };

    // The bridge gets the full list, built-in schemes included, without duplicates. If the
    // application already lists asset_scheme, only ipc_scheme is appended here, and only its
    // handler is registered below.
    std::vector<std::string> schemes = options.app_schemes;
    for (const auto name : {asset_scheme, ipc_scheme})
        if (!has_scheme(name))
            schemes.emplace_back(name);

    auto bridge =
        std::make_shared<Bridge>(std::move(options.invoke_key), options.access,
                                 options.record->front_end().url, schemes, std::move(options.app_commands));
    auto queue = std::make_shared<ChannelDataQueue>();
    const auto& page = options.record->page();
    // The key was moved into the bridge above, so it is read back from there.
    auto scripts = std::make_shared<PageScripts>(render_invoke_script(bridge->invoke_key(), platform),
                                                 platform, page.freeze_prototype, page.with_global_shell);

    if (!has_scheme(asset_scheme))
        builder.uri_scheme(std::string(asset_scheme),
                           make_asset_scheme_handler(std::move(options.window_origin), page.csp));
    if (!has_scheme(ipc_scheme))
        builder.uri_scheme(std::string(ipc_scheme), make_ipc_scheme_handler(bridge));
    builder.on_message(make_message_handler(bridge, queue));
    // The closure shares ownership of the scripts and renders them for each web view asked about,
    // so it sees what the channel plugin collects later.
    builder.init_scripts([scripts](const shell::WebViewContext& context, bool use_https_scheme) {
        return scripts->for_web_view(context, use_https_scheme);
    });

    builder.plugin(make_path_plugin({.identifier = options.record->identifier(),
                                     .resource_folder = std::move(options.resource_folder),
                                     .page_script = render_path_script(platform)}));
    builder.plugin(install_events(builder));
    builder.plugin(make_window_plugin(render_window_script(platform)));
    builder.plugin(make_webview_plugin());
    // The record is passed as a copy of the pointer, not moved, since the menu plugin below still
    // reads the package name and version from it.
    builder.plugin(make_app_plugin(options.record, std::move(options.bundle_type)));
    builder.plugin(std::make_unique<ResourcesPlugin>());
    builder.plugin(make_image_plugin());
    builder.plugin(
        make_menu_plugin({options.record->package().name, options.record->package().version.to_string()}));
    // A plugin registered after this one may have its page script missed by the collection.
    builder.plugin(std::make_unique<ChannelPluginWithScripts>(queue, scripts));

    builder.manage(bridge);
    builder.manage(queue);
    return {};
}

}  // namespace velquora::bridge
