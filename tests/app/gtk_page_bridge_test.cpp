// The page bridge end to end: the program's own assembly in a real WebKitGTK web
// view, loading a test page from a loopback HTTPS service that plays the hosted
// application (and, on another port, a cross-origin frame).

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/run.hpp"
#include "bridge/bridge.hpp"
#include "page_run.hpp"
#include "shell/resource_table.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;

using page_test::PageServer;

class MarkerResource final : public shell::Resource {};

struct Outcome {
    json results;
    std::string offline_identifier;
    std::size_t resources_left = 0;
    std::string invoke_key;
};

// Polls the main web view from a worker, as a driver would, and ends the loop once
// the page is done and the offline page has been looked at.
void watch(shell::App& app, std::shared_ptr<Outcome> outcome, int step)
{
    app.tasks().spawn([&app, outcome, step] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        app.post([&app, outcome, step] {
            auto view = app.web_view("main");
            if (!view || step > 300) {
                app.exit(1);
                return;
            }
            if (outcome->results.is_null()) {
                view->evaluate_script("window.__done ? JSON.stringify(window.__results) : null",
                                      [&app, outcome, view](base::Result<std::string> seen) {
                                          if (!seen || *seen == "null")
                                              return;
                                          outcome->results =
                                              json::parse(json::parse(*seen).get<std::string>());
                                          outcome->resources_left = app.web_view_resources("main").size();
                                          (void)view->navigate("offline://localhost/");
                                      });
            } else {
                view->evaluate_script("location.protocol + typeof window.shell_platform_identifier",
                                      [&app, outcome](base::Result<std::string> seen) {
                                          if (seen && seen->starts_with("\"offline:")) {
                                              outcome->offline_identifier = *seen;
                                              app.exit(0);
                                          }
                                      });
            }
            watch(app, outcome, step + 1);
        });
    });
}

TEST(GtkPageBridge, ServicePageUsesTheBridgeAndOtherOriginsAreRefused)
{
    PageServer server;
    const auto home = server.scratch() / "home";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    // A runtime folder of its own, so that no other copy's single-instance claim is met.
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);

    const std::string ca = server.ca_pem();
    auto inputs = settings::compiled_inputs();
    const std::string service = server.url("index.html?frame=" + server.other_url("frame.html"));
    inputs.service_url = service;
    inputs.extra_ca_pem = ca;

    auto outcome = std::make_shared<Outcome>();
    RunOptions options;
    options.inputs = inputs;
    options.extra_setup_step = [outcome](shell::App& app) -> base::Result<void> {
        // rid 1 in the main web view's table: the frames try to close it.
        app.web_view_resources("main").add(std::make_shared<MarkerResource>());
        outcome->invoke_key = app.state<bridge::Bridge>()->invoke_key();
        watch(app, outcome, 0);
        return {};
    };

    ::testing::internal::CaptureStderr();
    const int status = run(options);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 0) << errors;
    const auto& r = outcome->results;
    ASSERT_TRUE(r.is_object()) << errors;

    EXPECT_EQ(r["early"],
              json({{"isShell", true}, {"invoke", "function"}, {"label", "main"}, {"api", "object"}}));
    EXPECT_EQ(r["greetAda"], json({{"ok", "Hello, Ada! You've been greeted from C++!"}}));
    EXPECT_TRUE(
        r["greetNumber"]["err"].get<std::string>().starts_with("invalid args `name` for command `greet`: "))
        << r["greetNumber"];
    EXPECT_EQ(r["unknown"], json({{"err", "Command nope not found"}}));
    EXPECT_EQ(r["unknownPlugin"], json({{"err", "Command plugin:nope|x not allowed by ACL"}}));
    EXPECT_EQ(r["fetchWithoutId"], json({{"err", "missing channel id header"}}));
    EXPECT_EQ(r["closeInvalid"], json({{"err", "The resource id 4242 is invalid."}}));
    EXPECT_EQ(r["menu"], json({{"ok", nullptr}}));

    EXPECT_EQ(r["noKey"], json({{"ok", "500 missing Shell-Invoke-Key header"}}));
    EXPECT_EQ(r["noCallback"], json({{"ok", "500 missing Shell-Callback header"}}));
    EXPECT_EQ(r["minusCallback"], json({{"ok", "500 Shell callback header value must be a numeric string"}}));
    EXPECT_EQ(r["bigCallback"], json({{"ok", "500 Shell callback header value must be a numeric string"}}));
    EXPECT_EQ(r["badError"], json({{"ok", "500 Shell error header value must be a numeric string"}}));
    EXPECT_EQ(r["textPlain"], json({{"ok", "500 content type text/plain is not implemented"}}));
    EXPECT_EQ(r["put"], json({{"ok", "405 only POST and OPTIONS are allowed"}}));

    // The wrong key ("+7" passed the callback check) is never answered, its Blob
    // body never read; one line on stderr, without either key.
    EXPECT_EQ(r["wrongKey"], json({{"pending", true}}));
    EXPECT_EQ(r["blobNoKey"], json({{"ok", "500 missing Shell-Invoke-Key header"}}));
    EXPECT_EQ(r["afterBlob"], json({{"ok", "Hello, again! You've been greeted from C++!"}}));
    std::size_t lines = 0;
    for (std::size_t at = errors.find("__SHELL_INVOKE_KEY__"); at != std::string::npos;
         at = errors.find("__SHELL_INVOKE_KEY__", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1U) << errors;
    EXPECT_EQ(errors.find("wrongwrongwrongwrong"), std::string::npos);
    ASSERT_EQ(outcome->invoke_key.size(), 20U);
    EXPECT_EQ(errors.find(outcome->invoke_key), std::string::npos);

    // The cross-origin frame is refused on the scheme; its CSP-bound child on the
    // message transport gets nowhere either: the resource is still there.
    EXPECT_EQ(r["frame"]["scheme"], json({{"err", "Command plugin:resources|close not allowed by ACL"}}))
        << r["frame"];
    EXPECT_EQ(r["frame"]["message"], "sent");
    EXPECT_EQ(outcome->resources_left, 1U);

    EXPECT_EQ(r["identifier"], fmt::format("shell_version=1.0.9;code={}", inputs.build_code));
    EXPECT_EQ(outcome->offline_identifier, "\"offline:undefined\"");
}

}  // namespace
}  // namespace velquora::app
