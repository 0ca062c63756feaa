#pragma once
// "Check for Updates…": asks the update server for a newer release, tells the user
// the answer in message dialogs and, with their consent, downloads the package,
// has it verified and hands it to the installer, which ends the program. Progress
// goes to standard output and, as a fraction, to the main window's taskbar button
// or launcher; a failure is one line on standard error and never a dialog.
//
// Each flow runs on a worker of the application's task pool, never on the UI
// thread; flows started together run side by side and know nothing of each other.

#include <functional>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "platform/message_dialog.hpp"
#include "shell/app.hpp"
#include "update/update_record.hpp"
#include "update/updater_plugin.hpp"
#include "update/updater_settings.hpp"

namespace velquora::app {

inline constexpr std::string_view no_update_title = "No Updates Available";
inline constexpr std::string_view no_update_message = "You're already on the latest version.";
inline constexpr std::string_view update_offer_title = "Update Available";
// The release's version, then the program's own.
inline constexpr std::string_view update_offer_format =
    "A new version {} is available!\n\nYou are currently on version {}.\n\nWould you like to download and "
    "install it now?";
inline constexpr std::string_view download_start_format = "Starting download of version {}\n";
inline constexpr std::string_view download_progress_format = "Downloaded {} of {} bytes\n";
inline constexpr std::string_view download_finished_line = "Download finished, preparing to install...\n";
inline constexpr std::string_view update_failure_format = "Failed to check for updates: {}\n";

// The two dialogs, information kind and owned by no window.
platform::DialogRequest no_update_dialog();
platform::DialogRequest update_offer_dialog(const update::UpdateRecord& record);

// What a flow talks to; every member is called on the flow's own worker thread.
struct UpdateFlowParts {
    // The updater's environment, made from the settings when the flow starts.
    std::function<base::Result<update::UpdaterEnvironmentPtr>()> environment;
    // Shows the dialog and waits until it is closed: true only for OK.
    std::function<bool(platform::DialogRequest)> show_and_confirm;
    // One line of text, with its line feed.
    std::function<void(std::string_view)> write_out;
    std::function<void(std::string_view)> write_err;
    // The download's share received so far (0 to 1), or none to clear it; called
    // only when the shown value changes. May be left empty.
    std::function<void(std::optional<double>)> show_progress;
};

// The whole flow on the calling thread. Returns when it ends; a successful
// hand-off to the installer ends the process instead.
void run_update_flow(const UpdateFlowParts& parts);

// Spawns the flow on the application's task pool and returns at once.
void start_update_flow(shell::App& app, UpdateFlowParts parts);

// Shows a dialog on the UI thread while the calling worker waits for the answer.
using ShowAndConfirm = std::function<bool(shell::App&, platform::DialogRequest)>;

// The menu item's action: each call starts one flow with the updater settings of
// `options` (as the updater plugin reads them), the program's standard output and
// error, `show_and_confirm` for the dialogs and the main window's taskbar progress.
std::function<void(shell::App&)> check_for_updates_action(update::UpdaterPluginOptions options,
                                                          ShowAndConfirm show_and_confirm);

// The desktop entry by which Linux docks know the program: that of its first URL
// scheme, or "<identifier>.desktop" without one.
std::string program_desktop_entry(const settings::Record& record);

}  // namespace velquora::app
