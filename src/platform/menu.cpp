/*
 * Builds and checks menu descriptions, converts shortcuts between text and Accelerator values, and
 * passes chosen item identifiers to registered handlers. Everything except MenuEvents is a
 * function of its arguments alone. Parsing normalises spelling through key_name, so
 * accelerator_text can print any parsed shortcut in one standard form. MenuEvents keeps two
 * handler lists, and deliver drops the entries of dead windows before it calls anyone.
 */
#include "platform/menu.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/window.hpp"

namespace velquora::platform {

namespace {

MenuEntry predefined(StandardAction action, AboutInfo about = {})
{
    // The inner braces build the variant's alternative, the outer ones the MenuEntry around it.
    return {PredefinedItem{action, standard_label(action), std::move(about)}};
}

MenuEntry submenu(std::string label, std::vector<MenuEntry> entries)
{
    return {Submenu{std::move(label), true, std::move(entries)}};
}

// Walks the tree depth first and stops at the first error, which passes unchanged through the
// enclosing levels. Separators and predefined items match neither branch and are accepted, as is a
// submenu with no entries.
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

std::string upper(std::string_view text)
{
    std::string out(text);
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// Named keys by their upper-case spelling, with the name a menu shows.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> named_keys{{
    {"SPACE", "Space"},
    {"ENTER", "Enter"},
    {"RETURN", "Enter"},
    {"TAB", "Tab"},
    {"ESCAPE", "Escape"},
    {"ESC", "Escape"},
    {"BACKSPACE", "Backspace"},
    {"DELETE", "Delete"},
    {"DEL", "Delete"},
    {"INSERT", "Insert"},
    {"HOME", "Home"},
    {"END", "End"},
    {"PAGEUP", "PageUp"},
    {"PAGEDOWN", "PageDown"},
    {"UP", "Up"},
    {"ARROWUP", "Up"},
    {"DOWN", "Down"},
    {"ARROWDOWN", "Down"},
    {"LEFT", "Left"},
    {"RIGHT", "Right"},
}};

// The key's name as a menu shows it; nullopt when it is no key this reader knows.
std::optional<std::string> key_name(std::string_view token)
{
    const std::string key = upper(token);
    // Letters come back in upper case, so "q" gives "Q". isgraph rejects a blank, which has to be
    // spelled "Space".
    if (key.size() == 1 && std::isgraph(static_cast<unsigned char>(key[0])) != 0)
        return key;
    if (key == "PLUS")
        return "+";
    if (key == "MINUS")
        return "-";
    // The length and digit tests come before std::stoi so that it cannot throw. "F12" gives 12 and
    // passes; "F25" fails the range, matches no named key and ends as nullopt.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F' &&
        std::ranges::all_of(key.substr(1), [](char c) { return c >= '0' && c <= '9'; })) {
        const int number = std::stoi(key.substr(1));
        if (number >= 1 && number <= 24)
            return key;
    }
    for (const auto& [spelling, name] : named_keys)
        if (key == spelling)
            return std::string(name);
    return std::nullopt;
}

}  // namespace

std::string standard_label(StandardAction action)
{
    switch (action) {
    case StandardAction::close_window:
        return "Close";
    case StandardAction::quit:
        return "&Exit";
    case StandardAction::undo:
        return "Undo";
    case StandardAction::redo:
        return "Redo";
    case StandardAction::cut:
        return "Cu&t";
    case StandardAction::copy:
        return "&Copy";
    case StandardAction::paste:
        return "&Paste";
    case StandardAction::select_all:
        return "Select &All";
    case StandardAction::minimize:
        return "&Minimize";
    case StandardAction::maximize:
        return "Ma&ximize";
    case StandardAction::about:
        return "&About";
    }
    return {};
}

// Takes one token per pass: those followed by a separator are modifiers, in any order, and the
// last is the key. Blanks are not trimmed, so "Ctrl +A" fails on the modifier "Ctrl ".
base::Result<Accelerator> parse_accelerator(std::string_view text)
{
    Accelerator accelerator;
    std::string_view rest = text;
    while (true) {
        // A '+' right after a separator (or alone) is the key itself: "Ctrl++".
        auto split = rest.find('+', 1);
        // For "Ctrl++" the search finds index 4 and the token is "Ctrl"; the remaining "+" has
        // nothing at index 1, so split is npos and the token is "+". Empty text also gives npos,
        // and key_name refuses the empty token.
        const std::string_view token = rest.substr(0, split);
        if (split == std::string_view::npos) {
            auto key = key_name(token);
            if (!key)
                return base::fail("the accelerator \"{}\" has no key that a menu can show", text);
            accelerator.key = std::move(*key);
            return accelerator;
        }
        const std::string modifier = upper(token);
        if (modifier == "CMDORCTRL" || modifier == "COMMANDORCONTROL" || modifier == "CTRL" ||
            modifier == "CONTROL")
            accelerator.control = true;
        else if (modifier == "SHIFT")
            accelerator.shift = true;
        else if (modifier == "ALT" || modifier == "OPTION")
            accelerator.alt = true;
        else if (modifier == "CMD" || modifier == "COMMAND" || modifier == "META" || modifier == "SUPER")
            accelerator.super = true;
        else
            return base::fail("the accelerator \"{}\" has an unknown modifier \"{}\"", text, token);
        rest.remove_prefix(split + 1);
        // Catches a trailing separator, as in "Ctrl+", where nothing is left to be the key.
        if (rest.empty())
            return base::fail("the accelerator \"{}\" has no key that a menu can show", text);
    }
}

// The modifier order is fixed here, whatever order was parsed: "shift+ctrl+q" comes back as
// "Ctrl+Shift+Q".
std::string accelerator_text(const Accelerator& accelerator)
{
    std::string text;
    if (accelerator.control)
        text += "Ctrl+";
    if (accelerator.alt)
        text += "Alt+";
    if (accelerator.shift)
        text += "Shift+";
    if (accelerator.super)
        text += "Super+";
    return text + accelerator.key;
}

// Every top-level entry is a submenu, as a menu bar needs. All items are predefined, so this menu
// raises no menu events.
Menu default_app_menu(const AboutInfo& about_box)
{
    using enum StandardAction;
    return Menu{{
        submenu("File", {predefined(close_window), predefined(quit)}),
        submenu("Edit", {predefined(undo),
                         predefined(redo),
                         {MenuSeparator{}},
                         predefined(cut),
                         predefined(copy),
                         predefined(paste),
                         predefined(select_all)}),
        submenu("Window", {predefined(minimize), predefined(maximize), predefined(close_window)}),
        submenu("Help", {predefined(StandardAction::about, about_box)}),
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
        // Skips the mark and copies the next character unexamined, so the second '&' of "&&"
        // survives. A lone '&' at the end has nothing to mark and is kept.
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
    // Stored as a weak_ptr, so registering a handler does not keep the window alive.
    window_handlers_.emplace_back(window, std::move(handler));
}

void MenuEvents::deliver(const std::string& id)
{
    // A window can be closed while something still holds a pointer to it, so alive() is asked as
    // well as lock().
    std::erase_if(window_handlers_, [](const auto& entry) {
        const auto window = entry.first.lock();
        return !window || !window->alive();
    });
    // Copies: a handler may register further handlers while this runs.
    const auto window_handlers = window_handlers_;
    const auto app_handlers = app_handlers_;
    // Window handlers run before application handlers, each group in order of registration. A
    // handler added during this call first hears the next event.
    for (const auto& entry : window_handlers)
        entry.second(id);
    for (const auto& handler : app_handlers)
        handler(id);
}

}  // namespace velquora::platform
