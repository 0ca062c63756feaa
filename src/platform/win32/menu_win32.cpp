/*
 * Builds Win32 menus from menu descriptions and carries out what the user picks. While building,
 * each clickable item gets a command number from a table shared by all menus. A choice in a menu
 * bar comes back through the callback installed on the window, and one in a pop-up as the return
 * value of the tracking call; both end in run_command, which looks the number up and either
 * delivers the program's identifier or performs a standard action. The table only grows, so
 * numbers already used in a menu keep their meaning.
 */
#include "platform/win32/menu_win32.hpp"

#include <richedit.h>

#include "base/text_format.hpp"
#include "base/wide_text.hpp"
#include "platform/win32/window_win32.hpp"

namespace velquora::platform::win32 {

// Held by shared pointer so that the callbacks installed on windows can refer to it weakly and do
// nothing once the menus are gone.
struct MenusWin32::Shared {
    std::shared_ptr<UiQueue> queue;
    MenuEvents events;
    Commands commands;
};

UINT MenusWin32::Commands::command_for(const std::variant<std::string, PredefinedItem>& action)
{
    // Program items share one command per identifier; predefined ones one per item.
    if (const auto* id = std::get_if<std::string>(&action)) {
        // A known identifier keeps its number, so rebuilding a menu with the same program items
        // adds nothing to the table.
        if (const auto found = by_id.find(*id); found != by_id.end()) {
            return found->second;
        }
    }
    // The number is the position in actions plus first: with two actions stored, the next gets
    // 0x102. Entries must never be removed or reordered, or the numbers in existing menus would
    // point at other actions.
    const auto command = static_cast<UINT>(first + actions.size());
    actions.push_back(action);
    if (const auto* id = std::get_if<std::string>(&action)) {
        by_id.emplace(*id, command);
    }
    return command;
}

namespace {

// Owns an HMENU until released (a menu bar set on a window belongs to the window).
class MenuHandle {
  public:
    explicit MenuHandle(HMENU menu) : menu_(menu) {}
    ~MenuHandle()
    {
        // DestroyMenu also destroys the submenus attached to the menu, so one handle covers a
        // whole tree.
        if (menu_ != nullptr) {
            ::DestroyMenu(menu_);
        }
    }
    MenuHandle(const MenuHandle&) = delete;
    MenuHandle& operator=(const MenuHandle&) = delete;
    [[nodiscard]] HMENU get() const { return menu_; }
    HMENU release() { return std::exchange(menu_, nullptr); }

  private:
    HMENU menu_;
};

base::Error menu_error(DWORD error)
{
    return base::Error(base::format("cannot create a menu (error {})", error));
}

base::Result<void> append(HMENU menu, UINT flags, UINT_PTR item, const std::string& label)
{
    const std::wstring text = base::to_wide(label);
    if (::AppendMenuW(menu, flags, item, (flags & MF_SEPARATOR) != 0 ? nullptr : text.c_str()) == FALSE) {
        return std::unexpected(menu_error(::GetLastError()));
    }
    return {};
}

// Calls itself for submenus and returns a handle that the caller must own. On an error the guard
// destroys what was built so far, with the submenus already attached, while command numbers handed
// out stay in the table.
base::Result<HMENU> build(MenusWin32::Commands& commands, const std::vector<MenuEntry>& entries, bool bar)
{
    MenuHandle menu(bar ? ::CreateMenu() : ::CreatePopupMenu());
    if (menu.get() == nullptr) {
        return std::unexpected(menu_error(::GetLastError()));
    }
    for (const auto& entry : entries) {
        base::Result<void> added;
        if (std::holds_alternative<MenuSeparator>(entry.value)) {
            added = append(menu.get(), MF_SEPARATOR, 0, {});
        } else if (const auto* item = std::get_if<MenuItem>(&entry.value)) {
            UINT flags = MF_STRING | (item->enabled ? 0U : MF_GRAYED);
            // The mark needs a value that is present and true; an item without a checked state
            // looks the same as an unchecked one.
            if (item->checked && *item->checked) {
                flags |= MF_CHECKED;
            }
            // Text after a tab is shown right-aligned: where menus show shortcuts.
            const std::string label =
                item->accelerator ? item->label + "\t" + accelerator_text(*item->accelerator) : item->label;
            added = append(menu.get(), flags, commands.command_for(item->id), label);
        } else if (const auto* item = std::get_if<PredefinedItem>(&entry.value)) {
            added = append(menu.get(), MF_STRING, commands.command_for(*item), item->label);
        } else {
            const auto& sub = std::get<Submenu>(entry.value);
            auto built = build(commands, sub.entries, false);
            if (!built) {
                return built;
            }
            // Until the append succeeds the submenu belongs to no parent, so this guard frees it
            // on failure. After success it has to let go, or the submenu would be destroyed here
            // while the parent still shows it.
            MenuHandle child(*built);
            added = append(menu.get(), MF_POPUP | (sub.enabled ? 0U : MF_GRAYED),
                           reinterpret_cast<UINT_PTR>(child.get()), sub.label);
            if (added) {
                child.release();  // now part of the parent
            }
        }
        if (!added) {
            return std::unexpected(added.error());
        }
    }
    return menu.release();
}

// The edit commands go to the focused control of the window, as an edit control
// takes them.
std::optional<std::pair<UINT, LPARAM>> edit_message(StandardAction action)
{
    switch (action) {
    case StandardAction::undo:
        return std::pair<UINT, LPARAM>{WM_UNDO, 0};
    case StandardAction::redo:
        return std::pair<UINT, LPARAM>{EM_REDO, 0};
    case StandardAction::cut:
        return std::pair<UINT, LPARAM>{WM_CUT, 0};
    case StandardAction::copy:
        return std::pair<UINT, LPARAM>{WM_COPY, 0};
    case StandardAction::paste:
        return std::pair<UINT, LPARAM>{WM_PASTE, 0};
    case StandardAction::select_all:
        // With the zero that run_standard sends as WPARAM, this selects from position 0 to the end
        // of the text.
        return std::pair<UINT, LPARAM>{EM_SETSEL, -1};
    default:
        return std::nullopt;
    }
}

// Tries the edit actions first, as they go to the focused control; the others act on the window or
// the whole program.
void run_standard(MenusWin32::Shared& shared, Window& window, const PredefinedItem& item)
{
    auto* host = dynamic_cast<Win32Window*>(&window);
    const HWND handle = host != nullptr ? host->handle() : nullptr;
    if (auto message = edit_message(item.action)) {
        const HWND focus = ::GetFocus();
        // The focus may be in another window of this thread. Requiring the window itself or one of
        // its descendants keeps a paste or cut from landing there; with no match the command does
        // nothing.
        if (handle != nullptr && focus != nullptr && (focus == handle || ::IsChild(handle, focus) != FALSE)) {
            ::SendMessageW(focus, message->first, 0, message->second);
        }
        return;
    }
    switch (item.action) {
    case StandardAction::close_window:
        window.close();
        break;
    case StandardAction::quit:
        shared.queue->quit(0);
        break;
    // Sent as a system command, the same route the title bar's buttons take.
    case StandardAction::minimize:
        ::SendMessageW(handle, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
    case StandardAction::maximize:
        ::SendMessageW(handle, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        break;
    case StandardAction::about: {
        const std::wstring title = base::to_wide(base::format("About {}", item.about.product_name));
        const std::wstring text =
            base::to_wide(base::format("{}\n\nVersion {}", item.about.product_name, item.about.version));
        ::MessageBoxW(handle, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
        break;
    }
    default:
        break;
    }
}

// Carries out a chosen command; false when it is none of the menus'.
bool run_command(MenusWin32::Shared& shared, Window& window, UINT command)
{
    const auto& actions = shared.commands.actions;
    // The lower bound is tested first because the subtraction is unsigned and would wrap for
    // smaller numbers. With three actions, 0x100 to 0x102 are accepted.
    if (command < MenusWin32::Commands::first || command - MenusWin32::Commands::first >= actions.size()) {
        return false;
    }
    // A copy: the handlers may build further menus, which grows the table.
    const auto action = actions[command - MenusWin32::Commands::first];
    if (const auto* id = std::get_if<std::string>(&action)) {
        shared.events.deliver(*id);
    } else {
        run_standard(shared, window, std::get<PredefinedItem>(action));
    }
    return true;
}

// Builds the new bar completely before touching the window, so a failed build leaves the old bar
// in place. A window that is gone or is not a Win32Window counts as success, which lets
// set_app_menu go on to the next one.
base::Result<void> install_bar(const std::shared_ptr<MenusWin32::Shared>& shared,
                               const std::shared_ptr<Window>& window, const Menu& menu)
{
    auto* host = dynamic_cast<Win32Window*>(window.get());
    if (host == nullptr || !window->alive()) {
        return {};
    }
    auto bar = build(shared->commands, menu.entries, true);
    if (!bar) {
        return std::unexpected(bar.error());
    }
    // Has to be read before the new bar is set. Replacing a window's menu does not destroy the
    // previous one, so that is done by hand afterwards.
    const HMENU old = ::GetMenu(host->handle());
    host->set_menu_bar(*bar);
    if (old != nullptr) {
        ::DestroyMenu(old);
    }
    // Both captures are weak: the window keeps this callback, and a strong pointer to the window
    // would keep it alive through itself. A false return means the command was not handled here.
    host->on_menu_command(
        [weak_shared = std::weak_ptr(shared), weak_window = std::weak_ptr(window)](UINT command) {
            auto shared = weak_shared.lock();
            auto window = weak_window.lock();
            return shared && window && run_command(*shared, *window, command);
        });
    return {};
}

}  // namespace

MenusWin32::MenusWin32(std::shared_ptr<UiQueue> queue) : shared_(std::make_shared<Shared>())
{
    shared_->queue = std::move(queue);
}

void MenusWin32::add_window(const std::shared_ptr<Window>& window)
{
    // Closed windows are only forgotten here, so other users of the list must expect expired
    // entries.
    std::erase_if(windows_, [](const auto& known) { return known.expired(); });
    // Remembered even when there is no application menu yet, so that a later set_app_menu reaches
    // it.
    windows_.push_back(window);
    if (app_menu_) {
        // The same description already made a menu bar once; a failure now leaves
        // this window without one.
        (void)install_bar(shared_, window, *app_menu_);
    }
}

base::Result<void> MenusWin32::set_app_menu(const Menu& menu)
{
    // Checked before any window is changed, so a description that fails the check leaves every
    // menu bar as it was.
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    for (const auto& known : windows_) {
        if (auto window = known.lock()) {
            if (auto installed = install_bar(shared_, window, menu); !installed) {
                return installed;
            }
        }
    }
    // Stored only after every live window has taken the menu; until then new windows get the
    // earlier description.
    app_menu_ = menu;
    return {};
}

base::Result<void> MenusWin32::popup(Window& window, const Menu& menu)
{
    return popup(window, menu, std::nullopt);
}

base::Result<void> MenusWin32::popup(Window& window, const Menu& menu,
                                     const std::optional<MenuPosition>& at_point)
{
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    auto* host = dynamic_cast<Win32Window*>(&window);
    if (host == nullptr || !window.alive()) {
        return base::fail("the window {} is gone", window.label());
    }
    auto built = build(shared_->commands, menu.entries, false);
    if (!built) {
        return std::unexpected(built.error());
    }
    // Keeps the menu alive while it is tracked and destroys it on every way out.
    MenuHandle popup(*built);
    const HWND handle = host->handle();
    // A pop-up closes properly on a click elsewhere only when its owner is in front.
    ::SetForegroundWindow(handle);
    POINT at{};
    if (at_point) {
        // Client coordinates are device pixels; the client area is below the menu bar.
        const double scale = at_point->physical ? 1.0 : window.scale_factor();
        // At a scale of 1.5, a logical x of 100 becomes 150, while a physical 100 stays 100.
        // Fractions are cut off.
        at.x = static_cast<LONG>(at_point->x * scale);
        at.y = static_cast<LONG>(at_point->y * scale);
        ::ClientToScreen(handle, &at);
    } else {
        ::GetCursorPos(&at);
    }
    // TPM_RETURNCMD hands the chosen number back directly and TPM_NONOTIFY keeps the window from
    // being told, so the choice is carried out once, below, and not through the menu bar's
    // callback as well.
    const auto chosen = static_cast<UINT>(::TrackPopupMenu(
        popup.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, handle, nullptr));
    ::PostMessageW(handle, WM_NULL, 0, 0);
    // Zero means dismissed or failed and cannot be confused with an item, since commands start at
    // 0x100.
    if (chosen != 0) {
        run_command(*shared_, window, chosen);
    }
    return {};
}

MenuEvents& MenusWin32::events()
{
    return shared_->events;
}

}  // namespace velquora::platform::win32
