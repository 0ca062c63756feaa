/*
 * Runs the update flow against an HTTPS test server and checks what a user would notice: the
 * dialogs, the lines on standard output and error, and the progress fractions. Most tests publish
 * a release, hand the flow a FlowRecord that collects its effects and an answer for its dialog,
 * then compare the record. The packages are plain bytes, so an accepted update that passes its
 * signature check still ends with an installer error, and the tests expect that line. The last two
 * tests run the flow on an app's workers and shut its tasks down before they read the results.
 */
#include "app/update_flow.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/fake/fake_toolkit.hpp"
#include "settings/record.hpp"
#include "update_flow_fixture.hpp"

namespace velquora::test {
namespace {

using platform::DialogKind;
using platform::DialogRequest;
namespace buttons = platform::dialog_buttons;

// Fits a release published as 1.2.0 or v1.2.0 while the running version is 1.0.9. Whole messages
// are compared with it, so a change in wording or line breaks shows up.
const std::string offer_text = "A new version 1.2.0 is available!\n\nYou are currently on version 1.0.9.\n\n"
                               "Would you like to download and install it now?";

// The kind and the empty parent window are fixed here because both dialogs of the flow share them.
// buttons_index says which alternative the button set holds; callers take it from a
// DialogButtonSet built on the spot, so no test depends on the order of the alternatives.
void expect_dialog(const DialogRequest& dialog, const std::string& title, const std::string& message,
                   std::size_t buttons_index)
{
    EXPECT_EQ(dialog.title, title);
    EXPECT_EQ(dialog.message, message);
    EXPECT_EQ(dialog.kind, DialogKind::information);
    EXPECT_EQ(dialog.buttons.index(), buttons_index);
    EXPECT_EQ(dialog.parent_window, "");
}

TEST_F(UpdateFlowTest, TheSameVersionShowsTheNoUpdateDialogAndWritesNothing)
{
    // 1.0.9 is also the running version, as offer_text shows, so nothing newer is on offer and the
    // accept answer must lead nowhere.
    publish("same.json", "1.0.9", plain_package(), "/files/");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/same.json"), accept));
    ASSERT_EQ(record.dialogs.size(), 1U);
    expect_dialog(record.dialogs[0], "No Updates Available", "You're already on the latest version.",
                  platform::DialogButtonSet(buttons::Ok{}).index());
    EXPECT_EQ(record.out, "");
    EXPECT_EQ(record.err, "");
}

TEST_F(UpdateFlowTest, ADeclinedOfferNamesTheVersionWithoutItsLetterAndDownloadsNothing)
{
    // The leading v is allowed in the release JSON but must not reach the dialog: offer_text has
    // 1.2.0 without it.
    publish("declined.json", "v1.2.0", plain_package(), "/files/");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/declined.json"), decline));
    ASSERT_EQ(record.dialogs.size(), 1U);
    expect_dialog(record.dialogs[0], "Update Available", offer_text,
                  platform::DialogButtonSet(buttons::OkCancel{}).index());
    EXPECT_EQ(record.out, "");
    EXPECT_EQ(record.err, "");
    EXPECT_TRUE(record.progress.empty());
    // The requested paths settle that no package was fetched. Empty progress alone would not,
    // since a download of unknown length reports none either.
    const auto paths = requested_paths();
    EXPECT_TRUE(std::ranges::none_of(paths, [](const std::string& path) { return path.ends_with(".pkg"); }));
}

TEST_F(UpdateFlowTest, AnAcceptedOfferWritesEveryChunkThenFailsAtTheInstallerForAnUnknownPackage)
{
    // The /chunks/ route sends the 300 bytes in pieces of 100, 150 and 50, which gives the running
    // totals 100, 250 and 300 below.
    publish("chunks.json", "1.2.0", plain_package(), "/chunks/");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/chunks.json"), accept));
    ASSERT_EQ(record.dialogs.size(), 1U);
    EXPECT_EQ(record.dialogs[0].message, offer_text);
    EXPECT_EQ(record.out, "Starting download of version 1.2.0\n"
                          "Downloaded 100 of 300 bytes\n"
                          "Downloaded 250 of 300 bytes\n"
                          "Downloaded 300 of 300 bytes\n"
                          "Download finished, preparing to install...\n");
    // A bad signature ends with a different line, so this one shows that the check has passed and
    // that the installer step did not recognise the bytes.
    EXPECT_EQ(record.err, "Failed to check for updates: invalid updater binary format\n");
    EXPECT_EQ(record.before_exit_calls, 0);
    // The fraction in thousandths, then cleared once the download is over.
    const std::vector<std::optional<double>> progress{0.333, 0.833, 1.0, std::nullopt};
    // Comparing doubles exactly works because the flow brings them to thousandths: 100 / 300
    // becomes 0.333 and 250 / 300 becomes 0.833, the same values as the literals.
    EXPECT_EQ(record.progress, progress);
}

TEST_F(UpdateFlowTest, WithoutAContentLengthNoByteCountsAndNoFractionAreShown)
{
    publish("unsized.json", "1.2.0", plain_package(), "/nolength/");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/unsized.json"), accept));
    EXPECT_EQ(record.out, "Starting download of version 1.2.0\n"
                          "Download finished, preparing to install...\n");
    EXPECT_EQ(record.err, "Failed to check for updates: invalid updater binary format\n");
    // Wholly empty, without even the closing nullopt of a sized download: where no fraction was
    // set, there is none to clear.
    EXPECT_TRUE(record.progress.empty());
}

TEST_F(UpdateFlowTest, APackageWhoseSignatureFailsEndsWithTheFailureLineAndNoInstall)
{
    // The last argument makes the signature cover other bytes than the package that is served, so
    // the download succeeds and only the check fails.
    publish("forged.json", "1.2.0", plain_package(), "/files/", "other bytes");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/forged.json"), accept));
    EXPECT_EQ(record.err, "Failed to check for updates: The signature verification failed\n");
    EXPECT_EQ(record.before_exit_calls, 0);
    // The finish line still appears, because the signature is checked after the last byte has
    // arrived.
    EXPECT_TRUE(record.out.ends_with("Download finished, preparing to install...\n")) << record.out;
    // Guards back(), which is undefined on an empty vector. A failed update must clear its
    // progress too, or the taskbar would go on showing a full bar.
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress.back(), std::nullopt);
}

TEST_F(UpdateFlowTest, FailuresBeforeAnyDialogAreOneLineOnStandardErrorAndNoDialog)
{
    // Nothing listens there.
    const std::string closed =
        "https://" + HttpsTestServer::host() + ":" + std::to_string(closed_port()) + "/latest.json";
    // line_start is only a prefix, since the rest of a connection error depends on the system. The
    // checks in the loop then hold the remainder to a single line: one line break, at the very
    // end.
    struct Case {
        const char* name;
        std::string endpoint;
        std::string line_start;
    };
    // The cases fail at different steps: connecting, the HTTP status, and the check of the
    // settings, which refuses the plain http endpoint whatever may listen there.
    const Case cases[] = {
        {"no server", closed, "Failed to check for updates: "},
        {"bad status", server_->url("/status/500"),
         "Failed to check for updates: Could not fetch a valid release JSON from the remote"},
        {"settings refused", "http://127.0.0.1:1/latest.json",
         "Failed to check for updates: The configured updater endpoint must use a secure protocol like "
         "`https`."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FlowRecord record;
        app::run_update_flow(parts(record, c.endpoint, accept));
        EXPECT_TRUE(record.dialogs.empty());
        EXPECT_EQ(record.out, "");
        EXPECT_TRUE(record.err.starts_with(c.line_start)) << record.err;
        EXPECT_EQ(std::ranges::count(record.err, '\n'), 1);
        EXPECT_TRUE(record.err.ends_with("\n"));
    }
}

// Two flows started together: each runs on a worker while the caller goes on, both
// wait in their offer dialogs at once, and each writes only its own lines.
TEST_F(UpdateFlowTest, FlowsStartedTogetherRunOnWorkersIndependently)
{
    publish("first.json", "1.2.0", plain_package(), "/files/");
    publish("second.json", "1.3.0", plain_package(), "/files/");
    // The app is built but not run: the flows need its task workers, not its event loop or a
    // window.
    auto built = shell::AppBuilder().build(std::make_unique<platform::fake::FakeToolkit>(), {}, {});
    ASSERT_TRUE(built.has_value()) << built.error().text();
    shell::App& app = **built;

    // Guards waiting, release and on_ui_thread while both workers and this thread use them.
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool release = false;
    bool on_ui_thread = false;
    // Makes a dialog answer that blocks its worker until the test sets release. The parameter
    // answer is captured by value because it is gone once this call returns; the rest are
    // references to locals of the test, so the workers have to end before the test does.
    auto answer_after_both = [&](bool answer) {
        return [&, answer](const DialogRequest&) {
            std::unique_lock lock(mutex);
            on_ui_thread = on_ui_thread || app.toolkit().is_ui_thread();
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            return answer;
        };
    };
    FlowRecord first;
    FlowRecord second;
    // If this call ran the flow itself, it would block in the first dialog and the second flow
    // would never start.
    app::start_update_flow(app, parts(first, server_->url("/files/first.json"), answer_after_both(true)));
    app::start_update_flow(app, parts(second, server_->url("/files/second.json"), answer_after_both(false)));
    {
        std::unique_lock lock(mutex);
        // Passes only when both dialogs are open at the same time, so a flow that holds up the
        // other one fails here. The three minutes merely bound a hang; the wait ends as soon as
        // the count reaches 2.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(3), [&] { return waiting == 2; }));
        // Set under the lock, so that a worker cannot see false and then miss the notification
        // before it starts to wait.
        release = true;
    }
    changed.notify_all();
    // The checks below read what the workers wrote into the records, so both flows have to be over
    // once this returns.
    app.tasks().shutdown();

    EXPECT_FALSE(on_ui_thread);
    // Thirty characters reach just past the version number. at() throws if no dialog was recorded,
    // where an index would be undefined.
    EXPECT_EQ(first.dialogs.at(0).message.substr(0, 30), "A new version 1.2.0 is availab");
    EXPECT_EQ(second.dialogs.at(0).message.substr(0, 30), "A new version 1.3.0 is availab");
    // How the body arrives in pieces is up to the network; its lines start and end
    // the same whatever the pieces.
    EXPECT_TRUE(first.out.starts_with("Starting download of version 1.2.0\nDownloaded "));
    EXPECT_TRUE(
        first.out.ends_with("Downloaded 300 of 300 bytes\nDownload finished, preparing to install...\n"))
        << first.out;
    EXPECT_EQ(first.err, "Failed to check for updates: invalid updater binary format\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
}

// The menu's action as the program wires it: the settings record's updater
// settings, the dialog function, standard output and error, and the main
// window's taskbar progress, posted to the UI thread.
TEST_F(UpdateFlowTest, TheMenuActionUsesTheRecordTheStandardStreamsAndTheMainWindow)
{
    publish("action.json", "1.2.0", plain_package(), "/chunks/");
    // Replaces the version, the endpoint and the key in the compiled-in inputs, so the action
    // finds the test server through the settings record instead of being handed an endpoint.
    auto inputs = settings::compiled_inputs();
    inputs.version = "1.0.9";
    const std::string update_url = server_->url("/files/action.json");
    inputs.update_url = update_url;
    // The setting takes the whole public key file in base64, not only the key inside it.
    const std::string pubkey = base::base64::encode(keys_->public_key_file());
    inputs.update_pubkey = pubkey;
    auto made = settings::Record::materialise(inputs);
    ASSERT_TRUE(made.has_value()) << made.error().text();
    const auto settings_record = *made;

    std::vector<DialogRequest> dialogs;
    // The action gets the test server's CA file so that it can connect over HTTPS.
    auto action = app::check_for_updates_action(
        {.record = settings_record,
         .extra_ca_file = [] { return std::filesystem::path(server_->ca_file()); },
         .process_args = {},
         .before_exit = {}},
        [&dialogs](shell::App&, DialogRequest request) {
            dialogs.push_back(std::move(request));
            return true;
        });

    std::vector<platform::TaskbarProgress> progress;
    shell::AppBuilder builder;
    // The setup function captures this pointer by reference. It is set before the app is built, so
    // setup finds the real toolkit in it.
    platform::fake::FakeToolkit* toolkit = nullptr;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        // Capturing starts right before the action, so output from building the app stays out of
        // the compared text.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        action(app);
        // A reference on purpose: the list grows while run_pending carries out the posted updates.
        const auto& shown = toolkit->window("main")->taskbar_progress();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        // Setup occupies the UI thread, so updates posted by the worker are carried out only if
        // this loop runs them. An empty list, 0.333, 0.833 and 1.0 all keep it going; the cleared
        // fraction that closes a download ends it, or the deadline does.
        while ((shown.empty() || shown.back().fraction) && std::chrono::steady_clock::now() < deadline) {
            toolkit->run_pending();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // A cleared fraction does not mean that the flow is over: its error line may still be to
        // come, and the captured text needs it.
        app.tasks().shutdown();
        // Copied while the window still exists, for the checks after run() has returned.
        progress = shown;
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://service.test/";
    auto owned = std::make_unique<platform::fake::FakeToolkit>();
    // Taken before the move below hands the toolkit to the app, after which owned is empty.
    toolkit = owned.get();
    auto built = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(built.has_value()) << built.error().text();
    ASSERT_TRUE((*built)->run().has_value());
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_EQ(dialogs.size(), 1U);
    EXPECT_EQ(dialogs[0].message, offer_text);
    EXPECT_EQ(out, "Starting download of version 1.2.0\n"
                   "Downloaded 100 of 300 bytes\n"
                   "Downloaded 250 of 300 bytes\n"
                   "Downloaded 300 of 300 bytes\n"
                   "Download finished, preparing to install...\n");
    EXPECT_EQ(err, "Failed to check for updates: invalid updater binary format\n");
    // Each taskbar update has to carry this name, the clearing one included, so the expected list
    // pairs it with every fraction.
    const std::string entry = app::program_desktop_entry(*settings_record);
    EXPECT_TRUE(entry.starts_with(settings_record->identifier() + ".")) << entry;
    EXPECT_TRUE(entry.ends_with(".desktop")) << entry;
    const std::vector<platform::TaskbarProgress> expected{
        {0.333, entry}, {0.833, entry}, {1.0, entry}, {std::nullopt, entry}};
    EXPECT_EQ(progress, expected);
}

}  // namespace
}  // namespace velquora::test
