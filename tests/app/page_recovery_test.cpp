/*
 * Feeds the recovery hook a timed series of web-process losses and checks which answer each one
 * gets: a reload, the offline page or only a message. Time comes from a clock that the test sets
 * by hand, so no test has to wait. The losses are delivered from the setup step of a one-window
 * application.
 */
#include "app/page_recovery.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_toolkit.hpp"

namespace velquora::app {
namespace {

using platform::ProcessGone;
using platform::fake::FakeToolkit;
using namespace std::chrono_literals;

struct Loss {
    std::chrono::seconds at;  // since the first loss
    ProcessGone reason;
};

struct Seen {
    std::vector<int> reloads;  // the view's reload count after each loss
    // The whole history after each loss, so an address once visited shows up in all later entries
    // too.
    std::vector<std::vector<std::string>> navigations;
    std::string errors;
};

// The hook on the recording toolkit, fed losses of the main web view's process.
Seen after_losses(const std::vector<Loss>& losses)
{
    const auto start = std::chrono::steady_clock::now();
    // Shared by the hook's clock and the setup closure: setting it there changes the time the hook
    // reads at the next loss.
    auto clock = std::make_shared<std::chrono::steady_clock::time_point>(start);
    shell::AppBuilder builder;
    builder.on_process_gone(make_page_recovery_hook([clock] { return *clock; }));
    Seen seen;
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        auto& view = *toolkit->window("main")->web_views().at(0);
        for (const auto& loss : losses) {
            *clock = start + loss.at;
            view.deliver_process_gone(loss.reason);
            seen.reloads.push_back(view.reloads());
            seen.navigations.push_back(view.navigations());
        }
        app.post([toolkit] { toolkit->window("main")->request_close(); });
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://app.example/";
    auto owned = std::make_unique<FakeToolkit>();
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, {});
    EXPECT_TRUE(app) << app.error().text();
    ::testing::internal::CaptureStderr();
    if (app) {
        EXPECT_EQ((*app)->run().value_or(-1), 0);
    }
    // Ends the capture even when no application was built; the test library allows only one at a
    // time.
    seen.errors = ::testing::internal::GetCapturedStderr();
    return seen;
}

// The losses at 0 and 10 s reload, the third at 20 s navigates, and the fourth at 30 s changes
// neither count nor address. At 95 s the latest earlier loss is 65 s old, so the hook starts over
// with a reload.
TEST(PageRecovery, ReloadsThenShowsTheOfflinePageThenOnlyReportsUntilTheLossesAreAMinuteOld)
{
    const auto seen = after_losses({{0s, ProcessGone::crashed},
                                    {10s, ProcessGone::out_of_memory},
                                    {20s, ProcessGone::unresponsive},
                                    {30s, ProcessGone::ended},
                                    // Every earlier loss is now more than a minute old.
                                    {95s, ProcessGone::crashed}});
    EXPECT_EQ(seen.reloads, (std::vector<int>{1, 2, 2, 2, 3}));
    // Empty although the window was opened with a URL: the first load is not among the
    // navigations.
    const std::vector<std::string> none;
    const std::vector<std::string> offline{"offline://localhost/"};
    EXPECT_EQ(seen.navigations,
              (std::vector<std::vector<std::string>>{none, none, offline, offline, offline}));
    EXPECT_EQ(seen.errors, "The web process showing the page crashed; reloading the page.\n"
                           "The web process showing the page ran out of memory; reloading the page.\n"
                           "The web process showing the page stopped responding; showing the offline page.\n"
                           "The web process showing the page ended; the window is left as it is.\n"
                           "The web process showing the page crashed; reloading the page.\n");
}

// At 180 s the earlier losses are 60, 120 and 180 s old. Even counting the one exactly a minute
// old makes two, short of the three that brought the offline page above.
TEST(PageRecovery, LossesAMinuteApartAlwaysReload)
{
    const auto seen = after_losses({{0s, ProcessGone::crashed},
                                    {60s, ProcessGone::crashed},
                                    {120s, ProcessGone::crashed},
                                    {180s, ProcessGone::crashed}});
    EXPECT_EQ(seen.reloads, (std::vector<int>{1, 2, 3, 4}));
    // The last entry holds the full history, so this covers all four losses.
    EXPECT_TRUE(seen.navigations.back().empty());
}

}  // namespace
}  // namespace velquora::app
