// Load in the real WebKitGTK web view: a service page fires 10 000 invocations at
// once, every hundredth carrying 1 MiB, three times, first on the custom scheme and
// then on the message transport. Each is answered once with its own index, each
// command runs once, and the last burst leaves the program's heap where the one
// before left it. And 100 channels streaming at once.

#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/invoke.hpp"
#include "bridge_test_commands.hpp"
#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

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
    auto report =
        page_test::run_pages(server, {.pages = {"load.html", "load_message.html"}, .commands = load});
    ASSERT_EQ(report.status, 0) << report.errors.substr(0, 2000);
    for (const auto* page : {"load.html", "load_message.html"}) {
        const auto& r = report.results[page];
        ASSERT_TRUE(r.is_object()) << page << report.errors.substr(0, 2000);
        EXPECT_FALSE(r.contains("thrown")) << r["thrown"];
        EXPECT_EQ(r["measured"], json::array({true, true, true, true})) << page;
        ASSERT_EQ(r["rounds"].size(), 3u) << page;
        for (const auto& round : r["rounds"]) {
            EXPECT_EQ(round["settled"], true) << page;
            EXPECT_EQ(round["answeredOnce"], total) << page;
            EXPECT_EQ(round["wrong"], json::array()) << page;
        }
        std::array<page_test::MemoryReading, 4> seen;
        for (std::size_t i = 0; i < seen.size(); ++i)
            seen[i] = report.memory[fmt::format("{} {}", page, i)];
        std::fprintf(stderr, "%s, before the first burst and after each of three: heap in use", page);
        for (const auto& m : seen)
            std::fprintf(stderr, " %zu", m.heap_in_use);
        std::fprintf(stderr, " bytes; resident set");
        for (const auto& m : seen)
            std::fprintf(stderr, " %ld", m.resident_kib);
        std::fprintf(stderr, " KiB\n");
        // A burst carries 100 MiB of payloads and 10 000 requests. The heap settles
        // after the first or second burst (the allocator's and the libraries' own
        // tables grow up to 2 MiB); keeping one payload, or a few hundred bytes per
        // request, would show as growth over the third. (The figure is the C
        // allocator's, so it stays 0 under AddressSanitizer.)
        EXPECT_LT(static_cast<long>(seen[3].heap_in_use) - static_cast<long>(seen[2].heap_in_use), 4L << 20)
            << page;
    }
    // Both pages ran every index once per burst.
    EXPECT_EQ(std::count(runs->by_index.begin(), runs->by_index.end(), 6), static_cast<long>(total));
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
