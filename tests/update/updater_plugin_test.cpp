/*
 * Drives the updater plugin's commands as a page would and checks the answers, the channel
 * messages and the resource table. The suite setup starts one HTTPS server, makes the signing keys
 * and signs one 300-byte package. `publish` puts a manifest on that server and `with_app` runs a
 * test body inside an application with a fake toolkit. The body calls `invoke`, which sends a
 * command, pumps the UI tasks and gathers the result in an `Outcome`. The manifest must be
 * published before the `check` that should read it, and the resource ids from `check` and
 * `download` feed the later commands.
 */
#include "update/updater_plugin.hpp"

#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "base/file_io.hpp"
#include "bridge/channel_data.hpp"
#include "https_test_server.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using velquora::base::base64::encode;
using velquora::bridge::CommandContext;
using velquora::bridge::CommandPlugin;
using velquora::bridge::InvokeRequest;
using velquora::bridge::InvokeResponse;
using velquora::bridge::Resolver;
using velquora::platform::fake::FakeToolkit;
using velquora::shell::App;
using velquora::test::HttpsTestServer;
using velquora::test::MinisignKeys;

// What the page sees of one command: its answer (a JSON value, or the error text)
// and the messages its channel delivered, in order, with the end marker last.
struct Outcome {
    // Stays false also when no answer came before the deadline; `invoke` has then already recorded
    // a test failure.
    bool ok = false;
    json value;
    std::vector<json> messages;
};

json started(json length)
{
    return {{"event", "Started"}, {"data", {{"contentLength", length}}}};
}
json progress(int length)
{
    return {{"event", "Progress"}, {"data", {{"chunkLength", length}}}};
}
// The double braces matter: with a single pair the JSON library would build an array of two
// strings instead of an object with one member.
const json finished = {{"event", "Finished"}};
const json end_marker = {{"end", true}};

// The pattern in `invoke` spells this number out as 7, so the two must change together; otherwise
// no message would match and the lists would come back empty.
constexpr std::uint32_t kChannel = 7;

// The server, keys, package and signature are static, so they are made once and shared by the
// tests. Files put on the server and the last manifest also outlive a test, so a test that runs
// `check` publishes its own manifest first.
class UpdaterPlugin : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        server_ = new HttpsTestServer();
        // Made after the server because its folder is derived from the server's root.
        keys_ = new MinisignKeys(server_->root().parent_path());
        // A Windows Installer package by its first bytes, 300 bytes in all.
        package_ = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(292, 'p');
        server_->put("package.msi", package_);
        const auto signed_copy = server_->root().parent_path() / "package.msi";
        // The copy to be signed lies beside the served folder, since `sign` takes a path; it holds
        // the same bytes as the served file.
        velquora::test::write_file(signed_copy, package_);
        // Each manifest carries this one signature, so whatever path a manifest names must deliver
        // exactly the bytes of `package_`.
        signature_ = encode(keys_->sign(signed_copy));
        // The program's CA file lives in the user's data folder, whose name may hold
        // any character (on Windows a narrow path would lose them).
        ca_file_ = server_->root().parent_path() / velquora::base::Path("CA Zo\u00eb \u2713") / "ca.pem";
        // `copy_file` does not create missing folders, so this has to come first.
        std::filesystem::create_directories(ca_file_.parent_path());
        std::filesystem::copy_file(velquora::base::Path(server_->ca_file()), ca_file_);
    }
    static void TearDownTestSuite()
    {
        delete keys_;
        delete server_;
    }

    // Publishes the manifest of release `version` whose package is at `package_path`.
    static void publish(const std::string& version, const std::string& package_path)
    {
        // Kept in a static member as well as served, so that a test can compare the `rawJson` of
        // an answer with what was published. A later call replaces both, even while an application
        // is running.
        manifest_ = {{"version", version},
                     {"notes", "Faster start"},
                     {"pub_date", "2024-05-01T10:00:00Z"},
                     {"url", server_->url(package_path)},
                     {"signature", signature_}};
        server_->put("latest.json", manifest_.dump());
    }

    static std::shared_ptr<const velquora::settings::Record> record(const std::string& update_url)
    {
        auto inputs = velquora::settings::compiled_inputs();
        // The installed version against which manifests are compared: 2.0.0 is newer, 1.0.9 is the
        // same and 1.0.8 is a downgrade.
        inputs.version = "1.0.9";
        inputs.update_url = update_url;
        const std::string pubkey = encode(keys_->public_key_file());
        inputs.update_pubkey = pubkey;
        auto made = velquora::settings::Record::materialise(inputs);
        // An `ASSERT` needs a function returning void, so a failure is only recorded here and the
        // caller gets a null record.
        EXPECT_TRUE(made.has_value()) << made.error().text();
        return made ? *made : nullptr;
    }

    // Runs `body` on the UI thread of an application with the updater plugin and
    // one window "main", once its web view exists.
    void with_app(const std::function<void(App&, FakeToolkit&, CommandPlugin&)>& body,
                  const std::string& update_url = server_->url("/files/latest.json"))
    {
        velquora::shell::AppBuilder builder;
        auto plugin = velquora::update::make_updater_plugin({.record = record(update_url),
                                                             .extra_ca_file = [] { return ca_file_; },
                                                             .process_args = {},
                                                             .before_exit = {}});
        // Taken before ownership moves into the builder, because the body calls the plugin
        // directly. The pointer must not be used once its new owner is gone.
        CommandPlugin* updater = plugin.get();
        builder.plugin(std::move(plugin));
        builder.manage(std::make_shared<velquora::bridge::ChannelDataQueue>());
        // The setup callback captures this variable by reference. It is filled in before `build`,
        // so the callback finds a valid pointer whenever it runs.
        FakeToolkit* toolkit = nullptr;
        bool ran = false;
        builder.setup([&](App& app) -> velquora::base::Result<void> {
            ran = true;
            body(app, *toolkit, *updater);
            // Ends the event loop so that `run` returns. An `ASSERT` that fails in the body leaves
            // only the body, so this line is still reached.
            app.exit(0);
            return {};
        });
        velquora::shell::WindowPlan plan;
        plan.window.label = "main";
        plan.url = "https://service.test/";
        auto owned = std::make_unique<FakeToolkit>();
        toolkit = owned.get();
        auto app = std::move(builder).build(std::move(owned), {plan}, velquora::shell::WebViewEnvironment{});
        ASSERT_TRUE(app.has_value()) << app.error().text();
        ASSERT_TRUE((*app)->run().has_value());
        // Without this check a setup callback that was never called would let the test pass with
        // none of its body executed.
        EXPECT_TRUE(ran);
    }

    // Invokes `plugin:updater|<command>` from the web view "main" and runs the UI
    // thread's tasks until the answer has come.
    static Outcome invoke(App& app, FakeToolkit& toolkit, CommandPlugin& plugin, std::string_view command,
                          json body)
    {
        auto& view = *toolkit.window("main")->web_views().at(0);
        // Channel 7 is used again by each command, so the scripts of earlier commands must be left
        // out; only those from this position on belong to this call.
        const std::size_t seen = view.evaluated_scripts().size();
        InvokeRequest request;
        request.command = "plugin:updater|" + std::string(command);
        request.body = std::move(body);
        request.target = {"main", "main"};
        // Shared between this function and the resolver's callback. The answer may come from
        // another thread, hence the mutex, or after the deadline, hence the shared ownership: a
        // late callback must not write into a stack frame that has gone.
        struct Slot {
            std::mutex mutex;
            std::optional<InvokeResponse> response;
        };
        auto slot = std::make_shared<Slot>();
        Resolver resolver([slot](InvokeResponse response) {
            const std::lock_guard lock(slot->mutex);
            slot->response = std::move(response);
        });
        CommandContext context{app};
        // `handle` returns true when it takes the command; the answer itself comes separately
        // through the resolver.
        EXPECT_TRUE(plugin.handle(context, command, request, resolver)) << command;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            // The test body occupies the UI thread, so tasks posted to it advance only when they
            // are run here; merely sleeping would wait until the deadline.
            toolkit.run_pending();
            {
                // The inner block releases the mutex before the sleep and the next `run_pending`;
                // a task that answers on this same thread would otherwise lock it twice.
                const std::lock_guard lock(slot->mutex);
                if (slot->response || std::chrono::steady_clock::now() > deadline) {
                    break;
                }
            }
            std::this_thread::sleep_for(5ms);
        }
        // The answer may have arrived after the last pass while channel scripts were still queued.
        // One more pass evaluates them before they are collected, and it runs before the lock for
        // the same reason as in the loop.
        toolkit.run_pending();
        const std::lock_guard lock(slot->mutex);
        if (!slot->response) {
            ADD_FAILURE() << command << " never answered";
            return {};
        }
        Outcome outcome;
        outcome.ok = slot->response->kind() == InvokeResponse::Kind::json;
        // Errors are parsed too, as their text arrives as a JSON string; data that is not JSON
        // would throw here.
        outcome.value = json::parse(slot->response->data());
        // The channel's messages arrive as runCallback scripts of its identifier.
        static const std::regex message(
            R"(^window\.__SHELL_INTERNALS__\.runCallback\(7, \{ (message: (.*)|end: true), index: (\d+) \}\)$)");
        const auto scripts = view.evaluated_scripts();
        for (std::size_t i = seen; i < scripts.size(); ++i) {
            std::smatch match;
            if (!std::regex_match(scripts[i], match, message)) {
                continue;
            }
            // Indexes start at 0 for each command and the end marker takes the next one: five
            // events numbered 0 to 4 are followed by an end with index 5. A gap, a repeat or a
            // swap therefore fails here.
            EXPECT_EQ(std::stoul(match[3]), outcome.messages.size()) << "messages out of order";
            outcome.messages.push_back(match[2].matched ? json::parse(match[2].str()) : end_marker);
        }
        return outcome;
    }

    static std::string channel() { return "__CHANNEL__:" + std::to_string(kChannel); }

    static HttpsTestServer* server_;
    static std::filesystem::path ca_file_;
    static MinisignKeys* keys_;
    static std::string package_;
    static std::string signature_;
    static json manifest_;
};
HttpsTestServer* UpdaterPlugin::server_ = nullptr;
std::filesystem::path UpdaterPlugin::ca_file_;
MinisignKeys* UpdaterPlugin::keys_ = nullptr;
std::string UpdaterPlugin::package_;
std::string UpdaterPlugin::signature_;
json UpdaterPlugin::manifest_;

TEST_F(UpdaterPlugin, CheckDownloadAndInstallThroughResourceIds)
{
    // The chunk sizes add up to the package's 300 bytes and become the three progress events. The
    // leading "v" is dropped from the answer's `version` but remains in `rawJson`.
    publish("v2.0.0", "/chunks/package.msi?sizes=100,150,50");
    with_app([](App& app, FakeToolkit& toolkit, CommandPlugin& plugin) {
        // A reference to the live table, so each later `size()` shows what the command before it
        // stored or removed.
        auto& table = app.web_view_resources("main");
        const auto checked = invoke(app, toolkit, plugin, "check", json::object());
        ASSERT_TRUE(checked.ok) << checked.value;
        ASSERT_TRUE(checked.value["rid"].is_number_unsigned()) << checked.value;
        const auto update_rid = checked.value["rid"].get<std::uint32_t>();
        EXPECT_EQ(checked.value, (json{{"rid", update_rid},
                                       {"currentVersion", "1.0.9"},
                                       {"version", "2.0.0"},
                                       {"date", "2024-05-01T10:00:00Z"},
                                       {"body", "Faster start"},
                                       {"rawJson", manifest_}}));
        EXPECT_EQ(table.size(), 1U);

        const auto downloaded =
            invoke(app, toolkit, plugin, "download", {{"rid", update_rid}, {"onEvent", channel()}});
        ASSERT_TRUE(downloaded.ok) << downloaded.value;
        EXPECT_EQ(downloaded.messages, (std::vector<json>{started(300), progress(100), progress(150),
                                                          progress(50), finished, end_marker}));
        ASSERT_TRUE(downloaded.value.is_number_unsigned());
        const auto bytes_rid = downloaded.value.get<std::uint32_t>();
        EXPECT_NE(bytes_rid, update_rid);
        // The downloaded bytes are a resource of their own beside the update, and `install` needs
        // both ids.
        EXPECT_EQ(table.size(), 2U);

        // On Windows the install hands the package to the Windows Installer and ends
        // this program (the installer hand-off tests cover that).
        if (!velquora::test::on_windows()) {
            // This platform cannot run a Windows installer: the install fails, the
            // program goes on, and the bytes have left the table with the request.
            const auto installed =
                invoke(app, toolkit, plugin, "install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
            EXPECT_FALSE(installed.ok);
            EXPECT_EQ(installed.value, "This update is a Windows package (Windows Installer package), which "
                                       "cannot be installed on Linux");
            EXPECT_EQ(table.size(), 1U);
            const auto again =
                invoke(app, toolkit, plugin, "install", {{"updateRid", update_rid}, {"bytesRid", bytes_rid}});
            // The update's id is still valid, so the error names the bytes, which the first
            // attempt used up although it failed.
            EXPECT_EQ(again.value, fmt::format("The resource id {} is invalid.", bytes_rid));

            // Downloading and installing in one command reports the same events.
            const auto both = invoke(app, toolkit, plugin, "download_and_install",
                                     {{"rid", update_rid}, {"onEvent", channel()}, {"timeout", 10000}});
            EXPECT_FALSE(both.ok);
            // Started, three progress events, finished and the end marker: the download completes
            // before the install fails.
            EXPECT_EQ(both.messages.size(), 6U);
            // The combined command leaves no entry for its bytes; only the update remains.
            EXPECT_EQ(table.size(), 1U);
        }

        // Once the page closes the update, its id means nothing.
        ASSERT_TRUE(table.close(update_rid).has_value());
        const auto closed =
            invoke(app, toolkit, plugin, "download", {{"rid", update_rid}, {"onEvent", channel()}});
        EXPECT_EQ(closed.value, fmt::format("The resource id {} is invalid.", update_rid));
        // The channel it was given still ends, so the page lets go of its callback.
        EXPECT_EQ(closed.messages, std::vector<json>{end_marker});
    });
}

TEST_F(UpdaterPlugin, NoUpdateAnswersNullAndAFailedDownloadLeavesTheUpdateUsable)
{
    publish("1.0.9", "/files/package.msi");
    with_app([](App& app, FakeToolkit& toolkit, CommandPlugin& plugin) {
        const auto same = invoke(app, toolkit, plugin, "check", json::object());
        EXPECT_TRUE(same.ok);
        // Having no update is a success with a null value, not an error, and no resource is stored
        // for it.
        EXPECT_EQ(same.value, nullptr);
        EXPECT_EQ(app.web_view_resources("main").size(), 0U);

        // With downgrades allowed an older release counts; its package is not there yet.
        std::filesystem::remove(server_->root() / "late.msi");
        // Published while the application runs: the next `check` fetches the manifest anew. Since
        // 1.0.8 is below 1.0.9, it counts only with `allowDowngrades`.
        publish("1.0.8", "/files/late.msi");
        const auto older = invoke(app, toolkit, plugin, "check", {{"allowDowngrades", true}});
        ASSERT_TRUE(older.ok) << older.value;
        const auto rid = older.value["rid"];
        const auto missing = invoke(app, toolkit, plugin, "download", {{"rid", rid}, {"onEvent", channel()}});
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.value, "`Download request failed with status: 404 Not Found`");
        // The request fails before any bytes arrive, so there is no started event, only the end
        // marker with index 0.
        EXPECT_EQ(missing.messages, std::vector<json>{end_marker});

        // Only the file is added. The retry uses the same id without another `check`, which shows
        // that the failed download did not consume the update.
        server_->put("late.msi", package_);
        const auto retried = invoke(app, toolkit, plugin, "download", {{"rid", rid}, {"onEvent", channel()}});
        ASSERT_TRUE(retried.ok) << retried.value;
        EXPECT_EQ(retried.messages, (std::vector<json>{started(300), progress(300), finished, end_marker}));
    });
}

TEST_F(UpdaterPlugin, RefusesBadArgumentsAndUnknownIds)
{
    publish("2.0.0", "/files/package.msi");
    with_app([](App& app, FakeToolkit& toolkit, CommandPlugin& plugin) {
        const auto checked = invoke(app, toolkit, plugin, "check", json::object());
        ASSERT_TRUE(checked.ok) << checked.value;
        const auto update_rid = checked.value["rid"].get<std::uint32_t>();
        struct Case {
            std::string command;
            json body;
            std::string error;  // the answer's text, or its beginning when it ends with "…"
        };
        // Cases about a missing or malformed argument pass the live `update_rid` wherever another
        // id is needed, so that the error can only concern the argument under test.
        const Case cases[] = {
            {"download", {{"rid", 99}, {"onEvent", channel()}}, "The resource id 99 is invalid."},
            {"download_and_install", {{"rid", 98}, {"onEvent", channel()}}, "The resource id 98 is invalid."},
            {"install", {{"updateRid", 97}, {"bytesRid", 1}}, "The resource id 97 is invalid."},
            // An id of the wrong kind is no better than an unknown one.
            {"install",
             {{"updateRid", update_rid}, {"bytesRid", update_rid}},
             fmt::format("The resource id {} is invalid.", update_rid)},
            {"download", {{"rid", update_rid}}, "invalid args `onEvent` for command `download`: …"},
            {"download",
             {{"rid", update_rid}, {"onEvent", "7"}},
             "invalid args `onEvent` for command `download`: invalid channel string"},
            {"download", {{"onEvent", channel()}}, "invalid args `rid` for command `download`: …"},
            {"download",
             {{"rid", update_rid}, {"onEvent", channel()}, {"timeout", "soon"}},
             "invalid args `timeout` for command `download`: expected a number of milliseconds"},
            {"download",
             {{"rid", update_rid},
              {"onEvent", channel()},
              {"headers", json::array({json::array({"Bad Name", "x"})})}},
             "invalid HTTP header name"},
            {"install", {{"updateRid", update_rid}}, "invalid args `bytesRid` for command `install`: …"},
            {"check", {{"headers", "X-A: 1"}}, "invalid args `headers` for command `check`: …"},
            {"check", {{"proxy", "not a url"}}, "invalid URL: relative URL without a base"},
            {"check", json::array(), "invalid args for command `check`: expected an object"},
        };
        for (const auto& c : cases) {
            const auto outcome = invoke(app, toolkit, plugin, c.command, c.body);
            EXPECT_FALSE(outcome.ok) << c.command << " " << c.body;
            // Checked first because `get<std::string>` throws on another type. A failure here
            // leaves the body and skips the remaining cases.
            ASSERT_TRUE(outcome.value.is_string()) << outcome.value;
            const auto text = outcome.value.get<std::string>();
            // The ellipsis takes three bytes in UTF-8, so cutting three from the size leaves the
            // fixed beginning, up to and including the space after the colon. The library's own
            // wording after that is not compared.
            if (c.error.ends_with("…")) {
                EXPECT_TRUE(text.starts_with(c.error.substr(0, c.error.size() - 3)))
                    << c.command << " " << c.body << ": " << text;
            } else {
                EXPECT_EQ(text, c.error) << c.command << " " << c.body;
            }
        }
        // Nothing was added or taken by the refused commands.
        EXPECT_EQ(app.web_view_resources("main").size(), 1U);

        // Calls `handle` directly, because `invoke` expects the command to be taken and would wait
        // 30 seconds for an answer. For a name the plugin does not know, `handle` returns false.
        InvokeRequest request;
        request.target = {"main", "main"};
        CommandContext context{app};
        Resolver unused([](InvokeResponse) {});
        EXPECT_FALSE(plugin.handle(context, "get_current", request, unused));
    });
}

TEST_F(UpdaterPlugin, RefusesAnEndpointThatIsNotHttpsAtStart)
{
    velquora::shell::AppBuilder builder;
    // The record accepts a plain `http` address; the refusal comes from building the application,
    // so neither a window nor a call to `run` is needed.
    builder.plugin(velquora::update::make_updater_plugin({.record = record("http://127.0.0.1:9/latest.json"),
                                                          .extra_ca_file = {},
                                                          .process_args = {},
                                                          .before_exit = {}}));
    auto app = std::move(builder).build(std::make_unique<FakeToolkit>(), {}, {});
    ASSERT_FALSE(app.has_value());
    // Looks for the sentence within the text, so the error may carry other words around it.
    EXPECT_NE(
        app.error().text().find("The configured updater endpoint must use a secure protocol like `https`."),
        std::string::npos)
        << app.error().text();
}

}  // namespace
