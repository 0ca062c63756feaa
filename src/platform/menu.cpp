#include "platform/menu.hpp"

#include "platform/window.hpp"

namespace velquora::platform {

namespace {

MenuEntry predefined(StandardAction action, std::string label, AboutInfo about = {})
{
    return {PredefinedItem{action, std::move(label), std::move(about)}};
}

MenuEntry submenu(std::string label, std::vector<MenuEntry> entries)
{
    return {Submenu{std::move(label), true, std::move(entries)}};
}

base::Result<void> check_entries(const std::vector<MenuEntry>& entries)
{
    for (const auto& entry : entries) {
        if (const auto* item = std::get_if<MenuItem>(&entry.value)) {
            if (item->id.empty())
                return base::fail("the menu item \"{}\" has no identifier", item->label);
            if (item->label.empty())
                return base::fail("the menu item {} has no label", item->id);
        } else if (const auto* sub = std::get_if<Submenu>(&entry.value)) {
            if (sub->label.empty())
                return base::fail("a submenu has no label");
            if (auto checked = check_entries(sub->entries); !checked)
                return checked;
        }
    }
    return {};
}

}  // namespace

Menu default_app_menu(const AboutInfo& about_box)
{
    using enum StandardAction;
    return Menu{{
        submenu("File", {predefined(close_window, "Close"), predefined(quit, "&Exit")}),
        submenu("Edit", {predefined(undo, "Undo"),
                         predefined(redo, "Redo"),
                         {MenuSeparator{}},
                         predefined(cut, "Cu&t"),
                         predefined(copy, "&Copy"),
                         predefined(paste, "&Paste"),
                         predefined(select_all, "Select &All")}),
        submenu("Window", {predefined(minimize, "&Minimize"), predefined(maximize, "Ma&ximize"),
                           predefined(close_window, "Close")}),
        submenu("Help", {predefined(StandardAction::about, "&About", about_box)}),
    }};
}

base::Result<void> check_menu(const Menu& menu)
{
    return check_entries(menu.entries);
}

std::string plain_label(std::string_view label)
{
    std::string plain;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&' && i + 1 < label.size())
            ++i;
        plain += label[i];
    }
    return plain;
}

void MenuEvents::on_event(MenuEventHandler handler)
{
    app_handlers_.push_back(std::move(handler));
}

void MenuEvents::on_window_event(const std::shared_ptr<Window>& window, MenuEventHandler handler)
{
    window_handlers_.emplace_back(window, std::move(handler));
}

void MenuEvents::deliver(const std::string& id)
{
    std::erase_if(window_handlers_, [](const auto& entry) {
        const auto window = entry.first.lock();
        return !window || !window->alive();
    });
    // Copies: a handler may register further handlers while this runs.
    const auto window_handlers = window_handlers_;
    const auto app_handlers = app_handlers_;
    for (const auto& entry : window_handlers)
        entry.second(id);
    for (const auto& handler : app_handlers)
        handler(id);
}

}  // namespace velquora::platform
