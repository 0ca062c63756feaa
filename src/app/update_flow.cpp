/*
 * Runs an update check from the menu action through to the installer. The action binds the
 * application to a set of callbacks, which move into a pool task; that task checks, asks the user,
 * downloads and installs. Errors travel upwards as results and are written out at a single point,
 * in run_update_flow. The callbacks refer to the application by reference, so it has to outlive
 * each flow started on it.
 */
#include "app/update_flow.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "app/setup.hpp"
#include "base/text_format.hpp"
#include "desktop/deep_link.hpp"
#include "desktop/url_scheme.hpp"
#include "update/installer.hpp"
#include "update/package_download.hpp"
#include "update/update_checker.hpp"

namespace velquora::app {
namespace {

// Hands the fraction on only when its thousandth changes: a large package arrives
// in many thousands of chunks, and each shown value costs a trip to the UI thread.
class ProgressReport {
  public:
    explicit ProgressReport(const std::function<void(std::optional<double>)>& show) : show_(show) {}

    void update(std::uint64_t received, std::uint64_t total)
    {
        // An unknown size of zero would lead to a division by zero below.
        if (!show_ || total == 0) {
            return;
        }
        // Capping the received bytes keeps the share at 1 or less if more arrives than was
        // announced.
        const auto share = static_cast<double>(std::min(received, total)) / static_cast<double>(total);
        // For 1,234,567 of 10,000,000 bytes the step is 123 and 0.123 is shown; at 1,235,000 it is
        // still 123, so nothing is sent. Rounding down keeps 1.0 for a complete download.
        const auto step = static_cast<std::int64_t>(std::floor(share * 1000));
        if (step != shown_step_) {
            shown_step_ = step;
            show_(static_cast<double>(step) / 1000);
        }
    }

    // Does nothing if no value was shown, so a download that never reported progress causes no
    // needless call.
    void clear()
    {
        if (show_ && shown_step_ >= 0) {
            shown_step_ = -1;
            show_(std::nullopt);
        }
    }

  private:
    // A reference, not a copy: the function passed in must outlive this object.
    const std::function<void(std::optional<double>)>& show_;
    // No real step is negative, so the first update is shown even when its step is 0.
    std::int64_t shown_step_ = -1;  // none shown
};

// Downloads, verifies and installs the record's package; returns only with an error.
base::Result<void> download_and_install(const UpdateFlowParts& parts, const update::UpdateRecord& record)
{
    // The callback is told the size of each chunk, not the running total, so the sum is kept here.
    std::uint64_t received = 0;
    ProgressReport progress(parts.show_progress);
    auto package = update::download_package(
        record, {},
        [&](std::size_t chunk, std::optional<std::uint64_t> content_length) {
            received += chunk;
            // Without an announced length there is no share to work out, and the bytes are only
            // counted.
            if (content_length) {
                parts.write_out(base::format(download_progress_format, received, *content_length));
                progress.update(received, *content_length);
            }
        },
        [&] { parts.write_out(download_finished_line); });
    // Done before the error check, so a failed download also removes its progress, and before the
    // installer, which does not return on success.
    progress.clear();
    if (!package) {
        return std::unexpected(package.error());
    }
    return update::install_update(record, package->bytes());
}

base::Result<void> check_and_offer(const UpdateFlowParts& parts)
{
    auto environment = parts.environment();
    if (!environment) {
        return std::unexpected(environment.error());
    }
    auto checker = update::UpdateChecker::create(std::move(*environment));
    if (!checker) {
        return std::unexpected(checker.error());
    }
    auto found = checker->check();
    if (!found) {
        return std::unexpected(found.error());
    }
    // Two levels of answer: a failed result was handled above as an error, while an empty value
    // inside a good result means there is no newer release.
    if (!*found) {
        (void)parts.show_and_confirm(no_update_dialog());
        return {};
    }
    // Refers into `found`, which therefore has to stay alive until the installation is over.
    const update::UpdateRecord& record = **found;
    // Declining is a normal end, so no failure line is written.
    if (!parts.show_and_confirm(update_offer_dialog(record))) {
        return {};
    }
    parts.write_out(base::format(download_start_format, record.version));
    return download_and_install(parts, record);
}

void write_line(std::FILE* stream, std::string_view text)
{
    // Without a console (the usual case) the line is simply lost.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

platform::DialogRequest no_update_dialog()
{
    return {
        .message = std::string(no_update_message),
        .title = std::string(no_update_title),
        .kind = platform::DialogKind::information,
        .buttons = platform::dialog_buttons::Ok{},
        .parent_window = {},
    };
}

platform::DialogRequest update_offer_dialog(const update::UpdateRecord& record)
{
    return {
        .message = base::format(update_offer_format, record.version, record.current_version),
        .title = std::string(update_offer_title),
        .kind = platform::DialogKind::information,
        .buttons = platform::dialog_buttons::OkCancel{},
        .parent_window = {},
    };
}

void run_update_flow(const UpdateFlowParts& parts)
{
    if (auto done = check_and_offer(parts); !done) {
        parts.write_err(base::format(update_failure_format, done.error().text()));
    }
}

void start_update_flow(shell::App& app, UpdateFlowParts parts)
{
    // The task owns the callbacks, because the caller returns while the flow is still running.
    app.tasks().spawn([parts = std::move(parts)] { run_update_flow(parts); });
}

std::string program_desktop_entry(const settings::Record& record)
{
    const auto schemes = desktop::recognised_schemes(record.plugin("deep-link"));
    if (schemes.empty()) {
        return record.identifier() + ".desktop";
    }
    return desktop::scheme_entry_name(schemes.front(), record.identifier());
}

std::function<void(shell::App&)> check_for_updates_action(update::UpdaterPluginOptions options,
                                                          ShowAndConfirm show_and_confirm)
{
    // Worked out before the next statement moves `options` away; without a record the name stays
    // empty.
    const std::string desktop_entry = options.record ? program_desktop_entry(*options.record) : std::string();
    // The action can be called repeatedly: each call copies the captured options and dialog
    // function into its own flow and leaves the originals in place.
    return [options = std::move(options), show_and_confirm = std::move(show_and_confirm),
            desktop_entry](shell::App& app) {
        start_update_flow(
            app,
            {
                .environment = [&app, options] { return update::make_updater_environment(app, options); },
                .show_and_confirm =
                    [&app, show_and_confirm](platform::DialogRequest request) {
                        return show_and_confirm(app, std::move(request));
                    },
                .write_out = [](std::string_view text) { write_line(stdout, text); },
                .write_err = [](std::string_view text) { write_line(stderr, text); },
                .show_progress =
                    [&app, desktop_entry](std::optional<double> fraction) {
                        // Runs later on the UI thread, so the fraction and entry name travel by
                        // value. The window is looked up only then, as it may have closed in the
                        // meantime.
                        app.post([&app, progress = platform::TaskbarProgress{fraction, desktop_entry}] {
                            if (auto window = app.window(main_window_label)) {
                                window->set_taskbar_progress(progress);
                            }
                        });
                    },
            });
    };
}

}  // namespace velquora::app
