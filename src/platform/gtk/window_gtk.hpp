#pragma once
// GtkWindow behind the Window interface. Private to src/platform/gtk/.

#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

// What the rest of the GTK backend (menus) needs beyond the portable interface.
class GtkHostWindow : public Window {
  public:
    [[nodiscard]] virtual GtkWindow* gtk_window() const = 0;
    // The menu bar slot: the bar replaces any earlier one; null empties the slot.
    virtual void set_menu_bar(GtkWidget* bar) = 0;
};

base::Result<std::shared_ptr<Window>> create_gtk_window(const std::shared_ptr<Backend>& backend,
                                                        const WindowOptions& options);

// The GtkWindow of a window this backend made; null for any other, or once destroyed.
GtkWindow* native_window(const std::shared_ptr<Window>& window);

}  // namespace velquora::platform::gtk
