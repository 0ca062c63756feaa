// Load in the real WebKitGTK web view: a service page fires 10 000 invocations at
// once, every hundredth carrying 1 MiB, first on the custom scheme and then on the
// message transport. Each is answered once with its own index, and each command
// runs once. The resident set of this (the UI) process is reported, not judged.
// And 100 channels streaming at once.

#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/invoke.hpp"
#include "bridge_test_commands.hpp"
#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

TEST(GtkLoad, TenThousandInvocationsAtOnceOnEachTransportAreEachAnsweredOnce)
{
    constexpr std::size_t total = 10000;
    struct Runs {
        std::mutex mutex;
        std::vector<int> by_index = std::vector<int>(total, 0);
    };
    auto runs = std::make_shared<Runs>();
    bridge::AppCommandHandler load = [runs](bridge::CommandContext&, bridge::InvokeRequest& request,
                                            bridge::Resolver& resolver) {
        if (request.command != "test_load")
            return false;
        const auto* body = std::get_if<json>(&request.body);
        const auto i = body ? body->value("i", std::size_t{total}) : total;
        const auto size =
            body && body->contains("data") ? (*body)["data"].get_ref<const std::string&>().size() : 0;
        if (i < total) {
            const std::lock_guard lock(runs->mutex);
            ++runs->by_index[i];
        }
        std::move(resolver).resolve(bridge::InvokeResponse::json({{"i", i}, {"size", size}}));
        return true;
    };
    PageServer server;
    const long before = resident_kib();
    auto report =
        page_test::run_pages(server, {.pages = {"load.html", "load_message.html"}, .commands = load});
    const long after = resident_kib();
    ASSERT_EQ(report.status, 0) << report.errors.substr(0, 2000);
    for (const auto* page : {"load.html", "load_message.html"}) {
        const auto& r = report.results[page];
        ASSERT_TRUE(r.is_object()) << page << report.errors.substr(0, 2000);
        EXPECT_FALSE(r.contains("thrown")) << r["thrown"];
        EXPECT_EQ(r["settled"], true) << page;
        EXPECT_EQ(r["answeredOnce"], total) << page;
        EXPECT_EQ(r["wrong"], json::array()) << page;
    }
    // Both pages ran every index once.
    EXPECT_EQ(std::count(runs->by_index.begin(), runs->by_index.end(), 2), static_cast<long>(total));
    std::fprintf(stderr, "resident set of the UI process: %ld KiB before the program ran, %ld KiB after it\n",
                 before, after);
}

TEST(GtkLoad, AHundredChannelsStreamingAtOnceEachArriveCompleteAndInOrder)
{
    PageServer server;
    auto report = page_test::run_pages(
        server, {.pages = {"channels.html"}, .commands = page_test::bridge_test_commands()});
    ASSERT_EQ(report.status, 0) << report.errors.substr(0, 2000);
    const auto& r = report.results["channels.html"];
    ASSERT_TRUE(r.is_object()) << report.errors.substr(0, 2000);
    EXPECT_FALSE(r.contains("thrown")) << r["thrown"];
    EXPECT_EQ(r["complete"], 100) << r["firstBroken"];
}

}  // namespace
}  // namespace velquora::app
