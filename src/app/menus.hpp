#pragma once
// The program's menus: the native context menu of the service pages (Back,
// Refresh, Zoom In, Zoom Out, Reset Zoom), the menu bar (the toolkit's standard
// menus and "Settings" with "Check for Updates…"), and what their items do.

#include <algorithm>
#include <functional>
#include <memory>

#include "app/context_menu_state.hpp"
#include "platform/menu.hpp"
#include "settings/record.hpp"
#include "shell/app.hpp"

namespace velquora::app {

// Starts one update flow and returns at once. Empty: the item does nothing.
using UpdateStarter = std::function<void(shell::App&)>;

platform::Menu context_menu();
// The toolkit's standard menu bar (its About box naming the product and version)
// with "Settings" at the end.
platform::Menu menu_bar(const platform::Toolkit& toolkit, const settings::Record& record);

// The page zoom the context menu sets, in percent: 100 at start, 30 to 300 in steps
// of 10. It counts from its own value, never from the web view's.
class ZoomLevel {
  public:
    static constexpr unsigned initial = 100;
    static constexpr unsigned lowest = 30;
    static constexpr unsigned highest = 300;
    static constexpr unsigned step = 10;

    unsigned zoom_in() { return level_ = std::min(level_ + step, highest); }
    unsigned zoom_out() { return level_ = std::max(level_ > step ? level_ - step : 0, lowest); }
    unsigned reset() { return level_ = initial; }
    [[nodiscard]] unsigned value() const { return level_; }

  private:
    unsigned level_ = initial;
};

// The main window's handler: navigation and zoom on the main window's web view,
// whatever menu the item came from; other identifiers are ignored.
platform::MenuEventHandler make_window_menu_handler(shell::App& app, const platform::Window& main_window);
// The application's handler: "Check for Updates…" starts an update flow.
platform::MenuEventHandler make_app_menu_handler(shell::App& app, UpdateStarter check_for_updates);

// Builds and installs the menu bar, stores the context menu in `ContextMenuState`
// and registers both handlers. Any failure to build or install fails the setup.
base::Result<void> build_menus(shell::App& app, const std::shared_ptr<platform::Window>& main_window,
                               const settings::Record& record, UpdateStarter check_for_updates);

}  // namespace velquora::app
