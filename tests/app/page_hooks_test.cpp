/*
 * Checks which page loads make the hook put its scripts into the main web view, and what the
 * identifier script says. Each case builds a one-window application on the recording toolkit,
 * delivers both load phases from the setup step and copies the view's script log before the window
 * closes.
 */
#include "app/page_hooks.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_toolkit.hpp"

namespace velquora::app {
namespace {

using platform::PageLoadPhase;
using platform::fake::FakeToolkit;

// Changes only the service URL of the compiled inputs. A record that cannot be made counts as a
// failed expectation and gives null, so callers assert the pointer before using it.
std::shared_ptr<const settings::Record> record_for(std::string_view service_url)
{
    auto inputs = settings::compiled_inputs();
    inputs.service_url = service_url;
    auto record = settings::Record::materialise(inputs);
    EXPECT_TRUE(record) << record.error().text();
    return record ? *record : nullptr;
}

// The scripts one page load leaves in the main web view: the hook runs on the
// recording toolkit for `started` and `finished` of `page`.
std::vector<std::string> scripts_after_load(std::shared_ptr<const settings::Record> record, std::string page)
{
    shell::AppBuilder builder;
    builder.on_page_load(make_page_load_hook(record));
    std::vector<std::string> scripts;
    // Set only after the setup closure is registered but before run() calls it, so the closure
    // must capture this variable by reference.
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        auto& view = *toolkit->window("main")->web_views().at(0);
        view.deliver_page_load(PageLoadPhase::started, page);
        view.deliver_page_load(PageLoadPhase::finished, page);
        scripts = view.evaluated_scripts();
        // Posted, so that the close happens on the loop after the setup has returned; closing the
        // only window ends the run with status 0.
        app.post([toolkit] { toolkit->window("main")->request_close(); });
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = page;
    auto owned = std::make_unique<FakeToolkit>();
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, {});
    EXPECT_TRUE(app) << app.error().text();
    if (app) {
        // A run that fails becomes -1 and so cannot pass for a clean exit.
        EXPECT_EQ((*app)->run().value_or(-1), 0);
    }
    return scripts;
}

TEST(PageLoadHook, OnlyWebPagesOfTheServiceHostGetTheIdentifierAndTheContextMenuScript)
{
    struct Case {
        std::string_view service;
        std::string page;
        bool service_page;
    };
    // Hosts are compared whole and without regard to case: `APP.example` matches, while
    // `app.example.evil`, which only begins with the service host, does not.
    const Case cases[] = {
        {"https://app.example/", "https://app.example/home", true},
        {"https://app.example/", "http://APP.example:8080/other?x#y", true},  // port and scheme do not count
        {"https://app.example/", "https://other.example/", false},
        {"https://app.example/", "https://app.example.evil/", false},
        {"https://app.example/", "about:blank", false},
        {"https://app.example/", "http://offline.localhost/", false},
        // A development service on localhost shares the host of the program's own schemes.
        {"https://localhost:8443/", "https://localhost:8443/", true},
        {"https://localhost:8443/", "http://localhost/", true},
        {"https://localhost:8443/", "offline://localhost/", false},
        {"https://localhost:8443/", "shell://localhost/index.html", false},
        {"https://localhost:8443/", "ipc://localhost/greet", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.page);
        const auto record = record_for(c.service);
        ASSERT_TRUE(record);
        const auto scripts = scripts_after_load(record, c.page);
        if (c.service_page) {
            // The exact list also fixes the order, and that the two phases together leave each
            // script once.
            EXPECT_EQ(scripts, (std::vector<std::string>{identifier_script(*record),
                                                         std::string(context_menu_script())}));
        } else {
            EXPECT_TRUE(scripts.empty()) << scripts.size();
        }
    }
}

TEST(PageLoadHook, IdentifierNamesTheVersionAndTheBuildCode)
{
    const auto record = record_for("https://app.example/");
    ASSERT_TRUE(record);
    EXPECT_EQ(identifier_script(*record),
              "window.shell_platform_identifier = 'shell_version=1.0.9;code=" + record->build_code() + "';");
}

}  // namespace
}  // namespace velquora::app
