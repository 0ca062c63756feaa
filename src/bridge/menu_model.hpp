#pragma once
// Menus and items that pages make: objects with identity, kept in the calling web
// view's resource table and shared between the menus that hold them (an item
// changed once shows changed everywhere). The toolkit takes menus as values, so a
// page menu is rendered into a platform::Menu each time it is shown or installed.
//
// Threads: the UI thread only, like the menus they become.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "bridge/channel.hpp"
#include "platform/menu.hpp"
#include "shell/resource_table.hpp"

namespace velquora::bridge {

enum class MenuKind { menu, submenu, item, predefined, check, icon };

// "Menu", "Submenu", "MenuItem", "Predefined", "Check", "Icon".
std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> parse_menu_kind(std::string_view name);

class MenuNode : public shell::Resource, public std::enable_shared_from_this<MenuNode> {
  public:
    [[nodiscard]] virtual MenuKind kind() const = 0;
    // Menus and submenus hold children; the rest are leaves.
    [[nodiscard]] bool is_container() const
    {
        return kind() == MenuKind::menu || kind() == MenuKind::submenu;
    }
    // Whether choosing it raises a menu event the page hears.
    [[nodiscard]] bool is_action() const
    {
        return kind() == MenuKind::item || kind() == MenuKind::check || kind() == MenuKind::icon;
    }

    std::string id;
    std::string text;  // items and submenus; a predefined item's label (empty: the toolkit's)
    bool enabled = true;
    bool checked = false;
    std::optional<platform::Accelerator> accelerator;
    // Predefined items: a separator, one of the toolkit's actions, or (none of both)
    // an item this platform does not have, which is never shown.
    bool separator = false;
    std::optional<platform::PredefinedItem> standard;
    std::vector<std::shared_ptr<MenuNode>> children;
    // Where the page hears that the item was chosen.
    std::optional<Channel> handler;

    // Whether `node` is this node or lies anywhere below it.
    [[nodiscard]] bool contains(const MenuNode& node) const;
    // The first node with this identifier below this one, depth first.
    [[nodiscard]] std::shared_ptr<MenuNode> find(std::string_view wanted) const;
};

std::shared_ptr<MenuNode> make_menu_node(MenuKind kind);

// The node under `rid` in `table` when it is of `kind`; "The resource id {} is
// invalid." otherwise, as for any resource of the wrong type.
base::Result<std::shared_ptr<MenuNode>> menu_node(const shell::ResourceTable& table, shell::ResourceId rid,
                                                  MenuKind kind);

// Puts `child` into `parent` at `position` (the end: the number of children).
// Refuses a top-level menu as a child, a submenu inside itself, and positions past
// the end.
base::Result<void> insert_child(MenuNode& parent, std::shared_ptr<MenuNode> child, std::size_t position);

// Page items reach the toolkit under ids with this prefix, so that the menu events
// of page items and of the program's own items (such as "check_updates") never
// reach each other's handlers, whatever ids a page picks.
inline constexpr std::string_view page_item_id_prefix = "page:";

// The description the toolkit shows. Predefined items this platform does not have
// are left out.
platform::Menu render_menu(const MenuNode& menu);

}  // namespace velquora::bridge
