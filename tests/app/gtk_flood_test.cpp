// A script in a service page that does not know the invoke key floods both
// transports, in the real WebKitGTK web view: the page's own invokes keep being
// answered during and after the flood, and no wrong-key request runs a command.

#include <atomic>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/invoke.hpp"
#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

TEST(GtkFlood, ValidInvokesAreAnsweredWhileAScriptFloodsWrongKeys)
{
    constexpr int flood = 10000;
    PageServer server;
    auto runs = std::make_shared<std::atomic<int>>(0);
    bridge::AppCommandHandler count = [runs](bridge::CommandContext&, bridge::InvokeRequest& request,
                                             bridge::Resolver& resolver) {
        if (request.command != "test_count")
            return false;
        std::move(resolver).resolve(bridge::InvokeResponse::json(runs->fetch_add(1) + 1));
        return true;
    };
    auto report =
        page_test::run_pages(server, {.pages = {"flood.html?n=" + std::to_string(flood)}, .commands = count});
    ASSERT_EQ(report.status, 0) << report.errors.substr(0, 2000);
    const auto& r = report.results["flood.html"];
    ASSERT_TRUE(r.is_object()) << report.errors.substr(0, 2000);
    EXPECT_FALSE(r.contains("thrown")) << r["thrown"];

    // Only the page's own four invokes ran the command, each answered once, in turn.
    EXPECT_EQ(r["during"], json({{"ok", 1}}));
    EXPECT_EQ(r["after"], json({{"ok", 2}}));
    EXPECT_EQ(r["afterAbort"], json({{"ok", 3}}));
    EXPECT_EQ(r["afterBoth"], json({{"ok", 4}}));
    EXPECT_EQ(runs->load(), 4);
    // No wrong-key request got an answer the page could read.
    EXPECT_EQ(r["flood"], json({{"failed", flood}}));
    EXPECT_EQ(r["keptAnswered"], 0);
}

}  // namespace
}  // namespace velquora::app
