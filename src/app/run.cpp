#include "app/run.hpp"

#include <cstdio>

#include "app/context_menu_state.hpp"
#include "app/offline_page.hpp"
#include "app/setup.hpp"
#include "app/trusted_ca.hpp"
#include "app/window_plan.hpp"
#include "desktop/webview_environment.hpp"

namespace velquora::app {
namespace {

// The one place where start-up failures end the program.
int fatal(std::string_view text)
{
    fmt::print(stderr, "{}\n", text);
    std::fflush(stderr);
    return exit_fatal;
}

shell::AppBuilder assemble(const RunOptions& options, std::shared_ptr<const settings::Record> record)
{
    shell::AppBuilder builder;
    // Plugins, in this order: single instance (first, so a second launch hands over
    // before anything else starts), deep links, opener, updater, dialogs.

    builder.manage(std::make_shared<ContextMenuState>());

    builder.uri_scheme(
        std::string(offline_scheme),
        [](shell::App&, const shell::WebViewContext&, platform::SchemeRequest,
           platform::SchemeResponder responder) { std::move(responder).respond(offline_response()); });

    auto setup = make_setup(record);
    if (options.extra_setup_step)
        setup = [setup = std::move(setup),
                 extra = options.extra_setup_step](shell::App& app) -> base::Result<void> {
            if (auto done = setup(app); !done)
                return done;
            return extra(app);
        };
    builder.setup(std::move(setup));
    return builder;
}

base::Result<shell::WebViewEnvironment> web_view_environment(const settings::Record& record,
                                                             const platform::Toolkit& toolkit)
{
    shell::WebViewEnvironment environment;
    if (auto folders = toolkit.user_folders()) {
        const auto* main = record.window(main_window_label);
        std::optional<std::filesystem::path> data_directory;
        if (main && main->data_directory)
            data_directory = *main->data_directory;
        environment.data_folder =
            desktop::webview_data_folder(folders->data, record.identifier(), data_directory);
        environment.cache_folder =
            desktop::webview_data_folder(folders->cache, record.identifier(), std::nullopt);
    }
    environment.language = toolkit.locale_language();
    auto extra_ca = write_extra_ca(record.extra_ca_pem(), environment.cache_folder);
    if (!extra_ca)
        return std::unexpected(extra_ca.error());
    environment.extra_ca_file = std::move(*extra_ca);
    return environment;
}

}  // namespace

int run(const RunOptions& options)
{
    auto record =
        options.inputs ? settings::Record::materialise(*options.inputs) : settings::Record::materialise();
    if (!record)
        return fatal(fmt::format("the generated settings failed during creation: {}", record.error().text()));

    auto builder = assemble(options, *record);

    auto toolkit = platform::create_toolkit();
    if (!toolkit)
        return fatal(fmt::format("error while running application: {}", toolkit.error().text()));
    auto environment = web_view_environment(**record, **toolkit);
    if (!environment)
        return fatal(fmt::format("error while running application: {}", environment.error().text()));

    const auto asset_base = base::Url::parse("shell://localhost/");
    auto windows = plan_windows(**record, *asset_base);
    if (!windows)
        return fatal(fmt::format("error while running application: {}", windows.error().text()));

    auto app = std::move(builder).build(std::move(*toolkit), std::move(*windows), std::move(*environment));
    if (!app)
        return fatal(app.error().text());

    auto status = (*app)->run();
    if (!status)
        return fatal(status.error().text());
    return *status;
}

}  // namespace velquora::app
