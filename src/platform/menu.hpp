#pragma once
// Native menus as values: a menu is a list of entries (the program's own items,
// separators, submenus and the toolkit's predefined items). The toolkit turns a
// description into native menus when it installs it as the application menu or
// pops it up; the program hears of its own items only, by identifier.
//
// Labels mark the access key with '&' ("E&xit"; "&&" is a literal '&'). Each
// backend shows it its own way (GTK: an underscore mnemonic).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace velquora::platform {

class Window;

// A keyboard shortcut as a menu shows it beside an item's label.
struct Accelerator {
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    // "A".."Z", "0".."9", "F1".."F24", a punctuation character or a named key
    // ("Space", "Enter", "Tab", "Escape", "Backspace", "Delete", "Insert", "Home",
    // "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right").
    std::string key;
    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Reads shortcuts written as modifiers and one key joined by '+', in any letter
// case: "CmdOrCtrl+Shift+Q", "Alt+F4", "Ctrl+=". Off macOS "CmdOrCtrl" and
// "CommandOrControl" mean Ctrl; "Cmd", "Command", "Meta" and "Super" the Super key;
// "Option" is Alt.
base::Result<Accelerator> parse_accelerator(std::string_view text);
// The shortcut in the usual form of Windows and Linux menus: "Ctrl+Shift+Q".
std::string accelerator_text(const Accelerator& accelerator);

// One of the program's own items. Choosing it raises a menu event with `id`.
struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    // Set: a check item, showing a check mark when true. The toolkit does not toggle
    // it on its own; whoever owns the description does, and shows it again.
    std::optional<bool> checked = std::nullopt;
    std::optional<Accelerator> accelerator = std::nullopt;  // shown only
    friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

struct MenuSeparator {
    friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};

// Items whose action the toolkit carries out itself; they raise no menu event.
enum class StandardAction {
    close_window,
    quit,
    undo,
    redo,
    cut,
    copy,
    paste,
    select_all,
    minimize,
    maximize,
    about,
};

// What the About box of the `about` item shows.
struct AboutInfo {
    std::string product_name;
    std::string version;
    friend bool operator==(const AboutInfo&, const AboutInfo&) = default;
};

struct PredefinedItem {
    StandardAction action = StandardAction::close_window;
    std::string label;
    AboutInfo about;  // `about` only
    friend bool operator==(const PredefinedItem&, const PredefinedItem&) = default;
};

struct MenuEntry;

struct Submenu {
    std::string label;
    bool enabled = true;
    std::vector<MenuEntry> entries;
    friend bool operator==(const Submenu&, const Submenu&) = default;
};

struct MenuEntry {
    std::variant<MenuItem, MenuSeparator, PredefinedItem, Submenu> value;
    friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
};

// A context menu, or (as the application menu) the menu bar whose entries are
// submenus.
struct Menu {
    std::vector<MenuEntry> entries;
    friend bool operator==(const Menu&, const Menu&) = default;
};

// The label a predefined item carries unless its owner gives one.
std::string standard_label(StandardAction action);

// The toolkit's standard menu bar: "File", "Edit", "Window" and "Help" with
// predefined items, the About item showing `about`.
Menu default_app_menu(const AboutInfo& about);

// Refuses a description no backend can show: an item without an identifier or a
// label, or a submenu without a label.
base::Result<void> check_menu(const Menu& menu);

// The label without its access-key marks ("E&xit" -> "Exit", "&&" -> "&").
std::string plain_label(std::string_view label);

// Where a pop-up menu opens: a point of the window's content area, in logical
// pixels or, when `physical`, in device pixels.
struct MenuPosition {
    double x = 0;
    double y = 0;
    bool physical = false;
    friend bool operator==(const MenuPosition&, const MenuPosition&) = default;
};

// The identifier of the program's item that was chosen.
using MenuEventHandler = std::function<void(const std::string& id)>;

// Delivers the program's menu events to the handlers of windows (while the window
// lives) and of the whole application, each of which hears every event whatever
// menu it came from. UI thread only.
class MenuEvents {
  public:
    void on_event(MenuEventHandler handler);
    void on_window_event(const std::shared_ptr<Window>& window, MenuEventHandler handler);
    void deliver(const std::string& id);

  private:
    std::vector<std::pair<std::weak_ptr<Window>, MenuEventHandler>> window_handlers_;
    std::vector<MenuEventHandler> app_handlers_;
};

}  // namespace velquora::platform
