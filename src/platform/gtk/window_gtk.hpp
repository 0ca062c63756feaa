#pragma once
// GtkWindow behind the Window interface. Private to src/platform/gtk/.

#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

base::Result<std::shared_ptr<Window>> create_gtk_window(const std::shared_ptr<Backend>& backend,
                                                        const WindowOptions& options);

// The GtkWindow of a window this backend made; null for any other, or once destroyed.
GtkWindow* native_window(const std::shared_ptr<Window>& window);

}  // namespace velquora::platform::gtk
