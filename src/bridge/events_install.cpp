/*
 * Turns the platform's window events into named bridge events and gives scripts a way to reach web
 * views on the UI thread. The builder's hooks fetch the one managed Events value from the
 * application, work out a name and payload, and emit to the listeners of the window concerned, or
 * to every listener when a window or web view is created. A close request first asks Events
 * whether a page handles it, and may be cancelled before its event goes out. The returned plugin
 * shares that Events value, so hooks and plugin work on one registry.
 */
#include "bridge/events_install.hpp"

#include <type_traits>
#include <variant>

namespace velquora::bridge {

namespace {

nlohmann::json size_json(const platform::PhysicalSize& size)
{
    return {{"width", size.width}, {"height", size.height}};
}

nlohmann::json position_json(const platform::PhysicalPosition& position)
{
    return {{"x", position.x}, {"y", position.y}};
}

}  // namespace

// The branch is picked at compile time for each alternative of the variant. Events without data
// carry a null payload. An alternative with no branch of its own is reported as destroyed, so a
// new one needs its branch before the last.
WindowEventMessage window_event_message(const platform::WindowEvent& event)
{
    namespace we = platform::window_event;
    return std::visit(
        [](const auto& e) -> WindowEventMessage {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, we::Resized>)
                return {event_names::resize, size_json(e.size)};
            else if constexpr (std::is_same_v<E, we::Moved>)
                return {event_names::move, position_json(e.position)};
            else if constexpr (std::is_same_v<E, we::Focused>)
                return {event_names::focus, nullptr};
            else if constexpr (std::is_same_v<E, we::Blurred>)
                return {event_names::blur, nullptr};
            else if constexpr (std::is_same_v<E, we::ScaleChanged>)
                return {event_names::scale_change,
                        {{"scaleFactor", e.scale_factor}, {"size", size_json(e.size)}}};
            else if constexpr (std::is_same_v<E, we::ThemeChanged>)
                return {event_names::theme_changed, e.theme == platform::Theme::dark ? "dark" : "light"};
            else if constexpr (std::is_same_v<E, we::DragEnter>)
                return {event_names::drag_enter,
                        {{"paths", e.paths}, {"position", position_json(e.position)}}};
            else if constexpr (std::is_same_v<E, we::DragOver>)
                return {event_names::drag_over, {{"position", position_json(e.position)}}};
            else if constexpr (std::is_same_v<E, we::DragDrop>)
                return {event_names::drag_drop,
                        {{"paths", e.paths}, {"position", position_json(e.position)}}};
            else if constexpr (std::is_same_v<E, we::DragLeave>)
                return {event_names::drag_leave, nullptr};
            else
                return {event_names::destroyed, nullptr};
        },
        event);
}

ScriptSink web_view_sink(shell::App& app)
{
    // The application is captured by reference and must outlive the sink.
    return [&app](const std::string& label, std::string script) {
        // The closure owns its label and script, because a posted delivery may run after the
        // caller's arguments are gone. Running it moves the script out, so it is good for one run.
        auto deliver = [&app, label, script = std::move(script)]() mutable {
            if (auto view = app.web_view(label))
                view->evaluate_script(std::move(script));
        };
        if (app.toolkit().is_ui_thread())
            deliver();
        else
            app.post(std::move(deliver));
    };
}

std::unique_ptr<EventPlugin> install_events(shell::AppBuilder& builder)
{
    auto events = std::make_shared<Events>();
    builder.manage(events);

    builder.on_window_event(
        [](shell::App& app, const std::string& label, const platform::WindowEvent& event) {
            auto message = window_event_message(event);
            // Built-in names are valid; the result carries nothing to act on.
            (void)app.state<Events>()->emit_filter(message.name, message.payload, window_event_filter(label));
        });

    builder.on_close_requested(
        [](shell::App& app, const std::string& label, platform::CloseRequest& request) {
            auto& events = *app.state<Events>();
            // This test is narrower than the filter of the emit below. For the window `main`, a
            // page listener for Window `main` cancels the close, while one for Any only hears of
            // it. Native listeners are not consulted.
            const bool page_handles_close =
                events.has_page_listener(event_names::close_requested, [&label](const EventTarget& target) {
                    return (target.kind == EventTarget::Kind::window ||
                            target.kind == EventTarget::Kind::webview_window) &&
                           target.label == label;
                });
            if (page_handles_close)
                request.prevent();
            (void)events.emit_filter(event_names::close_requested, nullptr, window_event_filter(label));
        });

    builder.on_web_view_created([](shell::App& app, const shell::WebViewContext& context) {
        auto& events = *app.state<Events>();
        (void)events.emit(event_names::window_created, {{"label", context.window_label}});
        (void)events.emit(event_names::webview_created, {{"label", context.webview_label}});
    });

    // The builder received its own copy of the pointer above, so moving this one leaves the
    // managed value in place.
    return std::make_unique<EventPlugin>(std::move(events));
}

}  // namespace velquora::bridge
