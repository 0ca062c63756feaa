/*
 * Carries the program from its settings record to its exit status. The record yields the window
 * plans, then the single-instance claim decides whether this process goes on; after that come the
 * toolkit, the web view environment, the assembled builder and the event loop. Later steps take
 * over what earlier ones made, so the order is fixed by ownership as well as by need. A step that
 * fails prints one line and its status is returned from run.
 */
#include "app/run.hpp"

#include <cstdio>

#include "app/assembly.hpp"
#include "app/deep_links.hpp"
#include "app/setup.hpp"
#include "app/trusted_ca.hpp"
#include "app/window_plan.hpp"
#include "base/text_format.hpp"
#include "desktop/webview_environment.hpp"

namespace velquora::app {
namespace {

// The one place where start-up failures end the program.
int fatal(std::string_view text)
{
    // Gives the status back instead of exiting, so the caller must return it; the objects that run
    // holds are then destroyed normally.
    base::print(stderr, "{}\n", text);
    std::fflush(stderr);
    return exit_fatal;
}

// Missing user folders are no error: both folder fields then keep their defaults. Only a failure
// to write the extra certificates makes this fail.
base::Result<shell::WebViewEnvironment> web_view_environment(const settings::Record& record,
                                                             const platform::Toolkit& toolkit)
{
    shell::WebViewEnvironment environment;
    if (auto folders = toolkit.user_folders()) {
        // The main window's own data directory, where it sets one, affects the data folder only;
        // the cache folder is worked out without it.
        const auto* main = record.window(main_window_label);
        environment.data_folder = desktop::webview_data_folder(folders->data, record.identifier(),
                                                               main ? main->data_directory : std::nullopt);
        environment.cache_folder =
            desktop::webview_data_folder(folders->cache, record.identifier(), std::nullopt);
    }
    environment.language = toolkit.locale_language();
    // Needs the cache folder chosen above, since the file is written there.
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
        return fatal(
            base::format("the generated settings failed during creation: {}", record.error().text()));

    const auto asset_base = base::Url::parse("shell://localhost/");
    auto windows = plan_windows(**record, *asset_base);
    if (!windows)
        return fatal(shell::running_failure(windows.error()).text());
    // The addresses are copied out by label before the plans are moved into the application; of
    // two plans with one label, the later would win.
    auto start_urls = std::make_shared<StartUrls>();
    for (const auto& plan : *windows)
        start_urls->insert_or_assign(plan.window.label, plan.url);

    // A second launch hands over and ends here, before a toolkit (a display
    // connection, on Linux) or any window exists; it has nothing to clean up.
    auto single_instance = desktop::SingleInstancePlugin::start(
        (*record)->identifier(), process_arguments(options), ignore_second_launch);
    if (single_instance->handed_over())
        return exit_ok;

    auto toolkit = platform::create_toolkit();
    if (!toolkit)
        return fatal(shell::running_failure(toolkit.error()).text());
    auto environment = web_view_environment(**record, **toolkit);
    if (!environment)
        return fatal(shell::running_failure(environment.error()).text());

    // The exit notification: the claim is given up once the loop has ended, before
    // the application goes.
    auto* instance = single_instance.get();
    // Ownership of the single-instance plug-in passes on here, which is why a plain pointer to it
    // was kept first. That pointer may be used only while the plug-in's new owner keeps it alive.
    auto builder = assemble(options, *record, std::move(start_urls), environment->extra_ca_file,
                            std::move(single_instance));
    if (!builder)
        return fatal(shell::running_failure(builder.error()).text());

    auto app = std::move(*builder).build(std::move(*toolkit), std::move(*windows), std::move(*environment));
    if (!app)
        return fatal(app.error().text());

    auto status = (*app)->run();
    // Comes before the status is examined, so the claim is given up after a failed loop too.
    instance->close();
    if (!status)
        return fatal(status.error().text());
    return *status;
}

}  // namespace velquora::app
