#pragma once
// Events: named notifications with a JSON payload. Page listeners live in two
// places: the page's own registry (a global object its dispatcher reads) and the
// native registry here, which records for each web view which listeners exist so
// that an emit reaches only the web views that listen, with the ids that match.
// Native listeners (the application's own code) are called directly.
//
// Threads: every member of Events may be called from any thread. The registry's
// lock is held for one lookup or update; scripts are handed to the sink and native
// listeners are called after it is released, so a listener may itself listen,
// unlisten or emit.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace velquora::bridge {

// Page globals shared with the dispatcher script and the event plugin's script.
inline constexpr std::string_view event_listeners_object = "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view event_listeners_function = "__internal_unstable_listeners_function_id__";

// The refusal of a command argument that holds an invalid event name.
inline constexpr std::string_view invalid_event_name_text =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Names of the built-in window events.
namespace event_names {
inline constexpr std::string_view resize = "shell://resize";
inline constexpr std::string_view move = "shell://move";
inline constexpr std::string_view close_requested = "shell://close-requested";
inline constexpr std::string_view destroyed = "shell://destroyed";
inline constexpr std::string_view focus = "shell://focus";
inline constexpr std::string_view blur = "shell://blur";
inline constexpr std::string_view scale_change = "shell://scale-change";
inline constexpr std::string_view theme_changed = "shell://theme-changed";
inline constexpr std::string_view window_created = "shell://window-created";
inline constexpr std::string_view webview_created = "shell://webview-created";
inline constexpr std::string_view drag_enter = "shell://drag-enter";
inline constexpr std::string_view drag_over = "shell://drag-over";
inline constexpr std::string_view drag_drop = "shell://drag-drop";
inline constexpr std::string_view drag_leave = "shell://drag-leave";
}  // namespace event_names

// Letters and digits in the Unicode sense, `-`, `/`, `:` and `_`; the empty name
// passes. Text that is not valid UTF-8 fails.
[[nodiscard]] bool is_valid_event_name(std::string_view name);
// The same check for native emits and listens; the error names the event.
base::Result<void> check_event_name(std::string_view name);

using EventId = std::uint32_t;

struct EventTarget {
    enum class Kind { any, any_label, app, window, webview, webview_window };
    Kind kind = Kind::any;
    std::string label;  // any_label, window, webview, webview_window only

    static EventTarget any() { return {}; }
    static EventTarget app() { return {Kind::app, {}}; }
    static EventTarget any_label(std::string label) { return {Kind::any_label, std::move(label)}; }
    static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {Kind::webview, std::move(label)}; }
    static EventTarget webview_window(std::string label) { return {Kind::webview_window, std::move(label)}; }

    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// {"kind": "Window", "label": "main"}; kinds without a label have no `label` member.
[[nodiscard]] nlohmann::json to_json(const EventTarget& target);
// The reverse; a member `label` on a kind without one is ignored.
base::Result<EventTarget> parse_event_target(const nlohmann::json& value);

// Whether a listener registered with `listener` is selected by an emit to `emitted`
// (an emit to everyone is an emit to `any`).
[[nodiscard]] bool target_matches(const EventTarget& listener, const EventTarget& emitted);

// The listeners a built-in window event reaches: those for "Any", and those for
// "Window", "WebviewWindow" or "AnyLabel" with the window's label.
[[nodiscard]] std::function<bool(const EventTarget&)> window_event_filter(std::string label);

struct Event {
    std::string name;
    nlohmann::json payload;  // null when the emitter gave none
    EventId id = 0;          // the listener's id
};
using NativeListener = std::function<void(const Event&)>;

// Hands a script to the web view with that label, from any thread. A web view that
// is gone drops it.
using ScriptSink = std::function<void(const std::string& webview_label, std::string script)>;

// The script that records one page listener in the page's registry.
[[nodiscard]] std::string listen_script(std::string_view event, const EventTarget& target, EventId id,
                                        std::uint32_t handler);
// The script that hands one emitted event to the page's dispatcher with the ids
// of the listeners it selects.
[[nodiscard]] std::string emit_script(std::string_view event, const nlohmann::json& payload,
                                      std::span<const EventId> ids);

class Events {
  public:
    explicit Events(ScriptSink sink = {}) : sink_(std::move(sink)) {}
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    void set_sink(ScriptSink sink);

    // A new id from the counter shared by page and native listeners.
    EventId next_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

    // Page listeners of one web view. `listen_page` records the listener and
    // evaluates the listen script in that web view; the name is not checked here
    // (the command checks it).
    EventId listen_page(const std::string& webview_label, const std::string& event, EventTarget target,
                        std::uint32_t handler);
    // Removes the native record only; the page unregisters its own callback.
    void unlisten_page(const std::string& webview_label, const std::string& event, EventId id);
    // Whether any web view has a listener for `event` whose target passes `filter`.
    [[nodiscard]] bool has_page_listener(std::string_view event,
                                         const std::function<bool(const EventTarget&)>& filter) const;

    // Native listeners, called on the emitting thread. The default target (`App`)
    // receives emits to everyone and to the application.
    base::Result<EventId> listen(std::string_view event, NativeListener handler,
                                 EventTarget target = EventTarget::app());
    void unlisten(EventId id);

    // To every listener of the name.
    base::Result<void> emit(std::string_view event, const nlohmann::json& payload = nullptr);
    // To the listeners selected by the target; "Any" is the same as emit().
    base::Result<void> emit_to(const EventTarget& target, std::string_view event,
                               const nlohmann::json& payload = nullptr);
    // To the listeners whose target passes `filter`.
    base::Result<void> emit_filter(std::string_view event, const nlohmann::json& payload,
                                   const std::function<bool(const EventTarget&)>& filter);

  private:
    struct PageListener {
        EventTarget target;
        EventId id;
    };
    struct NativeEntry {
        std::string event;
        EventTarget target;
        EventId id;
        std::shared_ptr<NativeListener> handler;
    };

    mutable std::mutex mutex_;
    ScriptSink sink_;
    // web view label -> event name -> listeners, in listen order
    std::map<std::string, std::map<std::string, std::vector<PageListener>, std::less<>>, std::less<>> pages_;
    std::vector<NativeEntry> natives_;
    std::atomic<EventId> next_id_{1};
};

namespace detail {
bool is_unicode_alphanumeric(char32_t c);
}  // namespace detail

}  // namespace velquora::bridge
