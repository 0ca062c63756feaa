#pragma once
// WebKitWebView behind the WebView interface. Private to src/platform/gtk/.

#include <functional>
#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/web_view.hpp"
#include "platform/window.hpp"

namespace velquora::platform::gtk {

// Makes the view and packs it into `container` (filling it). A non-empty
// `on_file_drag` receives the file drags over the view (see watch_file_drags).
base::Result<std::shared_ptr<WebView>>
create_gtk_web_view(const std::shared_ptr<Backend>& backend, GtkWidget* container, WebViewOptions options,
                    std::function<void(const WindowEvent&)> on_file_drag = {});

}  // namespace velquora::platform::gtk
