// Channels, events and the invoke protocol's edges in a real WebKitGTK window,
// with the program's own assembly plus the test commands of
// bridge_test_commands.hpp. The pages under tests/app/pages run the cases; these
// tests check what they saw.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge_test_commands.hpp"
#include "page_run.hpp"

namespace velquora::app {
namespace {

using nlohmann::json;
using page_test::PageServer;

json bytes(std::size_t n)
{
    return {{"bytes", n}, {"pattern", true}};
}

json string_of(std::size_t n)
{
    return {{"string", n}};
}

std::ptrdiff_t position(const json& list, const json& value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : std::distance(list.begin(), found);
}

// Header values the command saw under one (lower-case) name.
std::vector<std::string> header_values(const json& echoed, std::string_view name)
{
    std::vector<std::string> values;
    for (const auto& pair : echoed["headers"])
        if (pair[0] == name)
            values.push_back(pair[1].get<std::string>());
    return values;
}

TEST(GtkBridgePaths, ChannelsAndInvokeEdgesOnBothTransportsThenTheWindowCloses)
{
    PageServer server;
    auto report = page_test::run_pages(server, {.pages = {"protocol.html", "fallback.html"},
                                                .commands = page_test::bridge_test_commands(),
                                                .close_at_end = true});
    // No page listens for the close request: the window manager's close ends the
    // program with status 0.
    ASSERT_EQ(report.status, 0) << report.errors;
    ASSERT_TRUE(report.window_open_after_pages);
    const auto& p = report.results["protocol.html"];
    ASSERT_TRUE(p.is_object()) << report.errors;
    EXPECT_FALSE(p.contains("thrown")) << p["thrown"];

    // Channel messages: inline up to 8191 bytes of JSON / 1023 raw, fetched above.
    const auto& b = p["boundaries"];
    EXPECT_EQ(b["queued"], json({{"ok", {false, true, false, true}}})) << b;
    EXPECT_EQ(b["received"], json({string_of(8189), string_of(8190), bytes(1023), bytes(1024)})) << b;
    EXPECT_TRUE(b["ended"].get<bool>()) << b;

    // 0, 1 (fetched), 2: delivered in order although 2 and the end arrived before 1.
    const auto& o = p["order"];
    EXPECT_EQ(o["received"], json({0, string_of(19998), 2})) << o;
    EXPECT_GT(position(o["arrivals"], 1), position(o["arrivals"], 2)) << o;
    EXPECT_TRUE(o["ended"].get<bool>()) << o;
    const auto& e = p["endFirst"];
    EXPECT_EQ(e["arrivals"], json({0, "end", 1})) << e;
    EXPECT_EQ(e["received"], json({string_of(1), bytes(5000)})) << e;
    EXPECT_TRUE(e["ended"].get<bool>()) << e;

    // Byte payloads arrive as raw bytes, byte values inside JSON as arrays.
    const auto& pay = p["payloads"];
    EXPECT_EQ(pay["array"]["ok"]["body"], json({{"raw", {1, 2, 255}}})) << pay["array"];
    EXPECT_EQ(pay["typed"]["ok"]["body"], json({{"raw", {2, 1, 3, 0}}})) << pay["typed"];
    EXPECT_EQ(pay["buffer"]["ok"]["body"], json({{"raw", {9, 8, 7}}})) << pay["buffer"];
    EXPECT_EQ(pay["view"]["ok"]["body"], json({{"raw", {4, 5}}})) << pay["view"];
    EXPECT_EQ(pay["nested"]["ok"]["body"],
              json({{"json", {{"map", {{"a", 1}, {"b", {2}}}}, {"bytes", {7, 8}}, {"buf", {6}}}}}))
        << pay["nested"];

    // Caller headers reach the command; the transport's own replace the caller's.
    const auto& h = p["headers"]["ok"];
    ASSERT_TRUE(h.is_object()) << p["headers"];
    EXPECT_EQ(h["body"], json({{"json", {{"x", 1}}}}));
    EXPECT_EQ(header_values(h, "x-test"), std::vector<std::string>{"yes"}) << h;
    EXPECT_EQ(header_values(h, "content-type"), std::vector<std::string>{"application/json"}) << h;
    ASSERT_EQ(header_values(h, "shell-callback").size(), 1U) << h;
    EXPECT_NE(header_values(h, "shell-callback")[0], "1");
    ASSERT_EQ(header_values(h, "shell-error").size(), 1U) << h;
    EXPECT_NE(header_values(h, "shell-error")[0], "2");
    EXPECT_TRUE(h["keyMatches"].get<bool>());

    EXPECT_EQ(p["emptyBody"],
              json({{"ok", {{"status", 200}, {"response", "ok"}, {"body", {{"json", json::object()}}}}}}));

    // Each malformed message: one console error holding the parser's message, no
    // answer and no other effect.
    const auto& m = p["malformed"];
    ASSERT_EQ(m["errors"].size(), 2U) << m;
    for (const auto& args : m["errors"])
        EXPECT_EQ(args.size(), 1U) << m;
    EXPECT_EQ(m["warnings"], json::array()) << m;

    const auto& f = report.results["fallback.html"];
    ASSERT_TRUE(f.is_object()) << report.errors;
    EXPECT_FALSE(f.contains("thrown")) << f["thrown"];
    // The switch is one-way: the scheme is tried once, and the commands still answer.
    EXPECT_EQ(f["first"], json({{"ok", "Hello, Ada! You've been greeted from C++!"}}));
    EXPECT_EQ(f["second"], json({{"ok", "Hello, Bob! You've been greeted from C++!"}}));
    ASSERT_EQ(f["blocked"].size(), 1U) << f["blocked"];
    EXPECT_TRUE(f["blocked"][0].get<std::string>().starts_with("ipc://localhost/greet")) << f["blocked"];
    // Without a response channel, a large object goes through the page's JSON
    // parser (quote and backslash intact), a large string as a plain literal.
    EXPECT_EQ(f["bigObject"],
              json({{"quote", "it's"}, {"backslash", "\\"}, {"pad", 19958}, {"parsed", {20000}}}));
    EXPECT_EQ(f["bigString"], json({{"head", "it's \\ "}, {"length", 19997}, {"parsed", json::array()}}));
    EXPECT_EQ(f["stream"]["received"], json({0, string_of(8998), 2})) << f["stream"];
    EXPECT_TRUE(f["stream"]["ended"].get<bool>()) << f["stream"];
}

TEST(GtkBridgePaths, EventsReachListenersByTargetAndAPageListenerKeepsTheWindowOpen)
{
    PageServer server;
    auto report = page_test::run_pages(
        server, {.pages = {"events.html"}, .commands = page_test::bridge_test_commands()});
    ASSERT_EQ(report.status, 0) << report.errors;
    const auto& r = report.results["events.html"];
    ASSERT_TRUE(r.is_object()) << report.errors;
    EXPECT_FALSE(r.contains("thrown")) << r["thrown"];
    EXPECT_EQ(r["emitted"], json({{"ok", nullptr}}));
    EXPECT_EQ(r["emitAfterUnlisten"], json({{"ok", nullptr}}));

    // One event before unlisten, none after.
    ASSERT_EQ(r["any"].size(), 1U) << r["any"];
    EXPECT_EQ(r["any"][0]["event"], "test-any");
    EXPECT_EQ(r["any"][0]["payload"], json({{"n", 1}}));
    EXPECT_TRUE(r["any"][0]["id"].is_number_unsigned()) << r["any"];

    EXPECT_EQ(r["windowMain"], json({"everyone", "Any", "AnyLabel main", "Window main"}));
    EXPECT_EQ(r["labelMain"], json({"everyone", "Any", "AnyLabel main", "Window main", "Webview main",
                                    "WebviewWindow main"}));

    // Settled with no value each (the page API drops the null answer).
    EXPECT_EQ(r["pageEmits"], json::parse("[{}, {}, {}, {}]"));
    EXPECT_EQ(r["fromPage"], json({"all", "to main"}));
    EXPECT_EQ(r["badName"], json({{"err", "invalid args `event` for command `listen`: Event name must "
                                          "include only alphanumeric characters, `-`, `/`, `:` and `_`."}}));

    // The close request reached the page and the window stayed.
    ASSERT_EQ(r["closes"].size(), 1U) << r["closes"];
    EXPECT_EQ(r["closes"][0]["event"], "shell://close-requested");
    EXPECT_TRUE(r["closes"][0]["payload"].is_null());
    EXPECT_TRUE(report.window_open_after_pages);
}

TEST(GtkBridgePaths, PagesReachTheUpdaterThroughTheGlobalApi)
{
    PageServer server;
    auto report =
        page_test::run_pages(server, {.pages = {"updater.html"}, .commands = {}, .close_at_end = false});
    ASSERT_EQ(report.status, 0) << report.errors;
    const auto& u = report.results["updater.html"];
    ASSERT_TRUE(u.is_object()) << report.errors;
    EXPECT_FALSE(u.contains("thrown")) << u["thrown"];
    EXPECT_EQ(u["api"], "object");
    EXPECT_EQ(u["writable"], false);
    // The published release is older than 1.0.9: no update, unless downgrades are allowed.
    EXPECT_EQ(u["noUpdate"], json({{"ok", nullptr}})) << u;
    EXPECT_EQ(u["downgrade"], json({{"available", true},
                                    {"currentVersion", "1.0.9"},
                                    {"version", "0.9.0"},
                                    {"date", "2026-11-30T08:15:00Z"},
                                    {"body", "An older release"},
                                    {"rid", "number"}}))
        << u;
    EXPECT_EQ(u["closed"], json::object()) << u;  // settled with undefined

    EXPECT_TRUE(u["closedAgain"]["err"].get<std::string>().starts_with("The resource id ")) << u;
}

}  // namespace
}  // namespace velquora::app
