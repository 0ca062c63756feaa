/*
 * Keeps the tables of page and native listeners and delivers events to those whose target matches.
 * Page listeners are stored per web view label and event name, and are reached by scripts handed
 * to the sink; native ones are called directly. One mutex guards both tables, the sink included.
 * Emitting copies what it needs under that lock and releases it before running a script or a
 * handler. Target parsing, matching and name checks are plain functions that the delivery code
 * builds on.
 */
#include "bridge/events.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/json.hpp"
#include "base/text_format.hpp"

namespace velquora::bridge {

namespace {

// The next code point of valid UTF-8 (no overlongs, surrogates or values past
// U+10FFFF), advancing `pos`; nullopt on anything else.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // The lead byte gives the length, the first value bits and the smallest value that needs this
    // length. For C3 A9 the lead leaves 3, and the next byte makes (3 << 6) | 0x29 = 233, which is
    // U+00E9.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (pos + length > text.size())
        return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (byte(pos + i) & 0x3F);
    }
    // Comparing with `minimum` refuses overlong forms: C0 80 decodes to 0, below 0x80. F4 90 80 80
    // decodes to 0x110000 and is refused as too large. `pos` has not moved in either case.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    pos += length;
    return value;
}

// One row ties a kind to its JSON name and says whether a label goes with it; writing and parsing
// both use it, so the two directions agree.
struct KindName {
    EventTarget::Kind kind;
    std::string_view name;
    bool labelled;
};

constexpr std::array<KindName, 6> kind_names{{
    {EventTarget::Kind::any, "Any", false},
    {EventTarget::Kind::any_label, "AnyLabel", true},
    {EventTarget::Kind::app, "App", false},
    {EventTarget::Kind::window, "Window", true},
    {EventTarget::Kind::webview, "Webview", true},
    {EventTarget::Kind::webview_window, "WebviewWindow", true},
}};

const KindName& kind_name(EventTarget::Kind kind)
{
    // The search result is dereferenced unchecked, so every kind in use must have a row in
    // `kind_names`.
    return *std::ranges::find(kind_names, kind, &KindName::kind);
}

}  // namespace

bool is_valid_event_name(std::string_view name)
{
    // An empty name skips the loop and counts as valid. Malformed UTF-8 makes the whole name
    // invalid.
    std::size_t pos = 0;
    while (pos < name.size()) {
        const auto c = next_code_point(name, pos);
        if (!c)
            return false;
        if (*c == '-' || *c == '/' || *c == ':' || *c == '_')
            continue;
        if (!detail::is_unicode_alphanumeric(*c))
            return false;
    }
    return true;
}

base::Result<void> check_event_name(std::string_view name)
{
    if (!is_valid_event_name(name))
        return base::fail("only alphanumeric, '-', '/', ':', '_' permitted for event names: {}", name);
    return {};
}

nlohmann::json to_json(const EventTarget& target)
{
    const auto& kind = kind_name(target.kind);
    nlohmann::json value{{"kind", kind.name}};
    if (kind.labelled)
        value["label"] = target.label;
    return value;
}

base::Result<EventTarget> parse_event_target(const nlohmann::json& value)
{
    if (!value.is_object())
        return base::fail("an event target must be an object with a string `kind`");
    const auto kind = value.find("kind");
    if (kind == value.end() || !kind->is_string())
        return base::fail("an event target must be an object with a string `kind`");
    const auto& text = kind->get_ref<const std::string&>();
    // Names match exactly, case included, so `window` is not accepted for `Window`.
    const auto* found = std::ranges::find(kind_names, std::string_view(text), &KindName::name);
    if (found == kind_names.end())
        return base::fail("unknown event target kind `{}`: expected Any, AnyLabel, App, Window, Webview or "
                          "WebviewWindow",
                          text);
    EventTarget target{found->kind, {}};
    // For a kind without a label, a `label` in the object is ignored and the target's label stays
    // empty.
    if (found->labelled) {
        const auto label = value.find("label");
        if (label == value.end() || !label->is_string())
            return base::fail("an event target of kind `{}` needs a string `label`", text);
        target.label = label->get<std::string>();
    }
    return target;
}

// Decides whether a listener hears an emission. `Any` on either side matches everything, and an
// emission to `App` otherwise reaches `App` listeners alone. The remaining kinds need equal
// labels: emitting to `Window` main reaches listeners on `Window` main and `AnyLabel` main, but
// not `Webview` main. Emitting to `AnyLabel` main reaches all three.
bool target_matches(const EventTarget& listener, const EventTarget& emitted)
{
    using Kind = EventTarget::Kind;
    if (emitted.kind == Kind::any || listener.kind == Kind::any)
        return true;
    if (emitted.kind == Kind::app)
        return listener.kind == Kind::app;
    // `App` listeners are turned away here, before labels are compared, so a labelled emission
    // cannot reach them through an empty label.
    if (listener.kind == Kind::app || listener.label != emitted.label)
        return false;
    // Same label from here on.
    switch (emitted.kind) {
    case Kind::any_label:
        return true;
    case Kind::window:
    case Kind::webview:
    case Kind::webview_window:
        return listener.kind == Kind::any_label || listener.kind == emitted.kind;
    default:
        return false;
    }
}

// Wider than a match on `Window` alone: a `WebviewWindow` listener with the same label passes too,
// while `Webview` and `App` listeners do not. The label is held by value, so the filter may
// outlive the caller's string.
std::function<bool(const EventTarget&)> window_event_filter(std::string label)
{
    return [label = std::move(label)](const EventTarget& target) {
        using Kind = EventTarget::Kind;
        if (target.kind == Kind::any)
            return true;
        return (target.kind == Kind::window || target.kind == Kind::webview_window ||
                target.kind == Kind::any_label) &&
               target.label == label;
    };
}

// Records the listener in the page's own table, making the outer object and the event's entry if
// they are absent. They have no prototype, so an event called `constructor` does not find an
// inherited member and skip its setup. The listener entry is configurable so that the page can
// delete it later; doubled braces are literal ones for the formatter.
std::string listen_script(std::string_view event, const EventTarget& target, EventId id,
                          std::uint32_t handler)
{
    // Event names hold no quote or backslash (they are checked before they get
    // here), so single quotes enclose them safely.
    return base::format(R"((function () {{
  if (window['{0}'] === void 0) {{
    Object.defineProperty(window, '{0}', {{ value: Object.create(null) }});
  }}
  if (window['{0}']['{1}'] === void 0) {{
    Object.defineProperty(window['{0}'], '{1}', {{ value: Object.create(null) }});
  }}
  Object.defineProperty(window['{0}']['{1}'], {2}, {{
    value: {{ target: {3}, handlerId: {4} }},
    configurable: true
  }});
}})())",
                        event_listeners_object, event, id, base::dump_json(to_json(target)), handler);
}

// A page that has not defined the listener function ignores the script, because `fn` is tested
// first. The ids go as an array, for instance `[3,7]`, so one script serves all matching listeners
// of a web view.
std::string emit_script(std::string_view event, const nlohmann::json& payload, std::span<const EventId> ids)
{
    return base::format(
        "(function () {{ const fn = window['{}']; fn && fn({{event: '{}', payload: {}}}, {}) }})()",
        event_listeners_function, event, base::dump_json(payload),
        base::dump_json(nlohmann::json(std::vector<EventId>(ids.begin(), ids.end()))));
}

void Events::set_sink(ScriptSink sink)
{
    const std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

// `event` must already be checked, as it goes straight into the script. The script is made before
// `target` is moved into the table.
EventId Events::listen_page(const std::string& webview_label, const std::string& event, EventTarget target,
                            std::uint32_t handler)
{
    const EventId id = next_id();
    std::string script = listen_script(event, target, id, handler);
    ScriptSink sink;
    {
        const std::lock_guard lock(mutex_);
        pages_[webview_label][event].push_back(PageListener{std::move(target), id});
        // The sink is copied so that it can be called after the lock is released; web view code
        // then never runs with the tables locked.
        sink = sink_;
    }
    if (sink)
        sink(webview_label, std::move(script));
    return id;
}

void Events::unlisten_page(const std::string& webview_label, const std::string& event, EventId id)
{
    const std::lock_guard lock(mutex_);
    const auto view = pages_.find(webview_label);
    if (view == pages_.end())
        return;
    const auto listeners = view->second.find(event);
    if (listeners == view->second.end())
        return;
    // Only the native table changes here; no script goes to the page. Emptied event lists and web
    // view entries are removed too, in that order, so that labels no longer in use do not pile up.
    std::erase_if(listeners->second, [id](const PageListener& listener) { return listener.id == id; });
    if (listeners->second.empty())
        view->second.erase(listeners);
    if (view->second.empty())
        pages_.erase(view);
}

bool Events::has_page_listener(std::string_view event,
                               const std::function<bool(const EventTarget&)>& filter) const
{
    const std::lock_guard lock(mutex_);
    for (const auto& [label, events] : pages_) {
        const auto listeners = events.find(event);
        if (listeners == events.end())
            continue;
        // The filter runs with the lock held, so it should be a plain test that does not call back
        // into this object.
        for (const auto& listener : listeners->second)
            if (filter(listener.target))
                return true;
    }
    return false;
}

base::Result<EventId> Events::listen(std::string_view event, NativeListener handler, EventTarget target)
{
    if (auto checked = check_event_name(event); !checked)
        return std::unexpected(checked.error());
    const EventId id = next_id();
    const std::lock_guard lock(mutex_);
    // The handler sits behind a shared pointer so that an emission can keep it alive after the
    // lock is released. An `unlisten` in that gap does not destroy it, and it may still be called
    // once more for that event.
    natives_.push_back(NativeEntry{std::string(event), std::move(target), id,
                                   std::make_shared<NativeListener>(std::move(handler))});
    return id;
}

void Events::unlisten(EventId id)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(natives_, [id](const NativeEntry& entry) { return entry.id == id; });
}

base::Result<void> Events::emit(std::string_view event, const nlohmann::json& payload)
{
    return emit_to(EventTarget::any(), event, payload);
}

base::Result<void> Events::emit_to(const EventTarget& target, std::string_view event,
                                   const nlohmann::json& payload)
{
    return emit_filter(event, payload,
                       [&target](const EventTarget& listener) { return target_matches(listener, target); });
}

base::Result<void> Events::emit_filter(std::string_view event, const nlohmann::json& payload,
                                       const std::function<bool(const EventTarget&)>& filter)
{
    if (auto checked = check_event_name(event); !checked)
        return std::unexpected(checked.error());

    // These hold a snapshot of the receivers. Listeners added or removed while scripts and
    // handlers run do not affect this emission, and a native handler can itself listen, unlisten
    // or emit because the lock is free by then.
    std::vector<std::pair<std::string, std::vector<EventId>>> pages;
    std::vector<std::pair<EventId, std::shared_ptr<NativeListener>>> natives;
    ScriptSink sink;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [label, events] : pages_) {
            const auto listeners = events.find(event);
            if (listeners == events.end())
                continue;
            std::vector<EventId> ids;
            for (const auto& listener : listeners->second)
                if (filter(listener.target))
                    ids.push_back(listener.id);
            // A web view with no matching listener gets no script at all.
            if (!ids.empty())
                pages.emplace_back(label, std::move(ids));
        }
        for (const auto& entry : natives_)
            if (entry.event == event && filter(entry.target))
                natives.emplace_back(entry.id, entry.handler);
        sink = sink_;
    }

    if (sink)
        for (auto& [label, ids] : pages)
            sink(label, emit_script(event, payload, ids));
    // Native handlers run on the emitting thread, after the page scripts were handed over and in
    // the order they were registered. With no sink set they still run, and the emission counts as
    // a success.
    for (const auto& [id, handler] : natives)
        (*handler)(Event{std::string(event), payload, id});
    return {};
}

}  // namespace velquora::bridge
