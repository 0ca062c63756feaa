/*
 * Turns the run options, the settings record and the start URLs into a configured builder, which
 * the caller receives by value. Most of what is registered here runs later, so the callbacks keep
 * shared pointers or copies instead of references to the parameters. The record must not be null,
 * and it is shared by the bridge, the plugins, the page-load hook and the setup steps. An error
 * from the invoke key, the access table or the bridge installation ends the assembly, and no
 * builder is returned.
 */
#include "app/assembly.hpp"

#include "app/app_commands.hpp"
#include "app/bundle_marker.hpp"
#include "app/context_menu_state.hpp"
#include "app/deep_links.hpp"
#include "app/offline_page.hpp"
#include "app/page_hooks.hpp"
#include "app/page_recovery.hpp"
#include "app/setup.hpp"
#include "app/update_flow.hpp"
#include "base/path.hpp"
#include "bridge/install.hpp"
#include "bridge/invoke_key.hpp"
#include "desktop/deep_link.hpp"
#include "desktop/dialog.hpp"
#include "desktop/dialog_plugin.hpp"
#include "desktop/opener.hpp"
#include "desktop/program_path.hpp"
#include "desktop/webview_environment.hpp"
#include "update/updater_plugin.hpp"

namespace velquora::app {

// With an unknown program path the arguments {"x"} become {"", "x"}, so index 0 stands for the
// program in either case.
std::vector<std::string> process_arguments(const RunOptions& options)
{
    // An unknown path still leaves the arguments in their places.
    std::vector<std::string> arguments{desktop::program_path().value_or(std::string())};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    return arguments;
}

base::Result<shell::AppBuilder> assemble(const RunOptions& options,
                                         std::shared_ptr<const settings::Record> record,
                                         std::shared_ptr<const StartUrls> start_urls,
                                         const base::Path& extra_ca_file,
                                         std::unique_ptr<desktop::SingleInstancePlugin> single_instance)
{
    shell::AppBuilder builder;
    // The page bridge with the built-in command groups: they are set up before the
    // application's own plugins.
    auto key = bridge::make_invoke_key();
    // This and the next early return come before anything is registered on the builder. Leaving
    // early also destroys `single_instance`, which this function owns.
    if (!key)
        return std::unexpected(key.error());
    auto access = settings::AccessTable::compiled();
    if (!access)
        return std::unexpected(access.error());
    bridge::InstallOptions bridge_options;
    bridge_options.record = record;
    bridge_options.access = std::make_shared<const settings::AccessTable>(std::move(*access));
    bridge_options.invoke_key = std::move(*key);
    bridge_options.app_commands = make_app_command_handler();
    // The capture takes the present handler out of the member before the assignment replaces it,
    // so the new handler wraps the old one.
    if (options.extra_commands)
        bridge_options.app_commands =
            [own = std::move(bridge_options.app_commands), extra = options.extra_commands](
                bridge::CommandContext& context, bridge::InvokeRequest& request, bridge::Resolver& resolver) {
                // The application's own commands come first and `||` stops at the first true: an
                // extra command named "greet" is never reached, while a name unknown to both gives
                // false.
                return own(context, request, resolver) || extra(context, request, resolver);
            };
    bridge_options.app_schemes = {std::string(offline_scheme)};
    bridge_options.bundle_type = bundle_type();
    if (auto program = desktop::program_path())
        bridge_options.resource_folder = base::Path(*program).parent_path();
    // Holds the map by shared pointer because it is searched at each call, long after this
    // function may have returned. The label must match a key exactly; any other gives an error.
    bridge_options.window_origin = [start_urls](const shell::WebViewContext& context,
                                                platform::SchemeForm form) -> base::Result<std::string> {
        const auto found = start_urls->find(context.window_label);
        if (found == start_urls->end())
            return base::fail("no window {}", context.window_label);
        return desktop::window_origin(found->second, form);
    };
    if (auto installed = bridge::install(builder, std::move(bridge_options)); !installed)
        return std::unexpected(installed.error());

    // The application's plugins, initialised in the order registered: the single
    // instance first (its check already ran, before the toolkit existed), so that a
    // second launch never reaches the deep-link intake.
    if (single_instance)
        builder.plugin(std::move(single_instance));
    // One object goes to both the managed state and the plugin, so `report_current_links` reads
    // the same links that the plugin was given.
    auto links = std::make_shared<desktop::DeepLinks>();
    builder.manage(links);
    builder.plugin(desktop::make_deep_link_plugin({
        .record = record,
        .arguments = process_arguments(options),
        .links = links,
    }));
    builder.plugin(desktop::make_opener_plugin());
    // The menu's update flow reads the updater settings as the plugin does.
    update::UpdaterPluginOptions updater{
        .record = record,
        .extra_ca_file = [extra_ca_file] { return extra_ca_file; },
        .process_args = options.arguments,
        .before_exit = {},  // the application's exit clean-up
    };
    // Passed without a move because the menu's update action below still needs these options; the
    // move there must stay the last use.
    builder.plugin(update::make_updater_plugin(updater));
    builder.plugin(desktop::make_dialog_plugin(record->package().name));

    // Managed while still empty: `build_menus` looks it up to store the menu and fails if it is
    // not there.
    builder.manage(std::make_shared<ContextMenuState>());

    builder.uri_scheme(
        std::string(offline_scheme),
        [](shell::App&, const shell::WebViewContext&, platform::SchemeRequest,
           platform::SchemeResponder responder) { std::move(responder).respond(offline_response()); });
    builder.on_page_load(make_page_load_hook(record));
    builder.on_process_gone(make_page_recovery_hook());

    auto setup = make_setup(record, check_for_updates_action(std::move(updater), &desktop::show_and_confirm));
    // The wrapper moves the first setup function into itself before replacing it.
    if (options.extra_setup_step)
        setup = [setup = std::move(setup),
                 extra = options.extra_setup_step](shell::App& app) -> base::Result<void> {
            // The extra step runs only after the application's own steps have succeeded, and an
            // error from either one becomes the result of the setup.
            if (auto done = setup(app); !done)
                return done;
            return extra(app);
        };
    builder.setup(std::move(setup));
    return builder;
}

}  // namespace velquora::app
