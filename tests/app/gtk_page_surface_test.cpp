// The page command surface from a service page in the real WebKitGTK web view:
// the app, path, image and tray namespaces of the global API, answered by the
// program's own plugins behind its access table.

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/file_io.hpp"
#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

TEST(GtkPageSurface, AppPathImageAndTrayNamespacesFromAServicePage)
{
    PageServer server;
    auto report = page_test::run_pages(server, {.pages = {"surface.html"}, .commands = {}});
    ASSERT_EQ(report.status, 0) << report.errors;
    const auto& r = report.results["surface.html"];
    ASSERT_TRUE(r.is_object()) << report.errors;
    EXPECT_FALSE(r.contains("thrown")) << r["thrown"];

    const auto inputs = settings::compiled_inputs();
    const std::string identifier(inputs.app_id);
    const std::vector<std::pair<std::string, json>> expected{
        {"version", {{"ok", "1.0.9"}}},
        {"name", {{"ok", "Velquora"}}},
        {"shellVersion", {{"ok", "2.9.5"}}},
        {"identifier", {{"ok", identifier}}},
        // A test program carries no package marker.
        {"bundleType", {{"ok", nullptr}}},
        {"show", {{"err", "Command plugin:app|app_show not allowed by ACL"}}},
        // register_listener is granted but answered by no plugin; the retry's name is not granted.
        {"listener", {{"err", "Command plugin:app|registerListener not allowed by ACL"}}},
        {"tray", {{"err", "Command new not found"}}},
        {"sep", "/"},
        {"join", {{"ok", "a/c"}}},
        {"unknownDirectory", {{"err", "unknown base directory 99: expected a number from 1 to 23"}}},
        {"fromRgba",
         {{"ok",
           {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}},
            {"size", {{"width", 2}, {"height", 1}}},
            {"isResource", true}}}}},
        {"fromPng",
         {{"ok",
           {{"rgba",
             {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0, 10, 20, 30, 40, 200, 100, 50, 255, 1, 2, 3, 4}},
            {"size", {{"width", 3}, {"height", 2}}},
            {"isResource", true}}}}},
        {"badRid", {{"err", "The resource id 4242 is invalid."}}},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(r[key], value) << key;

    // The web view's own data folder: the XDG data home the run set, plus the identifier.
    const auto data_folder = server.scratch() / "home" / "data" / base::Path(identifier);
    EXPECT_EQ(r["appLocalDataDir"], json({{"ok", base::Path(data_folder).utf8()}}));
}

}  // namespace
}  // namespace velquora::app
