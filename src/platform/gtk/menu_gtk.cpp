/*
 * Builds GTK menu bars and popup menus from menu descriptions and routes the chosen items back to
 * the program. A description is checked first, then fill and build_entry turn it into widgets
 * recursively, attaching an ItemAction to each item that can be chosen. On activation, an item
 * with an identifier is delivered through the shared MenuEvents, while a predefined one acts on
 * its window. The application menu is stored, so windows added later get it as well. Items hold
 * only weak references to the shared state and the window, so a menu keeps neither alive.
 */
#include "platform/gtk/menu_gtk.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/window_gtk.hpp"

namespace velquora::platform::gtk {

// What the menu items' signal handlers reach; they may outlive the toolkit.
struct MenusGtk::Shared {
    // run_standard calls this without a check, so the constructor must be given a callable
    // function.
    std::function<void(int)> quit;
    MenuEvents events;
};

namespace {

// '&' marks the access key in a description; GTK marks it with '_'.
std::string mnemonic_label(std::string_view label)
{
    std::string gtk_label;
    for (std::size_t i = 0; i < label.size(); ++i) {
        // "Save && &Quit" becomes "Save & _Quit": a doubled '&' stands for a literal one. An '&'
        // at the very end has nothing to mark and is kept as text.
        if (label[i] == '&' && i + 1 < label.size()) {
            ++i;
            if (label[i] != '&') {
                gtk_label += '_';
            }
            gtk_label += label[i];
        } else if (label[i] == '_') {
            // Doubled so that GTK shows the underscore instead of taking the next character as the
            // access key.
            gtk_label += "__";
        } else {
            gtk_label += label[i];
        }
    }
    return gtk_label;
}

// One item's action: the program's identifier or a predefined action, on the window
// the menu belongs to.
struct ItemAction {
    // Weak, because the action lives as long as its menu item, which may be longer than either of
    // these.
    std::weak_ptr<MenusGtk::Shared> shared;
    std::weak_ptr<Window> window;
    // A string is an identifier reported to the program; a PredefinedItem is carried out here.
    std::variant<std::string, PredefinedItem> what;
};

// WebKit names its editing commands by strings; null: not an editing command.
const char* editing_command(StandardAction action)
{
    switch (action) {
    case StandardAction::undo:
        return WEBKIT_EDITING_COMMAND_UNDO;
    case StandardAction::redo:
        return WEBKIT_EDITING_COMMAND_REDO;
    case StandardAction::cut:
        return WEBKIT_EDITING_COMMAND_CUT;
    case StandardAction::copy:
        return WEBKIT_EDITING_COMMAND_COPY;
    case StandardAction::paste:
        return WEBKIT_EDITING_COMMAND_PASTE;
    case StandardAction::select_all:
        return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
        return nullptr;
    }
}

void run_standard(MenusGtk::Shared& shared, Window& window, const PredefinedItem& item)
{
    // A window that is not a GtkHostWindow gives a null gtk_window: editing and minimizing then do
    // nothing, the about dialog opens without a parent, and closing and maximizing still work
    // through the Window interface.
    auto* host = dynamic_cast<GtkHostWindow*>(&window);
    GtkWindow* gtk_window = host != nullptr ? host->gtk_window() : nullptr;
    if (const char* command = editing_command(item.action)) {
        // The edit commands act on the web view that has the keyboard focus.
        GtkWidget* focus = gtk_window != nullptr ? gtk_window_get_focus(gtk_window) : nullptr;
        // The focus may be on another kind of widget or nowhere; the command is then dropped.
        if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus)) {
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(focus), command);
        }
        return;
    }
    switch (item.action) {
    case StandardAction::close_window:
        window.close();
        break;
    case StandardAction::quit:
        shared.quit(0);
        break;
    case StandardAction::minimize:
        if (gtk_window != nullptr) {
            gtk_window_iconify(gtk_window);
        }
        break;
    case StandardAction::maximize:
        window.maximize();
        break;
    case StandardAction::about:
        // The properties are name and value pairs, and the null pointer ends the list.
        gtk_show_about_dialog(gtk_window, "program-name", item.about.product_name.c_str(), "version",
                              item.about.version.c_str(), nullptr);
        break;
    default:
        break;
    }
}

void on_activate(GtkMenuItem*, gpointer data)
{
    const auto& action = *static_cast<const ItemAction*>(data);
    // The lock keeps the shared state alive while the action runs, even if the action leads to the
    // toolkit's end.
    auto shared = action.shared.lock();
    if (!shared) {
        return;
    }
    // Identifiers are delivered without looking at the window. Predefined items, quit included,
    // need one that still exists and is alive.
    if (const auto* id = std::get_if<std::string>(&action.what)) {
        shared->events.deliver(*id);
    } else if (auto window = action.window.lock(); window && window->alive()) {
        run_standard(*shared, *window, std::get<PredefinedItem>(action.what));
    }
}

void connect(GtkWidget* item, ItemAction action)
{
    // The signal connection owns the copied action; the notify function deletes it when the
    // handler is disconnected, at the latest with the item.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_activate), new ItemAction(std::move(action)),
        [](gpointer data, GClosure*) { delete static_cast<ItemAction*>(data); },
        static_cast<GConnectFlags>(0));
}

// GDK's name of a key as the description spells it; 0 when GDK has none.
guint key_value(const std::string& key)
{
    static const std::pair<std::string_view, const char*> names[] = {
        {"Space", "space"},    {"Enter", "Return"},        {"Tab", "Tab"},
        {"Escape", "Escape"},  {"Backspace", "BackSpace"}, {"Delete", "Delete"},
        {"Insert", "Insert"},  {"Home", "Home"},           {"End", "End"},
        {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},  {"Up", "Up"},
        {"Down", "Down"},      {"Left", "Left"},           {"Right", "Right"},
    };
    // Names are compared exactly, letter case included.
    for (const auto& [name, gdk_name] : names) {
        if (key == name) {
            return gdk_keyval_from_name(gdk_name);
        }
    }
    if (key.size() == 1) {
        // Letters are shown as GTK shows shortcuts: by their lower-case key.
        return gdk_unicode_to_keyval(static_cast<guint32>(g_ascii_tolower(key[0])));
    }
    // An unknown name yields GDK_KEY_VoidSymbol, which show_accelerator rejects.
    return gdk_keyval_from_name(key.c_str());  // F1..F24
}

// Only shown: the item's label carries the shortcut's text at its right edge. The
// shortcut itself is left to the page, which sees the keys first.
void show_accelerator(GtkWidget* item, const Accelerator& accelerator)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    const guint key = key_value(accelerator.key);
    // Without an accelerator label or a usable key the item stays as it is: it shows no shortcut
    // but can still be chosen.
    if (child == nullptr || !GTK_IS_ACCEL_LABEL(child) || key == 0 || key == GDK_KEY_VoidSymbol) {
        return;
    }
    // The flags are an enum, so each combination has to be cast back. Control and shift with "S"
    // give the key 's' with both masks set.
    auto modifiers = static_cast<GdkModifierType>(0);
    if (accelerator.control) {
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_CONTROL_MASK);
    }
    if (accelerator.shift) {
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_SHIFT_MASK);
    }
    if (accelerator.alt) {
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_MOD1_MASK);
    }
    if (accelerator.super) {
        modifiers = static_cast<GdkModifierType>(modifiers | GDK_SUPER_MASK);
    }
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
}

// Holds references only, so it is valid just while a menu is being built; the actions take weak
// copies of both.
struct BuildContext {
    const std::shared_ptr<MenusGtk::Shared>& shared;
    const std::shared_ptr<Window>& window;
};

// Declared ahead because build_entry calls it for submenus and it calls build_entry for each
// entry.
void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const BuildContext& context);

GtkWidget* build_entry(const MenuEntry& entry, const BuildContext& context)
{
    if (std::holds_alternative<MenuSeparator>(entry.value)) {
        return gtk_separator_menu_item_new();
    }
    if (const auto* item = std::get_if<MenuItem>(&entry.value)) {
        const std::string label = mnemonic_label(item->label);
        GtkWidget* widget = nullptr;
        // Whether a value is present selects a check item; the value itself sets the tick, so an
        // unticked check item differs from a plain one.
        if (item->checked) {
            widget = gtk_check_menu_item_new_with_mnemonic(label.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item->checked ? TRUE : FALSE);
        } else {
            widget = gtk_menu_item_new_with_mnemonic(label.c_str());
        }
        gtk_widget_set_sensitive(widget, item->enabled ? TRUE : FALSE);
        if (item->accelerator) {
            show_accelerator(widget, *item->accelerator);
        }
        // Connected after the tick is set: gtk_check_menu_item_set_active activates the item when
        // the state changes, which would otherwise be delivered as a user's choice.
        connect(widget, {context.shared, context.window, item->id});
        return widget;
    }
    if (const auto* item = std::get_if<PredefinedItem>(&entry.value)) {
        GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonic_label(item->label).c_str());
        connect(widget, {context.shared, context.window, *item});
        return widget;
    }
    // The last alternative: std::get throws if the entry holds something else, so a new kind of
    // entry needs its own branch above.
    const auto& sub = std::get<Submenu>(entry.value);
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonic_label(sub.label).c_str());
    gtk_widget_set_sensitive(widget, sub.enabled ? TRUE : FALSE);
    GtkWidget* menu = gtk_menu_new();
    fill(GTK_MENU_SHELL(menu), sub.entries, context);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
    return widget;
}

void fill(GtkMenuShell* shell, const std::vector<MenuEntry>& entries, const BuildContext& context)
{
    for (const auto& entry : entries) {
        gtk_menu_shell_append(shell, build_entry(entry, context));
    }
}

void install_bar(const std::shared_ptr<MenusGtk::Shared>& shared, const std::shared_ptr<Window>& window,
                 const Menu& menu)
{
    // Windows of another kind, and those already closed, are passed over silently.
    auto* host = dynamic_cast<GtkHostWindow*>(window.get());
    if (host == nullptr || !window->alive()) {
        return;
    }
    GtkWidget* bar = gtk_menu_bar_new();
    fill(GTK_MENU_SHELL(bar), menu.entries, {shared, window});
    host->set_menu_bar(bar);
}

// The window's content area: its (first) web view, below the menu bar slot.
GtkWidget* first_web_view(GtkWidget* window)
{
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    if (box == nullptr || !GTK_IS_CONTAINER(box)) {
        return nullptr;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
        if (WEBKIT_IS_WEB_VIEW(child->data)) {
            found = GTK_WIDGET(child->data);
        }
    }
    // Frees only the list; the widgets still belong to their container.
    g_list_free(children);
    return found;
}

gboolean destroy_menu(gpointer data)
{
    auto* menu = static_cast<GtkWidget*>(data);
    gtk_widget_destroy(menu);
    g_object_unref(menu);
    return G_SOURCE_REMOVE;
}

// A chosen item is activated after the menu has deactivated, so the menu goes
// later, from an idle source.
void on_popup_deactivate(GtkMenuShell* menu, gpointer)
{
    // The extra reference keeps the pointer valid until the idle callback runs; destroy_menu
    // releases it.
    g_idle_add(&destroy_menu, g_object_ref(menu));
}

}  // namespace

MenusGtk::MenusGtk(std::function<void(int)> quit) : shared_(std::make_shared<Shared>())
{
    shared_->quit = std::move(quit);
}

void MenusGtk::add_window(const std::shared_ptr<Window>& window)
{
    // The list does not own its windows, so entries of vanished ones are cleared out whenever a
    // window is added.
    std::erase_if(windows_, [](const auto& known) { return known.expired(); });
    windows_.push_back(window);
    if (app_menu_) {
        install_bar(shared_, window, *app_menu_);
    }
}

base::Result<void> MenusGtk::set_app_menu(const Menu& menu)
{
    // Checked before anything is stored, so a rejected menu leaves the former one in place.
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    app_menu_ = menu;
    for (const auto& known : windows_) {
        if (auto window = known.lock()) {
            install_bar(shared_, window, menu);
        }
    }
    return {};
}

base::Result<void> MenusGtk::popup(Window& window, const Menu& menu)
{
    return popup(window, menu, std::nullopt);
}

base::Result<void> MenusGtk::popup(Window& window, const Menu& menu,
                                   const std::optional<MenuPosition>& at_point)
{
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    auto* host = dynamic_cast<GtkHostWindow*>(&window);
    if (host == nullptr || !window.alive()) {
        return base::fail("the window {} is gone", window.label());
    }
    std::shared_ptr<Window> owner;
    // Items need a weak reference, but the caller passes a plain one, so the owning pointer is
    // looked up among the known windows. For a window never added, owner stays empty: identifiers
    // are still delivered, and predefined items do nothing.
    for (const auto& known : windows_) {
        if (auto candidate = known.lock(); candidate.get() == &window) {
            owner = candidate;
        }
    }
    GtkWidget* widget = GTK_WIDGET(host->gtk_window());
    GdkWindow* surface = gtk_widget_get_window(widget);
    // A menu is placed relative to a GDK window, which does not exist until the widget is
    // realized.
    if (surface == nullptr || !gtk_widget_get_visible(widget)) {
        return base::fail("the window {} is not shown", window.label());
    }
    GtkWidget* popup = gtk_menu_new();
    fill(GTK_MENU_SHELL(popup), menu.entries, {shared_, owner});
    gtk_widget_show_all(popup);
    // Not attached to the window: an attached menu is hidden from the accessibility
    // tree's list of windows, where screen readers look for it.
    g_signal_connect(popup, "deactivate", G_CALLBACK(on_popup_deactivate), nullptr);

    GdkRectangle at{0, 0, 1, 1};
    if (at_point) {
        // The content area is the web view, below the menu bar; GDK counts logical pixels.
        const double scale = at_point->physical ? std::max(window.scale_factor(), 1.0) : 1.0;
        // At scale 2 a physical x of 300 becomes 150; fractions are cut off. The lower bound of 1
        // on the scale rules out dividing by zero.
        int x = static_cast<int>(at_point->x / scale);
        int y = static_cast<int>(at_point->y / scale);
        if (GtkWidget* content = first_web_view(widget); content != nullptr) {
            // Moves the point from the web view's coordinates to the window's, which adds the
            // height of a menu bar above it. Without a web view the point counts from the window
            // itself.
            gtk_widget_translate_coordinates(content, widget, x, y, &x, &y);
        }
        at.x = x;
        at.y = y;
    } else {
        // No triggering event reaches this far (the page asked for the menu), so the
        // pointer's position places it.
        GdkDevice* pointer =
            gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
        // Without a pointer device the rectangle stays at the window's top left corner.
        if (pointer != nullptr) {
            gdk_window_get_device_position(surface, pointer, &at.x, &at.y, nullptr);
        }
    }
    // Both anchors are north-west, so the menu's top left corner is put on the rectangle's.
    gtk_menu_popup_at_rect(GTK_MENU(popup), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           nullptr);
    // The popup call returns nothing, so visibility is how a failure is noticed.
    if (!gtk_widget_get_visible(popup)) {
        // The pointer could not be grabbed: no menu is showing.
        gtk_widget_destroy(popup);
        return base::fail("the menu could not be shown");
    }
    return {};
}

MenuEvents& MenusGtk::events()
{
    return shared_->events;
}

}  // namespace velquora::platform::gtk
