#pragma once
// Native file drags over a GTK widget. Private to src/platform/gtk/.

#include <functional>

#include <gtk/gtk.h>

#include "platform/window.hpp"

namespace velquora::platform::gtk {

// Reports drags that carry files (a `text/uri-list` of file: URIs) over `widget`
// as DragEnter, DragOver, DragDrop and DragLeave, positions in physical pixels
// relative to the widget. Such drags are taken over completely: the widget's own
// handlers do not see them, so the page neither receives them nor navigates to a
// dropped file. Every other drag reaches the widget's handlers unchanged. The
// watch lives as long as the widget.
void watch_file_drags(GtkWidget* widget, std::function<void(const WindowEvent&)> report);

}  // namespace velquora::platform::gtk
