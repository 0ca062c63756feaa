// The GTK menu bar built from a description: check items and shown shortcuts.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtk_test_support.hpp"

namespace velquora::platform {
namespace {

using testing::run_until;
using testing::toolkit;

// Finds the native window behind a toolkit window by its title, so the title must be unique among
// the open toplevels; with duplicates the last match is returned. Gives nullptr when there is
// none. The widget is borrowed, not referenced.
GtkWidget* toplevel_titled(const std::string& title)
{
    GList* all = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* node = all; node != nullptr; node = node->next) {
        const char* own = gtk_window_get_title(GTK_WINDOW(node->data));
        if (own != nullptr && title == own)
            found = GTK_WIDGET(node->data);
    }
    g_list_free(all);
    return found;
}

// Copies the borrowed pointers out of GTK's list, which the caller has to free. They stay valid as
// long as the container keeps its children.
std::vector<GtkWidget*> children(GtkWidget* container)
{
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(container));
    for (GList* node = list; node != nullptr; node = node->next)
        out.push_back(GTK_WIDGET(node->data));
    g_list_free(list);
    return out;
}

// Each entry of the window's first bar menu: label, then " [x]"/" [ ]" for check
// items and " <shortcut>" for a shown one.
std::vector<std::string> first_menu(GtkWidget* window)
{
    // Walks the layout the backend builds: window, box, the box's first child, the menu bar in it,
    // then the submenu of the first bar item. `at(0)` throws when a level has no children, so a
    // changed layout fails the test instead of reading past the end.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    GtkWidget* slot = children(box).at(0);
    GtkWidget* bar = children(slot).at(0);
    GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(children(bar).at(0)));
    std::vector<std::string> entries;
    for (GtkWidget* item : children(menu)) {
        std::string entry = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
        if (GTK_IS_CHECK_MENU_ITEM(item))
            entry += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? " [x]" : " [ ]";
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
        // Stays 0 for an item without an accelerator, and then no shortcut is added to the entry.
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &modifiers);
        if (key != 0) {
            // Returns a newly allocated string, so it is copied into the entry and then freed.
            gchar* shown = gtk_accelerator_get_label(key, modifiers);
            entry += std::string(" <") + shown + ">";
            g_free(shown);
        }
        // Added last, so a disabled unchecked item reads "Wrap [ ] (disabled)".
        if (!gtk_widget_get_sensitive(item))
            entry += " (disabled)";
        entries.push_back(entry);
    }
    return entries;
}

TEST(GtkMenus, CheckItemsShowTheirMarkAndAcceleratorsTheirShortcut)
{
    WindowOptions options;
    options.label = "menus";
    options.title = "Menu model";
    auto made = toolkit().create_window(options);
    ASSERT_TRUE(made) << made.error().text();
    auto window = *made;
    const auto quit = parse_accelerator("CmdOrCtrl+Shift+Q");
    ASSERT_TRUE(quit);
    // The fourth field decides the kind of item: a bool makes a check item with that state, while
    // `nullopt` makes a plain one, so "Quit" must show no mark.
    const auto view = [&](bool dark) {
        return Menu{{{Submenu{"_View",
                              true,
                              {{MenuItem{"dark", "Dark", true, dark, std::nullopt}},
                               {MenuItem{"wrap", "Wrap", false, false, std::nullopt}},
                               {MenuItem{"quit", "Quit", true, std::nullopt, *quit}}}}}}};
    };
    ASSERT_TRUE(toolkit().set_app_menu(view(true)));
    GtkWidget* native = toplevel_titled("Menu model");
    ASSERT_NE(native, nullptr);
    // The written order differs from the parsed one: CmdOrCtrl becomes Ctrl here, and GTK's label
    // names Shift first.
    EXPECT_EQ(first_menu(native),
              (std::vector<std::string>{"Dark [x]", "Wrap [ ] (disabled)", "Quit <Shift+Ctrl+Q>"}));
    ASSERT_TRUE(toolkit().set_app_menu(view(false)));
    // first_menu looks the widgets up afresh, so this holds whether the bar was rebuilt or updated
    // in place.
    EXPECT_EQ(first_menu(native)[0], "Dark [ ]");
    window->destroy();
    // Runs the loop until the window reports its end, so that it is gone before the test returns.
    run_until([&] { return !window->alive(); });
}

}  // namespace
}  // namespace velquora::platform
