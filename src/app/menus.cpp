/*
 * Describes the menus as plain data, hands them to the toolkit and maps the chosen item's
 * identifier to an action. The identifiers are the only link between the two halves, so a renamed
 * item needs the same change in its handler. The context menu takes a detour: it is stored in the
 * managed state, from which the page's command pops it up later. Both handlers keep a reference to
 * the app, which must outlive them.
 */
#include "app/menus.hpp"

namespace velquora::app {

namespace {

platform::MenuEntry item(std::string id, std::string label)
{
    return {platform::MenuItem{std::move(id), std::move(label), true}};
}

platform::MenuEntry separator()
{
    return {platform::MenuSeparator{}};
}

// Pops the menu up over the window that asked for it.
class NativeContextMenu final : public ContextMenu {
  public:
    explicit NativeContextMenu(platform::Menu menu) : menu_(std::move(menu)) {}

    base::Result<void> popup(shell::App& app, const std::string& window_label) override
    {
        // Looked up at each popup, since the label comes from the request; an unknown one gives an
        // error that the command returns to the page.
        const auto window = app.window(window_label);
        if (!window)
            return base::fail("the window {} does not exist", window_label);
        return app.toolkit().popup_menu(*window, menu_);
    }

  private:
    platform::Menu menu_;
};

}  // namespace

platform::Menu context_menu()
{
    return {{
        item("back", "Back"),
        item("refresh", "Refresh"),
        separator(),
        item("zoom_in", "Zoom In"),
        item("zoom_out", "Zoom Out"),
        separator(),
        item("zoom_reset", "Reset Zoom"),
    }};
}

platform::Menu menu_bar(const platform::Toolkit& toolkit, const settings::Record& record)
{
    auto bar = toolkit.default_app_menu({record.package().name, record.package().version.to_string()});
    bar.entries.push_back(
        {platform::Submenu{"Settings", true, {item("check_updates", "Check for Updates\u2026")}}});
    return bar;
}

platform::MenuEventHandler make_window_menu_handler(shell::App& app, const platform::Window& main_window)
{
    // The zoom level lives as long as the handler, which lives as long as the menus.
    auto zoom = std::make_shared<ZoomLevel>();
    // Keeps the window's label, not the window. The zoom level is behind a shared pointer so that
    // copies of this handler step one common value: from 100, "zoom_in" gives 110 and the view is
    // set to 1.1.
    return [&app, label = main_window.label(), zoom](const std::string& id) {
        // The main window's web view carries the window's label.
        const auto view = app.web_view(label);
        // Leaves before the zoom level is touched, so choices made while there is no view do not
        // count.
        if (!view)
            return;
        // Failures of the actions have nothing to tell the user: they are dropped.
        if (id == "back") {
            view->evaluate_script("history.back()");
        } else if (id == "refresh") {
            view->evaluate_script("location.reload()");
        } else if (id == "zoom_in") {
            (void)view->set_zoom(zoom->zoom_in() / 100.0);
        } else if (id == "zoom_out") {
            (void)view->set_zoom(zoom->zoom_out() / 100.0);
        } else if (id == "zoom_reset") {
            (void)view->set_zoom(zoom->reset() / 100.0);
        }
    };
}

platform::MenuEventHandler make_app_menu_handler(shell::App& app, UpdateStarter check_for_updates)
{
    return [&app, check_for_updates = std::move(check_for_updates)](const std::string& id) {
        // The starter is tested because calling an empty `std::function` throws.
        if (id == "check_updates" && check_for_updates)
            check_for_updates(app);
    };
}

base::Result<void> build_menus(shell::App& app, const std::shared_ptr<platform::Window>& main_window,
                               const settings::Record& record, UpdateStarter check_for_updates)
{
    auto popup = context_menu();
    // Checked before anything is installed, so a rejected context menu leaves the menu bar as it
    // was.
    if (auto checked = platform::check_menu(popup); !checked)
        return checked;
    if (auto installed = app.toolkit().set_app_menu(menu_bar(app.toolkit(), record)); !installed)
        return installed;
    const auto state = app.state<ContextMenuState>();
    if (!state)
        return base::fail("the context menu state is not managed");
    {
        // `show_context_menu` reads the menu under the same mutex. The block ends the lock before
        // the handlers are registered.
        const std::lock_guard lock(state->mutex);
        state->menu = std::make_shared<NativeContextMenu>(std::move(popup));
    }
    // The window pointer must not be null: it is dereferenced here to read the label.
    app.toolkit().on_window_menu_event(main_window, make_window_menu_handler(app, *main_window));
    app.toolkit().on_menu_event(make_app_menu_handler(app, std::move(check_for_updates)));
    return {};
}

}  // namespace velquora::app
