// The process that renders the service page is killed from outside, in the real
// WebKitGTK web view: the program says so on standard error and reloads the page,
// whose bridge then works in the new process.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

TEST(GtkPageRecovery, AKilledWebProcessIsReportedAndThePageReloaded)
{
    PageServer server;
    auto report = page_test::run_pages(server, {.pages = {"crash.html"}, .commands = {}});
    ASSERT_EQ(report.status, 0) << report.errors;
    const auto& r = report.results["crash.html"];
    ASSERT_TRUE(r.is_object()) << report.errors;
    EXPECT_EQ(r["loads"], 2);
    EXPECT_EQ(r["greet"], json({{"ok", "Hello, again! You've been greeted from C++!"}}));
    EXPECT_NE(report.errors.find("The web process showing the page crashed; reloading the page.\n"),
              std::string::npos)
        << report.errors;
}

}  // namespace
}  // namespace velquora::app
