/*
 * Keeps page-made menus as a graph of shared nodes and turns it into the value types the toolkit
 * takes. make_menu_node gives each kind its own C++ type, which menu_node relies on when it looks
 * a node up again by resource id. insert_child checks the links it adds, and render_menu then
 * walks the children recursively, so the walk ends only as long as no node lies below itself.
 */
#include "bridge/menu_model.hpp"

#include <array>

namespace velquora::bridge {

namespace {

// Both name lookups scan this table, so a kind left out of it would have an empty name and could
// not be parsed.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names{{
    {MenuKind::menu, "Menu"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::item, "MenuItem"},
    {MenuKind::predefined, "Predefined"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
}};

// One C++ type per kind, so that a rid of another kind fails the table's own
// typed lookup.
template <MenuKind K> class TypedMenuNode final : public MenuNode {
  public:
    [[nodiscard]] MenuKind kind() const override { return K; }
};

template <MenuKind K>
base::Result<std::shared_ptr<MenuNode>> typed_node(const shell::ResourceTable& table, shell::ResourceId rid)
{
    auto node = table.get<TypedMenuNode<K>>(rid);
    if (!node)
        return std::unexpected(node.error());
    return std::shared_ptr<MenuNode>(std::move(*node));
}

std::vector<platform::MenuEntry> render_entries(const MenuNode& parent)
{
    std::vector<platform::MenuEntry> entries;
    for (const auto& child : parent.children) {
        switch (child->kind()) {
        case MenuKind::menu:  // never a child (insert_child refuses it)
            break;
        case MenuKind::submenu:
            entries.push_back({platform::Submenu{child->text, child->enabled, render_entries(*child)}});
            break;
        case MenuKind::predefined:
            if (child->separator) {
                entries.push_back({platform::MenuSeparator{}});
            } else if (child->standard) {
                // Works on a copy, so the page's text replaces the label in this rendering only
                // and the node keeps the toolkit's item as it was.
                auto item = *child->standard;
                if (!child->text.empty())
                    item.label = child->text;
                entries.push_back({std::move(item)});
            }
            break;
        case MenuKind::item:
        case MenuKind::icon:
        case MenuKind::check: {
            // Stays empty for plain and icon items, which keeps them distinct from a check item
            // that is merely unchecked (false).
            std::optional<bool> checked;
            if (child->kind() == MenuKind::check)
                checked = child->checked;
            // The id gains the prefix only here: a node with the id `save` reaches the toolkit as
            // `page:save`, while find() still compares the bare `save`.
            entries.push_back({platform::MenuItem{std::string(page_item_id_prefix) + child->id, child->text,
                                                  child->enabled, checked, child->accelerator}});
            break;
        }
        }
    }
    return entries;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind)
{
    for (const auto& [known, name] : kind_names)
        if (known == kind)
            return name;
    return {};
}

std::optional<MenuKind> parse_menu_kind(std::string_view name)
{
    for (const auto& [kind, known] : kind_names)
        if (known == name)
            return kind;
    return std::nullopt;
}

bool MenuNode::contains(const MenuNode& node) const
{
    // Nodes are compared by address, not by id, since different nodes may carry the same id.
    if (this == &node)
        return true;
    for (const auto& child : children)
        if (child->contains(node))
            return true;
    return false;
}

std::shared_ptr<MenuNode> MenuNode::find(std::string_view wanted) const
{
    for (const auto& child : children) {
        // The node the search starts from is not compared itself. Everything below a child is
        // searched before its next sibling, so when ids repeat, a match inside an earlier submenu
        // wins over a later direct child.
        if (child->id == wanted)
            return child;
        if (auto below = child->find(wanted))
            return below;
    }
    return nullptr;
}

std::shared_ptr<MenuNode> make_menu_node(MenuKind kind)
{
    // Each case must create the same TypedMenuNode that menu_node asks for under that kind, or the
    // node could not be found by its resource id.
    switch (kind) {
    case MenuKind::menu:
        return std::make_shared<TypedMenuNode<MenuKind::menu>>();
    case MenuKind::submenu:
        return std::make_shared<TypedMenuNode<MenuKind::submenu>>();
    case MenuKind::item:
        return std::make_shared<TypedMenuNode<MenuKind::item>>();
    case MenuKind::predefined:
        return std::make_shared<TypedMenuNode<MenuKind::predefined>>();
    case MenuKind::check:
        return std::make_shared<TypedMenuNode<MenuKind::check>>();
    case MenuKind::icon:
        return std::make_shared<TypedMenuNode<MenuKind::icon>>();
    }
    // Reached only by a value outside the enumerators.
    return nullptr;
}

base::Result<std::shared_ptr<MenuNode>> menu_node(const shell::ResourceTable& table, shell::ResourceId rid,
                                                  MenuKind kind)
{
    switch (kind) {
    case MenuKind::menu:
        return typed_node<MenuKind::menu>(table, rid);
    case MenuKind::submenu:
        return typed_node<MenuKind::submenu>(table, rid);
    case MenuKind::item:
        return typed_node<MenuKind::item>(table, rid);
    case MenuKind::predefined:
        return typed_node<MenuKind::predefined>(table, rid);
    case MenuKind::check:
        return typed_node<MenuKind::check>(table, rid);
    case MenuKind::icon:
        return typed_node<MenuKind::icon>(table, rid);
    }
    return typed_node<MenuKind::menu>(table, rid);
}

base::Result<void> insert_child(MenuNode& parent, std::shared_ptr<MenuNode> child, std::size_t position)
{
    // Every check comes before the insertion, so a refused child leaves the parent as it was.
    if (!parent.is_container())
        return base::fail("a {} holds no items", menu_kind_name(parent.kind()));
    if (child->kind() == MenuKind::menu)
        return base::fail("a Menu cannot be an item of another menu; use a Submenu");
    // A submenu inside itself would have no end when shown.
    if (child->contains(parent))
        return base::fail("the submenu \"{}\" cannot be an item of itself", child->text);
    // With three children, positions 0 to 3 are accepted and 3 appends; 4 is refused, as an
    // iterator past the end would be undefined behaviour.
    if (position > parent.children.size())
        return base::fail("the position {} is past the end of the menu ({} items)", position,
                          parent.children.size());
    parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
    return {};
}

// Only what lies below `menu` is rendered; its own text, id and enabled state do not reach the
// result. The result is a snapshot, so later changes to the nodes need another rendering.
platform::Menu render_menu(const MenuNode& menu)
{
    return platform::Menu{render_entries(menu)};
}

}  // namespace velquora::bridge
