// Reads a program's menus the way a screen reader does, through the accessibility
// bus, and prints them one entry a line ("-" for a separator):
//
//   velquora_menu_reader PID bar     the menu bar's titles
//   velquora_menu_reader PID popup   the pop-up menu that is showing
//
// Exits 1 when there is no such menu (yet): the caller polls.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <atspi/atspi.h>
#include <fmt/core.h>

namespace {

// Pages are not menus: their documents are left unread, which also keeps the walk short.
constexpr int max_depth = 8;

bool showing(AtspiAccessible* accessible)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool shown = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING) != FALSE;
    if (states != nullptr)
        g_object_unref(states);
    return shown;
}

std::string name_of(AtspiAccessible* accessible)
{
    gchar* name = atspi_accessible_get_name(accessible, nullptr);
    std::string text = name != nullptr ? name : "";
    g_free(name);
    return text;
}

std::vector<std::string> entries(AtspiAccessible* menu)
{
    std::vector<std::string> lines;
    const gint count = atspi_accessible_get_child_count(menu, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(menu, i, nullptr);
        if (child == nullptr)
            continue;
        lines.push_back(atspi_accessible_get_role(child, nullptr) == ATSPI_ROLE_SEPARATOR ? "-"
                                                                                          : name_of(child));
        g_object_unref(child);
    }
    return lines;
}

// The first showing accessible of the role, depth first; a pop-up is a menu that is
// not a submenu of the bar.
AtspiAccessible* find(AtspiAccessible* node, AtspiRole role, int depth)
{
    const AtspiRole own = atspi_accessible_get_role(node, nullptr);
    if (own == ATSPI_ROLE_DOCUMENT_WEB || own == ATSPI_ROLE_DOCUMENT_FRAME || depth > max_depth)
        return nullptr;
    if (own == role && showing(node))
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (role == ATSPI_ROLE_MENU && (own == ATSPI_ROLE_MENU_ITEM || own == ATSPI_ROLE_MENU_BAR))
        return nullptr;
    const gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (child == nullptr)
            continue;
        AtspiAccessible* found = find(child, role, depth + 1);
        g_object_unref(child);
        if (found != nullptr)
            return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        fmt::print(stderr, "usage: {} PID bar|popup\n", argv[0]);
        return 2;
    }
    const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
    const std::string_view which = argv[2];
    const AtspiRole role = which == "bar" ? ATSPI_ROLE_MENU_BAR : ATSPI_ROLE_MENU;
    if (atspi_init() < 0) {
        fmt::print(stderr, "no accessibility bus\n");
        return 2;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < apps; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr)
            continue;
        if (atspi_accessible_get_process_id(app, nullptr) == pid) {
            if (AtspiAccessible* menu = find(app, role, 0)) {
                for (const auto& line : entries(menu))
                    fmt::print("{}\n", line);
                return 0;
            }
        }
        g_object_unref(app);
    }
    return 1;
}
