/*
 * Runs App and AppBuilder against a fake toolkit, so that the life of the program can be followed
 * without a real window. A builder collects plugins, shared state, scripts and callbacks; build()
 * starts the plugins and reports registration errors, and run() then makes the web view, calls
 * setup and works through posted tasks until the loop ends. Callbacks therefore drive these tests
 * from inside run(), and most checks come after it has returned. The resource table is also tested
 * by itself, with a counter that shows how often resources were closed.
 */
#include "shell/app.hpp"

#include <gtest/gtest.h>

#include "base/oneshot.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::shell {
namespace {

using platform::fake::FakeToolkit;

// State for the manage() tests. Its full name, anonymous namespace included, is part of an
// expected error text below, so renaming or moving it changes that test.
struct Counter {
    int value = 0;
};

WindowPlan main_plan()
{
    WindowPlan plan;
    plan.window.label = "main";
    plan.window.title = "Main";
    plan.url = "https://service.test/";
    return plan;
}

// A plugin that writes its name to a shared log when it is started and can be told to fail. It
// keeps a reference to the log, so the vector must outlive the plugin.
class Recorder : public Plugin {
  public:
    Recorder(std::string name, std::vector<std::string>& log, bool fails = false)
        : name_(std::move(name)), log_(log), fails_(fails)
    {
    }
    std::string_view name() const override { return name_; }
    base::Result<void> initialize(App& app) override
    {
        // Logged before the possible failure, so a plugin that refuses still shows up as having
        // been started.
        log_.push_back(name_);
        EXPECT_TRUE(app.window_labels().empty()) << "plugins start before any window exists";
        if (fails_)
            return base::fail("{} refused", name_);
        return {};
    }

  private:
    std::string name_;
    std::vector<std::string>& log_;
    bool fails_;
};

// The toolkit pointer is borrowed: the object itself is handed over to build(), and tests use the
// pointer while the app is held here.
struct Harness {
    FakeToolkit* toolkit = nullptr;
    std::unique_ptr<App> app;
};

Harness build(AppBuilder builder, std::vector<WindowPlan> plans = {main_plan()})
{
    auto toolkit = std::make_unique<FakeToolkit>();
    // The raw pointer has to be taken before the next statement moves the unique_ptr away.
    Harness harness{toolkit.get(), nullptr};
    auto app = std::move(builder).build(std::move(toolkit), std::move(plans), WebViewEnvironment{});
    EXPECT_TRUE(app.has_value()) << (app ? "" : app.error().text());
    if (app)
        harness.app = std::move(*app);
    return harness;
}

TEST(App, SetupRunsOnceTheWebViewExistsAndClosingTheLastWindowEndsWithZero)
{
    std::vector<std::string> seen;
    AppBuilder builder;
    builder.init_script("window.one = 1;").init_script("window.two = 2;");
    builder.uri_scheme(
        "offline", [](App&, const WebViewContext&, platform::SchemeRequest, platform::SchemeResponder) {});
    // Still null when the setup callback is written. The callback holds it by reference and runs
    // inside run(), by which time the harness's pointer has been assigned; the posted task then
    // copies the current value.
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](App& app) -> base::Result<void> {
        auto window = app.window("main");
        auto view = app.web_view("main");
        seen.push_back(window && view ? "window and view" : "missing");
        // The user closes the window later.
        app.post([toolkit] { toolkit->window("main")->request_close(); });
        return {};
    });
    auto harness = build(std::move(builder));
    toolkit = harness.toolkit;

    const auto status = harness.app->run();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"window and view"});

    // The fake keeps closed windows in its list, so the options the web view was made with can
    // still be read after the loop has ended.
    const auto& view = toolkit->windows().at(0)->web_views().at(0);
    EXPECT_EQ(view->options().url, "https://service.test/");
    ASSERT_EQ(view->options().init_scripts.size(), 2u);
    // Checking the second script shows that registration order is kept.
    EXPECT_EQ(view->options().init_scripts[1].source, "window.two = 2;");
    EXPECT_TRUE(view->options().has_scheme("offline"));
}

TEST(App, FailedSetupEndsTheLoopWithItsTextAndLeavesNoWindow)
{
    AppBuilder builder;
    builder.setup([](App&) -> base::Result<void> { return base::fail("cannot read the deep links"); });
    auto harness = build(std::move(builder));

    const auto status = harness.app->run();
    ASSERT_FALSE(status.has_value());
    // The callback's own text is kept and only gets a prefix.
    EXPECT_EQ(status.error().text(), "Failed to setup app: cannot read the deep links");
    // The toolkit's loop ends with 101, yet run() hands its caller the setup error and not that
    // number.
    EXPECT_EQ(harness.toolkit->quit_status(), 101);
    EXPECT_FALSE(harness.toolkit->windows().at(0)->alive());
}

TEST(App, WebViewThatCannotBeMadeIsFatal)
{
    bool setup_ran = false;
    AppBuilder builder;
    builder.setup([&](App&) -> base::Result<void> {
        setup_ran = true;
        return {};
    });
    auto harness = build(std::move(builder));
    // Set between build() and run(), which works because the web view is not made until run().
    harness.toolkit->fail_next_web_view(base::Error("no runtime"));

    const auto status = harness.app->run();
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().text(), "error while running application: no runtime");
    EXPECT_FALSE(setup_ran);
}

TEST(AppBuilder, InitialisesPluginsInRegistrationOrderAndStopsAtAFailure)
{
    std::vector<std::string> log;
    AppBuilder builder;
    builder.plugin(std::make_unique<Recorder>("single-instance", log))
        .plugin(std::make_unique<Recorder>("deep-link", log, true))
        .plugin(std::make_unique<Recorder>("opener", log));
    auto app = std::move(builder).build(std::make_unique<FakeToolkit>(), {main_plan()}, {});
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().text(), "error while running application: deep-link refused");
    // "opener" is missing from the log: nothing is started after the plugin that failed.
    EXPECT_EQ(log, (std::vector<std::string>{"single-instance", "deep-link"}));
}

TEST(AppBuilder, ManagingOneTypeTwiceFailsNamingTheType)
{
    AppBuilder builder;
    // Two separate objects, so it is the type that clashes and not the pointer. The calls are
    // chained, and the error comes out of build().
    builder.manage(std::make_shared<Counter>()).manage(std::make_shared<Counter>());
    auto app = std::move(builder).build(std::make_unique<FakeToolkit>(), {main_plan()}, {});
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().text(),
              "state for type 'velquora::shell::(anonymous namespace)::Counter' is already being managed");
}

TEST(App, ManagedStateIsSharedByType)
{
    AppBuilder builder;
    auto counter = std::make_shared<Counter>();
    builder.manage(counter);
    auto harness = build(std::move(builder));
    // The very same object comes back, not a copy; a type that was never managed gives null.
    EXPECT_EQ(harness.app->state<Counter>(), counter);
    EXPECT_EQ(harness.app->state<WindowPlan>(), nullptr);
}

// Counts close() calls in an int owned by the test, which has to outlive the table that holds the
// resource.
struct Tracked : Resource {
    explicit Tracked(int& closed) : closed_(closed) {}
    void close() override { ++closed_; }
    int& closed_;
};

TEST(ResourceTable, UnknownIdsAndWrongTypesAreInvalidAndClosingReleasesOnce)
{
    int closed = 0;
    ResourceTable table;
    const auto rid = table.add(std::make_shared<Tracked>(closed));
    EXPECT_TRUE(table.get<Tracked>(rid).has_value());
    // A type that is never added. Asking for it under a valid id gives the same message as an
    // unknown id, so the text does not tell the two cases apart.
    struct Other : Resource {};
    EXPECT_EQ(table.get<Other>(rid).error().text(), fmt::format("The resource id {} is invalid.", rid));
    EXPECT_EQ(table.get<Tracked>(rid + 1).error().text(),
              fmt::format("The resource id {} is invalid.", rid + 1));

    ASSERT_TRUE(table.close(rid).has_value());
    EXPECT_EQ(closed, 1);
    // The first close removed the entry, so a second one fails and does not call close() on the
    // resource again.
    EXPECT_FALSE(table.close(rid).has_value());

    table.add(std::make_shared<Tracked>(closed));
    table.add(std::make_shared<Tracked>(closed));
    table.clear();
    // One from the single close and two from clear().
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(table.size(), 0u);
}

TEST(App, ExitCleanupEmptiesEveryTableAndHidesTheWindows)
{
    int closed = 0;
    AppBuilder builder;
    builder.setup([&](App& app) -> base::Result<void> {
        // One resource goes into each of the three tables: the app's, the window's and the web
        // view's. The final count of 3 shows that none was left out.
        app.resources().add(std::make_shared<Tracked>(closed));
        app.window_resources("main").add(std::make_shared<Tracked>(closed));
        app.web_view_resources("main").add(std::make_shared<Tracked>(closed));
        app.exit_cleanup();
        // Cleanup hides the window but does not remove it, so it can still be looked up here.
        EXPECT_FALSE(app.window("main")->is_visible());
        app.exit(0);
        return {};
    });
    auto harness = build(std::move(builder));
    ASSERT_TRUE(harness.app->run().has_value());
    EXPECT_EQ(closed, 3);
}

// A worker asks the UI thread for an answer (as a dialog does) just as the loop
// ends: the task is never run, and dropping the program must release the worker
// instead of waiting for it forever.
TEST(App, EndingReleasesAWorkerWaitingForATaskTheLoopNeverRan)
{
    // Three outcomes can be told apart: no value if the worker never finished, true if it was
    // answered, false if it was released without an answer.
    std::optional<bool> worker_saw;
    AppBuilder builder;
    builder.setup([&](App& app) -> base::Result<void> {
        // The exit is requested before the worker is spawned, so the worker's task is posted to a
        // loop that is already ending.
        app.exit(0);
        app.tasks().spawn([&app, &worker_saw] {
            auto [sender, receiver] = base::oneshot::channel<bool>();
            // The sender is shared so that the task can be copied and can call send() without
            // being mutable. Once the last copy of the task is destroyed the sender goes too, and
            // that is what wakes receive() with no value.
            auto shared = std::make_shared<base::oneshot::Sender<bool>>(std::move(sender));
            app.post([shared = std::move(shared)] { shared->send(true); });
            worker_saw = receiver.receive().has_value();
        });
        return {};
    });
    auto harness = build(std::move(builder));
    ASSERT_TRUE(harness.app->run().has_value());
    harness.app.reset();  // hangs here without the release
    EXPECT_EQ(worker_saw, std::optional<bool>(false));
}

}  // namespace
}  // namespace velquora::shell

namespace velquora::shell {
namespace {

TEST(App, CloseRequestsCanBePreventedAndWebViewScriptsKnowTheirLabels)
{
    int prevented = 0;
    std::vector<std::string> created;
    AppBuilder builder;
    // Called with the web view's context, so the script text can depend on the label; the expected
    // source below shows the values passed in.
    builder.init_scripts([](const WebViewContext& context, bool https) {
        return std::vector<std::string>{fmt::format("label={};https={}", context.webview_label, https)};
    });
    builder.on_close_requested([&](App&, const std::string& label, platform::CloseRequest& request) {
        // The counter is raised after the comparison: the first request sees 0 and is prevented,
        // the second sees 1 and goes through, which leaves 2.
        if (label == "main" && prevented++ == 0)
            request.prevent();
    });
    builder.on_web_view_created(
        [&](App&, const WebViewContext& context) { created.push_back(context.webview_label); });
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](App& app) -> base::Result<void> {
        app.post([&toolkit] {
            // request_close() returns false when the callback prevented it. The second call closes
            // the only window, and that ends the loop with status 0.
            EXPECT_FALSE(toolkit->window("main")->request_close());
            EXPECT_TRUE(toolkit->window("main")->request_close());
        });
        return {};
    });
    auto harness = build(std::move(builder));
    toolkit = harness.toolkit;
    const auto status = harness.app->run();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(prevented, 2);
    EXPECT_EQ(created, std::vector<std::string>{"main"});
    EXPECT_EQ(toolkit->windows().at(0)->web_views().at(0)->options().init_scripts.at(0).source,
              "label=main;https=false");
}

}  // namespace
}  // namespace velquora::shell
