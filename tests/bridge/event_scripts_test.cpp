// The native listen and emit scripts run against the page's dispatcher and the
// event plugin's script, in Node, as a page would run them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/events.hpp"
#include "host.hpp"

namespace velquora::bridge {
namespace {

namespace fs = std::filesystem;

// Plays the part of a page. The context object is also its own window, so names set through window
// are visible as globals. Callback data is copied through JSON, which records the state at the
// time of the call. The plugin script is wrapped in a function to keep its declarations local.
// Calls are written out once at the end, so a script that throws leaves no recorded list. The
// arguments must come in the order dispatcher, plugin, scripts.
const char* runner = R"(
const vm = require('node:vm')
const fs = require('node:fs')
const [dispatcher, plugin, scripts] = process.argv.slice(2)
const page = vm.createContext({})
page.window = page
const calls = []
page.__SHELL_INTERNALS__ = {
  runCallback: (id, data) => calls.push(['run', id, JSON.parse(JSON.stringify(data))]),
  unregisterCallback: (id) => calls.push(['unregister', id])
}
vm.runInContext(fs.readFileSync(dispatcher, 'utf8'), page)
vm.runInContext('(function () { ' + fs.readFileSync(plugin, 'utf8') + ' })();', page)
for (const script of JSON.parse(fs.readFileSync(scripts, 'utf8'))) vm.runInContext(script, page)
const entry = Object.getOwnPropertyDescriptor(page.__internal_unstable_listeners_object_id__.chat, '10')
calls.push(['entry', entry.configurable, entry.value])
process.stdout.write(JSON.stringify(calls))
)";

std::string run_in_node(const std::vector<std::string>& scripts)
{
    const fs::path dir = fs::path(VELQUORA_BINARY_DIR) / "tests" / "event_scripts";
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before Node reads it.
    std::ofstream(dir / "runner.js") << runner;
    std::ofstream(dir / "scripts.json") << nlohmann::json(scripts).dump();
    const fs::path sources = fs::path(VELQUORA_SOURCE_DIR) / "src" / "bridge" / "scripts";
    return test::run_host(
               {"node", test::host_path(dir / "runner.js"), test::host_path(sources / "event_dispatcher.js"),
                test::host_path(sources / "event_plugin.js"), test::host_path(dir / "scripts.json")})
        .output;
}

TEST(EventScripts, ListenEmitAndUnregisterWorkTogetherInAPage)
{
    // A host that cannot run programs, or has no Node, skips the test instead of failing it.
    if (const auto why = test::host_unavailable())
        GTEST_SKIP() << *why;
    if (test::run_host({"node", "--version"}).status != 0)
        GTEST_SKIP() << "node is not installed";

    // The payload mixes an apostrophe, double quotes, a backslash and U+2028, which all need care
    // when JSON is placed inside a script.
    const nlohmann::json payload = {{"text", "it's a \"quote\", a \\ and \xE2\x80\xA8"}};
    // The order is the reverse of registration, so the result shows that callbacks follow the id
    // list of the emit.
    const std::vector<EventId> both = {11, 10};
    const std::vector<EventId> only_10 = {10};
    // The name "__proto__" must work as an ordinary key of the registry. Id 99, id 55 and the
    // event "none" were not registered, so those scripts must run without any call or exception.
    const std::vector<std::string> scripts = {
        // An emit before any listener exists finds no registry.
        emit_script("chat", payload, both),
        listen_script("chat", EventTarget::window("main"), 10, 100),
        listen_script("chat", EventTarget::any(), 11, 101),
        listen_script("__proto__", EventTarget::any(), 12, 102),
        emit_script("chat", payload, both),
        emit_script("__proto__", nullptr, std::vector<EventId>{12}),
        emit_script("chat", 1, std::vector<EventId>{99}),
        "window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('chat', 10)",
        "window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('chat', 55)",
        "window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('none', 10)",
        // The entry stays in the page registry after unregistering.
        emit_script("chat", 2, only_10),
    };
    const auto output = run_in_node(scripts);
    ASSERT_FALSE(output.empty());
    const auto calls = nlohmann::json::parse(output);
    // Eleven scripts lead to five calls, followed by the entry the runner reads at the end.
    // Unregistering id 10 releases callback 100, yet the last emit still runs that callback
    // because the entry remains.
    const nlohmann::json expected = nlohmann::json::parse(R"([
        ["run", 101, {"event": "chat", "payload": )" + payload.dump() +
                                                          R"(, "id": 11}],
        ["run", 100, {"event": "chat", "payload": )" + payload.dump() +
                                                          R"(, "id": 10}],
        ["run", 102, {"event": "__proto__", "payload": null, "id": 12}],
        ["unregister", 100],
        ["run", 100, {"event": "chat", "payload": 2, "id": 10}],
        ["entry", true, {"target": {"kind": "Window", "label": "main"}, "handlerId": 100}]
    ])");
    EXPECT_EQ(calls, expected) << calls.dump(1);
}

}  // namespace
}  // namespace velquora::bridge
