/*
 * Serves the menu commands of web pages: it builds trees of menu nodes from JSON, hands them back
 * as resource ids, and shows them as popups or as the menu bar. A command enters through handle,
 * moves to the UI thread if it is not there yet, and run passes it to a helper that looks nodes up
 * in the calling web view's resource table. Changes go into the nodes first, and refresh then
 * renders the installed tree again for the toolkit. In the other direction a toolkit menu event
 * reaches chosen, which finds nodes by identifier and sends to their channels.
 */
#include "bridge/menu_plugin.hpp"

#include <algorithm>
#include <initializer_list>

#include "bridge/channel_data.hpp"
#include "bridge/events_install.hpp"
#include "bridge/menu_model.hpp"

namespace velquora::bridge {

namespace {

using nlohmann::json;
using platform::StandardAction;

// Wording for the error message only. The parsing is done by parse_menu_kind, so a kind added
// there has to be added here by hand.
constexpr std::string_view kinds_expected =
    "expected one of `Menu`, `Submenu`, `MenuItem`, `Predefined`, `Check`, `Icon`";

// What the plugin keeps beside the resource tables: the page items that raise menu
// events, and the page menu installed as the menu bar.
struct MenuState {
    // Weak, so being listed here does not keep an item alive once its page and its menus have let
    // go of it. Expired entries stay until the next page item event, when chosen() sweeps them
    // out.
    std::vector<std::weak_ptr<MenuNode>> actions;
    // Locks to null until set_as_app_menu has succeeded once, and refresh() does nothing in that
    // case.
    std::weak_ptr<MenuNode> app_menu;
    std::optional<shell::ResourceId> app_menu_rid;  // in the application's table, which keeps it alive
    // Raised before use, so the first generated identifier is "1". make() and from_description()
    // draw on the same counter, which keeps their numbers from repeating.
    std::uint64_t next_id = 0;
    // True from the posting of a refresh until that task runs, so several check items flipped in
    // between cost one rendering of the bar.
    bool refresh_posted = false;
};

// Predefined items by the names pages use. Those without an action here (macOS
// ones, Fullscreen) exist but are never shown.
struct PredefinedName {
    std::string_view name;
    std::optional<StandardAction> action;
};
// The size must equal the number of entries. A spare entry would have an empty name, and
// predefined() searches for an empty name when it cannot read the item, so malformed input would
// pass as an item that is never shown.
constexpr std::array<PredefinedName, 17> predefined_names{{
    {"Copy", StandardAction::copy},
    {"Cut", StandardAction::cut},
    {"Paste", StandardAction::paste},
    {"SelectAll", StandardAction::select_all},
    {"Undo", StandardAction::undo},
    {"Redo", StandardAction::redo},
    {"Minimize", StandardAction::minimize},
    {"Maximize", StandardAction::maximize},
    {"CloseWindow", StandardAction::close_window},
    {"Quit", StandardAction::quit},
    {"About", StandardAction::about},
    {"Fullscreen", std::nullopt},
    {"Hide", std::nullopt},
    {"HideOthers", std::nullopt},
    {"ShowAll", std::nullopt},
    {"Services", std::nullopt},
    {"BringAllToFront", std::nullopt},
}};

// The answer where the kind is already clear to the page, for example [7, "3"]: resource id 7 as a
// number, identifier "3" as a string.
json rid_and_id(shell::ResourceId rid, const MenuNode& node)
{
    return json::array({rid, node.id});
}

// Adds the node to the table on every call, because the page can name an object only by a rid.
// Listing a menu therefore leaves one more table entry per listed item, which holds the node until
// it is closed.
json item_triple(shell::ResourceTable& table, const std::shared_ptr<MenuNode>& node)
{
    const auto rid = table.add(node);
    return json::array({rid, node->id, menu_kind_name(node->kind())});
}

// The key and the command name only shape the error. A string is quoted there as it is and
// anything else as JSON text, so a kind of 5 gives "unknown variant `5`" followed by the accepted
// names.
base::Result<MenuKind> kind_value(const json& value, std::string_view key, std::string_view command)
{
    const auto kind = value.is_string() ? parse_menu_kind(value.get<std::string>()) : std::nullopt;
    if (!kind)
        return detail::invalid_args(key, command,
                                    base::format("unknown variant `{}`, {}",
                                                 value.is_string() ? value.get<std::string>() : value.dump(),
                                                 kinds_expected));
    return *kind;
}

// A member of an options object: absent and null give none.
template <typename T>
base::Result<std::optional<T>> option(const json& options, std::string_view key, std::string_view command)
{
    // Options the page left out arrive as a JSON null, which has no members to search. Other
    // values that are not objects have been refused by make() before this.
    if (!options.is_object())
        return std::optional<T>();
    const auto found = options.find(std::string(key));
    if (found == options.end() || found->is_null())
        return std::optional<T>();
    // The conversion throws when the type does not fit, as with "enabled": "yes". The exception is
    // turned into an error result here, so the callers need only check the result.
    try {
        return std::optional<T>(found->template get<T>());
    } catch (const json::exception& e) {
        return detail::invalid_args("options", command, base::format("{}: {}", key, e.what()));
    }
}

// Owns no menus itself: nodes are held by the resource tables and by their parent menus. Commands
// read and change the state on the UI thread only, which is why it carries no lock.
class MenuPlugin final : public CommandPlugin {
  public:
    explicit MenuPlugin(platform::AboutInfo about) : about_(std::move(about)) {}

    [[nodiscard]] std::string_view name() const override { return "menu"; }

    base::Result<void> initialize(shell::App& app) override
    {
        // The toolkit keeps this callback, possibly longer than the plugin lives, so it holds the
        // state weakly and does nothing once the plugin is gone. The application is captured by
        // reference and must outlive the callback.
        app.toolkit().on_menu_event([&app, weak = std::weak_ptr(state_)](const std::string& id) {
            if (auto state = weak.lock())
                chosen(app, state, id);
        });
        return {};
    }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        // Checked before anything is moved from, so after false the caller still has the request
        // and the resolver intact.
        if (!known(command))
            return false;
        if (context.app.toolkit().is_ui_thread()) {
            std::move(resolver).resolve(run(context.app, command, request));
            return true;
        }
        // Menus are the UI thread's. Posted tasks are copyable; the resolver is not.
        struct Pending {
            InvokeRequest request;
            Resolver resolver;
        };
        // One shared allocation makes the task copyable although it carries a move-only resolver.
        // The resolver is used up by the call, so the task must run once.
        auto pending = std::make_shared<Pending>(std::move(request), std::move(resolver));
        // The name is copied because the view need not outlive this call. The plugin and the
        // application are captured without ownership and have to exist until the task has run.
        context.app.post([this, &app = context.app, command = std::string(command), pending] {
            std::move(pending->resolver).resolve(run(app, command, pending->request));
        });
        return true;
    }

  private:
    // Must agree with the dispatch in run(). A name listed here without a branch of its own there
    // falls through to the last branch of item_command() and is treated as set_icon; a name
    // missing here never reaches run() at all.
    static bool known(std::string_view command)
    {
        static constexpr std::array<std::string_view, 22> names{
            "new",
            "append",
            "prepend",
            "insert",
            "remove",
            "remove_at",
            "items",
            "get",
            "popup",
            "create_default",
            "set_as_app_menu",
            "set_as_window_menu",
            "text",
            "set_text",
            "is_enabled",
            "set_enabled",
            "is_checked",
            "set_checked",
            "set_accelerator",
            "set_icon",
            "set_as_windows_menu_for_nsapp",
            "set_as_help_menu_for_nsapp",
        };
        return std::ranges::find(names, command) != names.end();
    }

    // A chosen item: check items flip, and every page item with that identifier
    // tells its page.
    static void chosen(shell::App& app, const std::shared_ptr<MenuState>& state, std::string_view id)
    {
        if (!id.starts_with(page_item_id_prefix))
            return;  // one of the program's own items
        // Nodes store the identifier without the prefix, and the page is sent it in that bare form
        // too.
        id.remove_prefix(page_item_id_prefix.size());
        std::erase_if(state->actions, [](const auto& weak) { return weak.expired(); });
        bool flipped = false;
        // Identifiers are not required to be unique, so the loop does not stop at the first match.
        // Two check items both called "wrap" flip together, and each one's channel gets a message.
        for (const auto& weak : state->actions) {
            const auto node = weak.lock();
            if (!node || node->id != id)
                continue;
            if (node->kind() == MenuKind::check) {
                // Flipped before the channel is used, so a page that asks is_checked in response
                // to the event reads the new value.
                node->checked = !node->checked;
                flipped = true;
            }
            // Items taken from the toolkit's default menu have no channel, nor do those a page
            // created without a handler.
            if (node->handler)
                node->handler->send(id);
        }
        // Later, not from inside the native menu's own activation.
        if (flipped && !state->refresh_posted) {
            state->refresh_posted = true;
            app.post([&app, weak = std::weak_ptr(state)] {
                if (auto state = weak.lock()) {
                    // Cleared before rendering, so a flip that comes later posts a new task of its
                    // own.
                    state->refresh_posted = false;
                    refresh(app, *state);
                }
            });
        }
    }

    // The installed menu bar shows the page menu as it is now.
    static void refresh(shell::App& app, const MenuState& state)
    {
        // Called after a change to any node, without checking whether that node belongs to the
        // installed menu. When no page menu is installed, or it has gone, the bar is left alone.
        if (const auto menu = state.app_menu.lock())
            // A menu the toolkit refuses now keeps the bar it had.
            (void)app.toolkit().set_app_menu(render_menu(*menu));
    }

    base::Result<json> run(shell::App& app, std::string_view command, const InvokeRequest& request)
    {
        // Rids are looked up in the table of the web view that sent the request, so a rid handed
        // to one web view is not an entry in another one's table.
        auto& table = app.web_view_resources(request.target.webview_label);
        if (command == "new")
            return create(app, table, request);
        if (command == "create_default")
            return create_default(app, table);
        if (command == "append" || command == "prepend" || command == "insert")
            return add_items(app, table, command, request);
        if (command == "remove" || command == "remove_at")
            return remove(app, table, command, request);
        if (command == "items" || command == "get")
            return list(table, command, request);
        if (command == "popup")
            return popup(app, table, request);
        if (command == "set_as_app_menu" || command == "set_as_window_menu")
            return set_as_app_menu(app, table, command, request);
        if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
            // The application's Window and Help menus exist on macOS only.
            auto node = target(table, command, request, {MenuKind::submenu});
            if (!node)
                return std::unexpected(node.error());
            return nullptr;
        }
        return item_command(app, table, command, request);
    }

    // The object a command names by {rid, kind}, when the command applies to its kind.
    static base::Result<std::shared_ptr<MenuNode>> target(const shell::ResourceTable& table,
                                                          std::string_view command,
                                                          const InvokeRequest& request,
                                                          std::initializer_list<MenuKind> kinds)
    {
        auto rid = argument<shell::ResourceId>(request, command, "rid");
        if (!rid)
            return std::unexpected(rid.error());
        auto kind_json = argument<json>(request, command, "kind");
        if (!kind_json)
            return std::unexpected(kind_json.error());
        auto kind = kind_value(*kind_json, "kind", command);
        if (!kind)
            return std::unexpected(kind.error());
        // Checked before the table is searched, so is_checked on a Submenu reports the unsuitable
        // kind whether or not the rid exists.
        if (std::ranges::find(kinds, *kind) == kinds.end())
            return base::fail("`{}` does not apply to a {}", command, menu_kind_name(*kind));
        return menu_node(table, *rid, *kind);
    }

    // An item given as [rid, kind] of an existing object, or as the options of a new one.
    base::Result<std::shared_ptr<MenuNode>> item_value(shell::App& app, const shell::ResourceTable& table,
                                                       const InvokeRequest& request, const json& value,
                                                       std::string_view command)
    {
        // An array refers to an object that already exists. The same node is then shared between
        // the table and its new parent, so closing the rid later does not take it out of the menu.
        if (value.is_array()) {
            if (value.size() != 2 || !value[0].is_number_unsigned())
                return detail::invalid_args("items", command, "an existing item is given as [rid, kind]");
            auto kind = kind_value(value[1], "items", command);
            if (!kind)
                return std::unexpected(kind.error());
            return menu_node(table, value[0].get<shell::ResourceId>(), *kind);
        }
        if (!value.is_object())
            return detail::invalid_args("items", command, "an item is [rid, kind] or an object of options");
        // New items say what they are by the options they carry.
        MenuKind kind = MenuKind::item;
        // The order decides when several keys are present: {"text": "Wrap", "checked": true,
        // "icon": 1} becomes a check item. Only the presence of a key counts, so "checked": null
        // also gives a check item, which make() then leaves unchecked. With none of the four keys
        // it is a plain item.
        if (value.contains("item"))
            kind = MenuKind::predefined;
        else if (value.contains("checked"))
            kind = MenuKind::check;
        else if (value.contains("items"))
            kind = MenuKind::submenu;
        else if (value.contains("icon"))
            kind = MenuKind::icon;
        std::optional<Channel> handler;
        // Nested items carry their channel inside their options as a string, while the "new"
        // command takes it as a separate argument (see create()). A handler that is not a string
        // is ignored rather than refused.
        if (const auto found = value.find("handler"); found != value.end() && found->is_string()) {
            auto callback = parse_channel_string(found->get<std::string>());
            if (!callback)
                return detail::invalid_args("handler", command, callback.error().text());
            handler.emplace(web_view_sink(app), request.target.webview_label, *callback, channel_data(app));
        }
        return make(app, table, request, kind, value, std::move(handler), command);
    }

    // Builds a node and, through item_value(), everything below it. Nothing is added to the
    // resource table here: create() adds the outermost node, and children made along the way get a
    // rid only when the page asks for them with items, get or remove_at.
    base::Result<std::shared_ptr<MenuNode>> make(shell::App& app, const shell::ResourceTable& table,
                                                 const InvokeRequest& request, MenuKind kind,
                                                 const json& options, std::optional<Channel> handler,
                                                 std::string_view command)
    {
        if (!options.is_null() && !options.is_object())
            return detail::invalid_args("options", command, "expected an object");
        auto node = make_menu_node(kind);
        auto id = option<std::string>(options, "id", command);
        if (!id)
            return std::unexpected(id.error());
        // The fallback is evaluated even when the page gave an identifier, so the counter moves
        // for every node. Three items of which the second is called "save" end up, on a fresh
        // counter, as "1", "save" and "3". Code must not read the counter as the number of
        // generated identifiers.
        node->id = id->value_or(std::to_string(++state_->next_id));

        if (kind != MenuKind::menu) {
            auto text = option<std::string>(options, "text", command);
            if (!text)
                return std::unexpected(text.error());
            // Only predefined items may come without text; item_command() answers with their
            // standard label instead. A new Submenu or MenuItem without options ends here with an
            // error, whereas a Menu skips this block and can be created with no options at all.
            if (!*text && kind != MenuKind::predefined)
                return detail::invalid_args("options", command, "missing field `text`");
            node->text = text->value_or("");
            auto enabled = option<bool>(options, "enabled", command);
            if (!enabled)
                return std::unexpected(enabled.error());
            node->enabled = enabled->value_or(true);
        }
        if (node->is_action()) {
            auto accelerator = option<std::string>(options, "accelerator", command);
            if (!accelerator)
                return std::unexpected(accelerator.error());
            if (*accelerator) {
                auto parsed = platform::parse_accelerator(**accelerator);
                if (!parsed)
                    return std::unexpected(parsed.error());
                node->accelerator = std::move(*parsed);
            }
            // Icons are taken but not shown: the menus of this toolkit carry no images.
        }
        if (kind == MenuKind::check) {
            auto checked = option<bool>(options, "checked", command);
            if (!checked)
                return std::unexpected(checked.error());
            node->checked = checked->value_or(false);
        }
        if (kind == MenuKind::predefined) {
            // A missing item becomes null here, which predefined() rejects as unknown.
            const auto item = options.is_object() ? options.value("item", json()) : json();
            if (auto set = predefined(*node, item, command); !set)
                return std::unexpected(set.error());
        }
        if (node->is_container()) {
            // Missing items mean an empty menu, but "items": null is present and not an array, so
            // it is refused.
            const auto items = options.is_object() ? options.value("items", json::array()) : json::array();
            if (!items.is_array())
                return detail::invalid_args("options", command, "items: expected an array");
            // The recursion goes through item_value(), so submenus can nest to any depth the
            // page's JSON has. One bad item fails the whole menu.
            for (const auto& value : items) {
                auto child = item_value(app, table, request, value, command);
                if (!child)
                    return std::unexpected(child.error());
                if (auto added = insert_child(*node, std::move(*child), node->children.size()); !added)
                    return std::unexpected(added.error());
            }
        }
        if (node->is_action()) {
            node->handler = std::move(handler);
            // Listed only after everything about this node has been accepted. Items already listed
            // for a menu that fails later are dropped with it, and their weak entries expire.
            state_->actions.push_back(node);
        }
        // Other kinds raise no events: their channel ends here.
        return node;
    }

    base::Result<void> predefined(MenuNode& node, const json& item, std::string_view command) const
    {
        std::string name;
        json about = nullptr;
        // Two shapes are read: a plain name such as "Copy", or an object with a single key such as
        // {"About": {"name": "Notes"}}, whose key is the name and whose value is the about data.
        // With any other shape the name stays empty and the lookup below fails with an error
        // quoting the item.
        if (item.is_string()) {
            name = item.get<std::string>();
        } else if (item.is_object() && item.size() == 1) {
            name = item.begin().key();
            about = item.begin().value();
        }
        // Handled before the lookup because it has no standard action and is not in the table.
        if (name == "Separator") {
            node.separator = true;
            return {};
        }
        const auto found = std::ranges::find(predefined_names, name, &PredefinedName::name);
        if (found == predefined_names.end())
            return detail::invalid_args("options", command,
                                        base::format("item: unknown predefined menu item {}", item.dump()));
        // Succeeds with neither a separator nor a standard action set, which marks the item as
        // existing but not shown.
        if (!found->action)
            return {};
        platform::PredefinedItem standard{*found->action, platform::standard_label(*found->action), {}};
        if (*found->action == StandardAction::about) {
            // The program's own data is the starting point, and the page can replace just the name
            // and the version. Members of another type are ignored, as is a value given with an
            // item other than About.
            standard.about = about_;
            if (about.is_object()) {
                if (auto given = about.find("name"); given != about.end() && given->is_string())
                    standard.about.product_name = given->get<std::string>();
                if (auto given = about.find("version"); given != about.end() && given->is_string())
                    standard.about.version = given->get<std::string>();
            }
        }
        node.standard = std::move(standard);
        return {};
    }

    base::Result<json> create(shell::App& app, shell::ResourceTable& table, const InvokeRequest& request)
    {
        auto kind_json = argument<json>(request, "new", "kind");
        if (!kind_json)
            return std::unexpected(kind_json.error());
        // The kind is stated outright here, so the guessing by option keys in item_value() applies
        // to nested items only.
        auto kind = kind_value(*kind_json, "kind", "new");
        if (!kind)
            return std::unexpected(kind.error());
        auto options = optional_argument<json>(request, "new", "options");
        if (!options)
            return std::unexpected(options.error());
        std::optional<Channel> handler;
        // Read as an optional string first to tell an absent handler, which is allowed, from one
        // that is present and has to parse as a channel.
        if (auto given = optional_argument<std::string>(request, "new", "handler"); !given) {
            return std::unexpected(given.error());
        } else if (*given) {
            CommandContext context{app};
            auto channel = channel_argument(context, request, "new", "handler");
            if (!channel)
                return std::unexpected(channel.error());
            handler.emplace(std::move(*channel));
        }
        auto node = make(app, table, request, *kind, options->value_or(json()), std::move(handler), "new");
        if (!node)
            return std::unexpected(node.error());
        return rid_and_id(table.add(*node), **node);
    }

    // The node of a toolkit description (the default menu bar).
    std::shared_ptr<MenuNode> from_description(MenuKind kind, const std::vector<platform::MenuEntry>& entries)
    {
        auto node = make_menu_node(kind);
        // The menu takes its number before its entries do. On a fresh counter the root is "1", a
        // submenu as its first entry "2", and a separator at the start of that submenu "3".
        node->id = std::to_string(++state_->next_id);
        for (const auto& entry : entries) {
            std::shared_ptr<MenuNode> child;
            if (const auto* sub = std::get_if<platform::Submenu>(&entry.value)) {
                child = from_description(MenuKind::submenu, sub->entries);
                child->text = sub->label;
                child->enabled = sub->enabled;
            } else if (const auto* item = std::get_if<platform::MenuItem>(&entry.value)) {
                child = make_menu_node(item->checked ? MenuKind::check : MenuKind::item);
                // Ordinary items keep the toolkit's identifier and use no number. They are listed
                // as actions so that chosen() can find them, though they have no channel to send
                // to.
                child->id = item->id;
                child->text = item->label;
                child->enabled = item->enabled;
                state_->actions.push_back(child);
            } else {
                child = make_menu_node(MenuKind::predefined);
                child->id = std::to_string(++state_->next_id);
                if (const auto* standard = std::get_if<platform::PredefinedItem>(&entry.value))
                    child->standard = *standard;
                else
                    child->separator = true;
            }
            node->children.push_back(std::move(child));
        }
        return node;
    }

    base::Result<json> create_default(shell::App& app, shell::ResourceTable& table)
    {
        // Builds the tree and hands it to the page without installing it; the page does that with
        // set_as_app_menu.
        const auto node = from_description(MenuKind::menu, app.toolkit().default_app_menu(about_).entries);
        return rid_and_id(table.add(node), *node);
    }

    base::Result<json> add_items(shell::App& app, shell::ResourceTable& table, std::string_view command,
                                 const InvokeRequest& request)
    {
        auto menu = target(table, command, request, {MenuKind::menu, MenuKind::submenu});
        if (!menu)
            return std::unexpected(menu.error());
        auto items = argument<json>(request, command, "items");
        if (!items)
            return std::unexpected(items.error());
        // A single options object may be sent without a list around it. One existing item must
        // still be wrapped, as [[5, "MenuItem"]], because a bare [5, "MenuItem"] is already an
        // array and would be read as the two items 5 and "MenuItem".
        if (!items->is_array())
            *items = json::array({*items});
        std::size_t position = command == "prepend" ? 0 : (*menu)->children.size();
        if (command == "insert") {
            auto at = argument<std::size_t>(request, command, "position");
            if (!at)
                return std::unexpected(at.error());
            position = *at;
        }
        // Every item is found before any is added.
        std::vector<std::shared_ptr<MenuNode>> nodes;
        for (const auto& value : *items) {
            auto node = item_value(app, table, request, value, command);
            if (!node)
                return std::unexpected(node.error());
            nodes.push_back(std::move(*node));
        }
        for (auto& node : nodes) {
            // The position moves on with each item, which keeps the order given: prepending [A, B]
            // to a menu holding C puts A at 0 and B at 1, giving A, B, C.
            if (auto added = insert_child(**menu, std::move(node), position++); !added)
                return std::unexpected(added.error());
        }
        refresh(app, *state_);
        return nullptr;
    }

    base::Result<json> remove(shell::App& app, shell::ResourceTable& table, std::string_view command,
                              const InvokeRequest& request)
    {
        auto menu = target(table, command, request, {MenuKind::menu, MenuKind::submenu});
        if (!menu)
            return std::unexpected(menu.error());
        auto& children = (*menu)->children;
        json answer = nullptr;
        if (command == "remove") {
            auto item = argument<json>(request, command, "item");
            if (!item)
                return std::unexpected(item.error());
            if (!item->is_array() || item->size() != 2 || !(*item)[0].is_number_unsigned())
                return detail::invalid_args("item", command, "an item is given as [rid, kind]");
            auto kind = kind_value((*item)[1], "item", command);
            if (!kind)
                return std::unexpected(kind.error());
            auto node = menu_node(table, (*item)[0].get<shell::ResourceId>(), *kind);
            if (!node)
                return std::unexpected(node.error());
            // Compares pointers, not identifiers, so the object must be a direct child of this
            // menu. An item inside a submenu, or another one with an equal identifier, is not
            // found.
            const auto found = std::ranges::find(children, *node);
            if (found == children.end())
                return base::fail("the {} {} is not an item of this menu", menu_kind_name(*kind),
                                  (*node)->id);
            children.erase(found);
        } else {
            auto position = argument<std::size_t>(request, command, "position");
            if (!position)
                return std::unexpected(position.error());
            // Past the end is an answer of null, not an error: in a menu of three items position 2
            // removes the last and position 3 does nothing. The bar needs no refresh then.
            if (*position >= children.size())
                return nullptr;
            // A copy of the pointer, not a reference. Erasing drops the menu's share of the item,
            // and this copy keeps it alive until item_triple() has put it into the table.
            const auto node = children[*position];
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(*position));
            answer = item_triple(table, node);
        }
        refresh(app, *state_);
        return answer;
    }

    static base::Result<json> list(shell::ResourceTable& table, std::string_view command,
                                   const InvokeRequest& request)
    {
        auto menu = target(table, command, request, {MenuKind::menu, MenuKind::submenu});
        if (!menu)
            return std::unexpected(menu.error());
        if (command == "get") {
            auto id = argument<std::string>(request, command, "id");
            if (!id)
                return std::unexpected(id.error());
            // An unknown identifier is an ordinary result here and gives null, so a page can use
            // this to test whether an item exists.
            const auto found = (*menu)->find(*id);
            return found ? item_triple(table, found) : json(nullptr);
        }
        json answer = json::array();
        for (const auto& child : (*menu)->children)
            answer.push_back(item_triple(table, child));
        return answer;
    }

    static base::Result<std::shared_ptr<platform::Window>>
    window_argument(shell::App& app, std::string_view command, const InvokeRequest& request)
    {
        auto label = optional_argument<std::string>(request, command, "window");
        if (!label)
            return std::unexpected(label.error());
        // Without a label the menu belongs to the window the request came from.
        const auto name = label->value_or(request.target.window_label);
        auto window = app.window(name);
        if (!window)
            return base::fail("there is no window labelled {}", name);
        return window;
    }

    static base::Result<std::optional<platform::MenuPosition>> position_argument(const InvokeRequest& request)
    {
        auto at = optional_argument<json>(request, "popup", "at");
        if (!at)
            return std::unexpected(at.error());
        if (!*at)
            return std::optional<platform::MenuPosition>();
        const json& value = **at;
        // The single-key test comes first so that taking the first member below is certain to
        // yield the tagged point.
        const bool tagged = value.is_object() && value.size() == 1 &&
                            (value.contains("Logical") || value.contains("Physical"));
        const json& point = tagged ? value.begin().value() : value;
        // The order matters: the coordinates are indexed only after they are known to exist, since
        // indexing a constant JSON object by a missing key is undefined. For example, {"Physical":
        // {"x": 10, "y": 20}} gives 10, 20 and true, and the same point under Logical gives false.
        if (!tagged || !point.is_object() || !point.contains("x") || !point.contains("y") ||
            !point["x"].is_number() || !point["y"].is_number())
            return detail::invalid_args("at", "popup",
                                        "expected {\"Logical\": {x, y}} or {\"Physical\": {x, y}}");
        return std::optional<platform::MenuPosition>(platform::MenuPosition{
            point["x"].get<double>(), point["y"].get<double>(), value.contains("Physical")});
    }

    static base::Result<json> popup(shell::App& app, const shell::ResourceTable& table,
                                    const InvokeRequest& request)
    {
        auto menu = target(table, "popup", request, {MenuKind::menu, MenuKind::submenu});
        if (!menu)
            return std::unexpected(menu.error());
        auto window = window_argument(app, "popup", request);
        if (!window)
            return std::unexpected(window.error());
        auto at = position_argument(request);
        if (!at)
            return std::unexpected(at.error());
        // Kept alive while shown: the page may close its rid meanwhile.
        const auto shown_menu = *menu;
        const auto description = render_menu(*shown_menu);
        // Without a position the toolkit's other call is used, which is given only the window and
        // the menu.
        auto shown = *at ? app.toolkit().popup_menu_at(**window, description, **at)
                         : app.toolkit().popup_menu(**window, description);
        if (!shown)
            return std::unexpected(shown.error());
        return nullptr;
    }

    // The toolkit has one menu bar for every window, so a window's menu is the
    // application's menu bar.
    base::Result<json> set_as_app_menu(shell::App& app, shell::ResourceTable& table, std::string_view command,
                                       const InvokeRequest& request)
    {
        // Only a Menu can be the bar; a Submenu is refused.
        auto menu = target(table, command, request, {MenuKind::menu});
        if (!menu)
            return std::unexpected(menu.error());
        if (command == "set_as_window_menu") {
            if (auto window = window_argument(app, command, request); !window)
                return std::unexpected(window.error());
        }
        // Installed before any state changes, so a menu the toolkit refuses leaves the earlier one
        // recorded and still followed by refresh().
        if (auto installed = app.toolkit().set_app_menu(render_menu(**menu)); !installed)
            return std::unexpected(installed.error());
        // Locked before its table entry is closed below. That entry may be the last owner, and the
        // old menu could otherwise be gone before it is returned to the page.
        const auto previous = state_->app_menu.lock();
        if (state_->app_menu_rid)
            (void)app.resources().close(*state_->app_menu_rid);
        state_->app_menu = *menu;
        // The application's own entry keeps the bar's menu alive after the page closes its rid or
        // its web view's table goes away.
        state_->app_menu_rid = app.resources().add(*menu);
        // The replaced menu gets a rid in the calling web view's table, whichever web view
        // installed it. The first installation answers null.
        return previous ? rid_and_id(table.add(previous), *previous) : json(nullptr);
    }

    base::Result<json> item_command(shell::App& app, const shell::ResourceTable& table,
                                    std::string_view command, const InvokeRequest& request)
    {
        using enum MenuKind;
        if (command == "text" || command == "set_text") {
            auto node = target(table, command, request, {submenu, item, predefined, check, icon});
            if (!node)
                return std::unexpected(node.error());
            if (command == "text") {
                // The standard label stands in only while the text is empty, so setting a text on
                // a predefined item replaces this answer and setting an empty one brings the label
                // back. Separators and items that are never shown have no label and answer with
                // their own text.
                if ((*node)->text.empty() && (*node)->standard)
                    return (*node)->standard->label;
                return (*node)->text;
            }
            auto text = argument<std::string>(request, command, "text");
            if (!text)
                return std::unexpected(text.error());
            (*node)->text = std::move(*text);
        } else if (command == "is_enabled" || command == "set_enabled") {
            // Predefined items are left out, so asking for or changing their enabled state is an
            // error.
            auto node = target(table, command, request, {submenu, item, check, icon});
            if (!node)
                return std::unexpected(node.error());
            if (command == "is_enabled")
                return (*node)->enabled;
            auto enabled = argument<bool>(request, command, "enabled");
            if (!enabled)
                return std::unexpected(enabled.error());
            (*node)->enabled = *enabled;
        } else if (command == "is_checked" || command == "set_checked") {
            auto node = target(table, command, request, {check});
            if (!node)
                return std::unexpected(node.error());
            if (command == "is_checked")
                return (*node)->checked;
            // Sets the state without sending anything to the item's channel; only a choice in the
            // menu does that.
            auto checked = argument<bool>(request, command, "checked");
            if (!checked)
                return std::unexpected(checked.error());
            (*node)->checked = *checked;
        } else if (command == "set_accelerator") {
            auto node = target(table, command, request, {item, check, icon});
            if (!node)
                return std::unexpected(node.error());
            auto text = optional_argument<std::string>(request, command, "accelerator");
            if (!text)
                return std::unexpected(text.error());
            std::optional<platform::Accelerator> accelerator;
            // Null or a missing accelerator skips the parsing and clears the one the item had.
            // Text that does not parse returns before the assignment, so the old accelerator
            // stays.
            if (*text) {
                auto parsed = platform::parse_accelerator(**text);
                if (!parsed)
                    return std::unexpected(parsed.error());
                accelerator = std::move(*parsed);
            }
            (*node)->accelerator = std::move(accelerator);
        } else {  // set_icon
            auto node = target(table, command, request, {submenu, icon});
            if (!node)
                return std::unexpected(node.error());
            // Taken and not shown (see make()).
            return nullptr;
        }
        // Reached by the setters only; the queries and set_icon have returned by now.
        refresh(app, *state_);
        return nullptr;
    }

    // Used for the toolkit's default menu and as the starting values of a page's About item.
    platform::AboutInfo about_;
    // Shared only so that the menu callback and posted refreshes can hold it weakly and notice
    // when the plugin has been destroyed.
    std::shared_ptr<MenuState> state_ = std::make_shared<MenuState>();
};

}  // namespace

std::unique_ptr<CommandPlugin> make_menu_plugin(platform::AboutInfo about)
{
    return std::make_unique<MenuPlugin>(std::move(about));
}

}  // namespace velquora::bridge
