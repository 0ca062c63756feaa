#pragma once
// WebKitWebView behind the WebView interface. Private to src/platform/gtk/.

#include <memory>

#include <gtk/gtk.h>

#include "platform/gtk/backend_gtk.hpp"
#include "platform/web_view.hpp"

namespace velquora::platform::gtk {

// Makes the view and packs it into `container` (filling it).
base::Result<std::shared_ptr<WebView>> create_gtk_web_view(const std::shared_ptr<Backend>& backend,
                                                           GtkWidget* container, WebViewOptions options);

}  // namespace velquora::platform::gtk
