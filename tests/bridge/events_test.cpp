/*
 * Checks the event core without an application: name rules, targets and their JSON form, target
 * matching, and delivery to page and native listeners. An emit compares its target with the target
 * of each listener of that name. Page listeners are grouped by web view label, and each web view
 * with a match gets one script through the sink, while native listeners are called directly.
 * Registering a page listener also sends a script through the sink, so tests clear their recorder
 * before they look at an emit.
 */
#include "bridge/events.hpp"

#include <array>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::bridge {
namespace {

using Kind = EventTarget::Kind;

TEST(EventName, LettersAndDigitsInTheUnicodeSenseAndFourMarks)
{
    // Letters and all three number categories pass in any script, and so does the empty name.
    // Combining marks, symbols and malformed UTF-8 are refused, which means the name is decoded
    // rather than checked byte by byte.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"shell://close-requested", true},
        {"deep-link://new-url", true},
        {"a_b/c:d-9", true},
        {"événement", true},
        {"事件", true},
        {"\xD9\xA3", true},      // ARABIC-INDIC DIGIT THREE (Nd)
        {"\xE2\x85\xAB", true},  // ROMAN NUMERAL TWELVE (Nl)
        {"\xC2\xBD", true},      // VULGAR FRACTION ONE HALF (No)
        {"a b", false},
        {"a.b", false},
        {"it's", false},
        {"a\\b", false},
        {"a\nb", false},
        {"e\xCC\x81", false},         // combining acute accent: a mark, not a letter
        {"\xF0\x9F\x98\x80", false},  // emoji
        {"\xFF", false},              // not UTF-8
        {"\xC0\xAF", false},          // overlong '/'
        {"\xED\xA0\x80", false},      // encoded surrogate
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(is_valid_event_name(name), valid) << name;

    EXPECT_TRUE(check_event_name("ok").has_value());
    const auto refused = check_event_name("bad name");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

TEST(EventTarget, JsonFormRoundTripsAndRefusesBadShapes)
{
    // Any and App have no label key at all. The JSON library sorts object keys by default, so
    // "kind" comes before "label" and the text can be compared exactly.
    const std::vector<std::pair<EventTarget, std::string>> forms = {
        {EventTarget::any(), R"({"kind":"Any"})"},
        {EventTarget::any_label("main"), R"({"kind":"AnyLabel","label":"main"})"},
        {EventTarget::app(), R"({"kind":"App"})"},
        {EventTarget::window("main"), R"({"kind":"Window","label":"main"})"},
        {EventTarget::webview("main"), R"({"kind":"Webview","label":"main"})"},
        {EventTarget::webview_window("w\"2"), R"({"kind":"WebviewWindow","label":"w\"2"})"},
    };
    for (const auto& [target, text] : forms) {
        EXPECT_EQ(to_json(target).dump(), text);
        const auto parsed = parse_event_target(nlohmann::json::parse(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, target);
    }
    // In order: not an object, no kind, an unknown kind, a missing label, a label that is not a
    // string, and a kind that is not a string.
    for (const char* bad : {R"("main")", R"({})", R"({"kind":"Tray"})", R"({"kind":"Window"})",
                            R"({"kind":"Window","label":3})", R"({"kind":7})"})
        EXPECT_FALSE(parse_event_target(nlohmann::json::parse(bad)).has_value()) << bad;
}

TEST(EventTarget, MatchingOfEveryKindPair)
{
    // Rows: the listener's kind; columns: the emit's kind; same label "main".
    constexpr std::array<Kind, 6> kinds = {Kind::any,    Kind::any_label, Kind::app,
                                           Kind::window, Kind::webview,   Kind::webview_window};
    // clang-format off
    constexpr bool same_label[6][6] = {
        //             Any   AnyLabel App    Window Webview WebviewWindow
        /* Any */     {true, true,    true,  true,  true,   true },
        /* AnyLabel */{true, true,    false, true,  true,   true },
        /* App */     {true, false,   true,  false, false,  false},
        /* Window */  {true, true,    false, true,  false,  false},
        /* Webview */ {true, true,    false, false, true,   false},
        /* WvWindow */{true, true,    false, false, false,  true },
    };
    // clang-format on
    auto labelled = [](Kind kind, std::string label) {
        // Any and App targets carry an empty label, so the label passed in is dropped for them.
        const bool has_label = kind != Kind::any && kind != Kind::app;
        return EventTarget{kind, has_label ? std::move(label) : std::string()};
    };
    // Goes through all 36 pairs twice. Any on either side matches, App otherwise pairs only with
    // App, and AnyLabel pairs with every labelled kind of the same label. The remaining kinds must
    // be equal. A Window listener and an AnyLabel emit match for main and main, but not for main
    // and other.
    for (std::size_t l = 0; l < kinds.size(); ++l)
        for (std::size_t e = 0; e < kinds.size(); ++e) {
            const auto listener = labelled(kinds[l], "main");
            EXPECT_EQ(target_matches(listener, labelled(kinds[e], "main")), same_label[l][e])
                << "listener " << to_json(listener) << " emit " << to_json(labelled(kinds[e], "main"));
            // Another label: only the label-free rules still select.
            const bool expected_other = kinds[e] == Kind::any || kinds[l] == Kind::any ||
                                        (kinds[l] == Kind::app && kinds[e] == Kind::app);
            EXPECT_EQ(target_matches(listener, labelled(kinds[e], "other")), expected_other)
                << "listener " << to_json(listener) << " emit " << to_json(labelled(kinds[e], "other"));
        }
}

TEST(EventTarget, WindowEventsReachTheWindowsListeners)
{
    // The filter takes a listener's target. Web view listeners are left out even with the right
    // label, while AnyLabel listeners are included.
    const auto filter = window_event_filter("main");
    EXPECT_TRUE(filter(EventTarget::any()));
    EXPECT_TRUE(filter(EventTarget::window("main")));
    EXPECT_TRUE(filter(EventTarget::webview_window("main")));
    EXPECT_TRUE(filter(EventTarget::any_label("main")));
    EXPECT_FALSE(filter(EventTarget::webview("main")));
    EXPECT_FALSE(filter(EventTarget::app()));
    EXPECT_FALSE(filter(EventTarget::window("other")));
}

// One call of the sink: the label of the web view and the script meant for it.
struct Delivered {
    std::string label;
    std::string script;
    friend bool operator==(const Delivered&, const Delivered&) = default;
};

// Stands in for the web views by storing what the sink receives. The lock serves tests that emit
// from several threads. The sink keeps this object's address, so each test declares the recorder
// before the Events object, which is then destroyed first.
struct Recorder {
    std::mutex mutex;
    std::vector<Delivered> scripts;
    ScriptSink sink()
    {
        return [this](const std::string& label, std::string script) {
            const std::lock_guard lock(mutex);
            scripts.push_back({label, std::move(script)});
        };
    }
};

TEST(Events, EmitSendsEachListeningWebViewItsMatchingIds)
{
    Recorder recorder;
    Events events(recorder.sink());
    const auto any = events.listen_page("a", "ping", EventTarget::any(), 11);
    const auto window = events.listen_page("a", "ping", EventTarget::window("main"), 12);
    const auto webview = events.listen_page("b", "ping", EventTarget::webview("main"), 13);
    events.listen_page("c", "other", EventTarget::any(), 14);
    recorder.scripts.clear();

    ASSERT_TRUE(events.emit_to(EventTarget::window("main"), "ping", {{"n", 1}}).has_value());
    // View a has two matching listeners but gets one script, with both ids in order of
    // registration.
    const std::vector<Delivered> expected = {
        {"a", fmt::format("(function () {{ const fn = window['__internal_unstable_listeners_function_id__']; "
                          "fn && fn({{event: 'ping', payload: {{\"n\":1}}}}, [{},{}]) }})()",
                          any, window)},
    };
    EXPECT_EQ(recorder.scripts, expected) << "b's listener wants the web view, c listens to another name";

    recorder.scripts.clear();
    ASSERT_TRUE(events.emit("ping").has_value());
    // A plain emit selects both listeners of a and the one of b; c listens to "other" and gets
    // nothing.
    ASSERT_EQ(recorder.scripts.size(), 2u);
    EXPECT_EQ(recorder.scripts[1].label, "b");
    EXPECT_NE(recorder.scripts[1].script.find(fmt::format("payload: null}}, [{}]", webview)),
              std::string::npos)
        << recorder.scripts[1].script;

    // Emit_to "Any" is emit.
    recorder.scripts.clear();
    ASSERT_TRUE(events.emit_to(EventTarget::any(), "ping").has_value());
    EXPECT_EQ(recorder.scripts.size(), 2u);

    // Removing its last listener takes b out of delivery completely, while a keeps the window
    // listener and gets a script with that single id.
    events.unlisten_page("b", "ping", webview);
    events.unlisten_page("a", "ping", any);
    recorder.scripts.clear();
    ASSERT_TRUE(events.emit("ping").has_value());
    ASSERT_EQ(recorder.scripts.size(), 1u);
    EXPECT_NE(recorder.scripts[0].script.find(fmt::format(", [{}]", window)), std::string::npos);

    EXPECT_EQ(events.emit("bad name").error().text(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

TEST(Events, ListenRecordsTheListenerAndEvaluatesTheListenScriptInItsWebView)
{
    Recorder recorder;
    Events events(recorder.sink());
    const auto first = events.listen_page("main", "x", EventTarget::any(), 5);
    const auto second = events.listen_page("main", "x", EventTarget::any(), 6);
    // Ids differ even when label, name and target are the same, so one of two equal listeners can
    // be removed alone.
    EXPECT_NE(first, second);
    ASSERT_EQ(recorder.scripts.size(), 2u);
    EXPECT_EQ(recorder.scripts[1].label, "main");
    EXPECT_EQ(recorder.scripts[1].script, listen_script("x", EventTarget::any(), second, 6));
    EXPECT_TRUE(events.has_page_listener("x", [](const EventTarget&) { return true; }));
    // The predicate accepts every target, so the result depends on the event name alone.
    EXPECT_FALSE(events.has_page_listener("y", [](const EventTarget&) { return true; }));
}

TEST(Events, NativeListenersAreCalledAndMayUnlistenThemselves)
{
    Events events;
    std::vector<std::string> calls;
    EventId self = 0;
    // The callback reads self by reference, so self must be set before the first emit. Unlistening
    // from inside the callback must not block, nor keep the same emit from reaching the next
    // listener.
    auto once = events.listen("deep-link://new-url", [&](const Event& event) {
        calls.push_back("once " + event.payload.dump());
        events.unlisten(self);
    });
    ASSERT_TRUE(once.has_value());
    self = *once;
    ASSERT_TRUE(events
                    .listen(
                        "deep-link://new-url",
                        [&](const Event& event) { calls.push_back("window " + event.payload.dump()); },
                        EventTarget::window("main"))
                    .has_value());

    // The first emit calls both listeners, and the first of them removes itself. The emit to App
    // then finds only the window listener, which does not match, so value 2 is not recorded. The
    // emit to window main adds "window 3".
    ASSERT_TRUE(events.emit("deep-link://new-url", nlohmann::json::array({"velquora://a"})).has_value());
    ASSERT_TRUE(events.emit_to(EventTarget::app(), "deep-link://new-url", 2).has_value());
    ASSERT_TRUE(events.emit_to(EventTarget::window("main"), "deep-link://new-url", 3).has_value());
    EXPECT_EQ(calls,
              (std::vector<std::string>{"once [\"velquora://a\"]", "window [\"velquora://a\"]", "window 3"}));

    EXPECT_EQ(events.listen("a b", [](const Event&) {}).error().text(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
}

TEST(Events, ListenAndEmitFromManyThreads)
{
    Recorder recorder;
    Events events(recorder.sink());
    std::vector<std::thread> threads;
    // Each thread adds and removes listeners under its own label while the emits of all four reach
    // whatever is registered at that moment. The number of scripts depends on timing, so it is not
    // checked.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&events, t] {
            const std::string label = "view" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                // The id is kept so the thread removes exactly the listener it added.
                const auto id = events.listen_page(label, "tick", EventTarget::any(), 1);
                (void)events.emit("tick", i);
                events.unlisten_page(label, "tick", id);
            }
        });
    for (auto& thread : threads)
        thread.join();
    // After 800 pairs of listen and unlisten nothing may be left, which would show a removal lost
    // between threads.
    EXPECT_FALSE(events.has_page_listener("tick", [](const EventTarget&) { return true; }));
}

}  // namespace
}  // namespace velquora::bridge
