/*
 * Follows one file drag at a time over a widget and turns GTK's four drag signals into window
 * events. The first motion of a new drag context asks for its URI list; until the data arrives the
 * drag waits, and after it the drag is followed and reported. Motion, leave, drop and data
 * handlers share one FileDrag, whose stage decides whether a signal is consumed or left to the
 * widget. A leave is held back until the main loop is idle, and a drop that comes before the data
 * is remembered and completed when the data arrives.
 */
#include "platform/gtk/file_drag_gtk.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace velquora::platform::gtk {

namespace {

constexpr const char* uri_list_target = "text/uri-list";

// One drag at a time: the context GTK hands us identifies it.
struct FileDrag {
    std::function<void(const WindowEvent&)> report;
    GtkWidget* widget = nullptr;
    GdkDragContext* context = nullptr;  // the drag being followed; not owned
    // on_motion sets waiting_for_data when it requests the URI list, and on_data moves on to
    // following once there are paths, or to ignored when there are none. DragEnter is emitted on
    // reaching following, so only that stage owes the receiver a DragLeave.
    enum class Stage { waiting_for_data, following, ignored } stage = Stage::ignored;
    std::vector<std::string> paths;
    PhysicalPosition position;
    std::optional<guint> drop_time;  // dropped before the data came
    // Nonzero only while on_leave_later is queued; it must return to 0 when that source runs or is
    // removed, since a finished source's id must not be removed again.
    guint leave_source = 0;

    // The queued idle callback holds a raw pointer to this object, so it has to be removed before
    // the memory goes.
    ~FileDrag()
    {
        if (leave_source != 0) {
            g_source_remove(leave_source);
        }
    }

    void emit(const WindowEvent& event) const
    {
        if (report) {
            report(event);
        }
    }

    // GTK reports logical pixels: with a scale factor of 2, (10, 20) becomes (20, 40).
    [[nodiscard]] PhysicalPosition physical(int x, int y) const
    {
        const int scale = gtk_widget_get_scale_factor(widget);
        return {x * scale, y * scale};
    }

    // Returns to the state before a drag, so that even the same context counts as new at its next
    // motion. A queued leave is not touched; callers cancel it themselves where needed.
    void forget()
    {
        context = nullptr;
        stage = Stage::ignored;
        paths.clear();
        drop_time.reset();
    }

    void cancel_leave()
    {
        if (leave_source != 0) {
            g_source_remove(leave_source);
            leave_source = 0;
        }
    }
};

bool offers_uri_list(GdkDragContext* context)
{
    const GdkAtom target = gdk_atom_intern_static_string(uri_list_target);
    for (GList* item = gdk_drag_context_list_targets(context); item != nullptr; item = item->next) {
        // Atoms are interned, so equal names give equal atoms and no strings need comparing.
        if (GDK_POINTER_TO_ATOM(item->data) == target) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> file_paths(GtkSelectionData* data)
{
    std::vector<std::string> paths;
    // Null when the data holds no URIs. The array belongs to the caller and is freed as a whole
    // below.
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) {
        return paths;
    }
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        // Only local files have a path; other URIs (http links and the like) are
        // not file drags.
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data)
{
    auto* drag = static_cast<FileDrag*>(data);
    if (context != drag->context) {
        drag->cancel_leave();
        drag->forget();
        drag->context = context;
        if (offers_uri_list(context)) {
            drag->stage = FileDrag::Stage::waiting_for_data;
            drag->position = drag->physical(x, y);
            // The answer comes through on_data, so the stage and position are set before asking.
            gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(uri_list_target), time);
        }
    }
    if (drag->stage == FileDrag::Stage::ignored) {
        return FALSE;  // not a file drag: the widget's own handling
    }
    drag->cancel_leave();
    const auto position = drag->physical(x, y);
    // Motion signals may repeat without movement; only a changed position is reported. While
    // waiting, the position is still stored below, so that DragEnter carries the latest one.
    if (drag->stage == FileDrag::Stage::following && position != drag->position) {
        drag->position = position;
        drag->emit(window_event::DragOver{position});
    }
    drag->position = position;
    // Tells the source that a drop here would copy. This handler must answer itself because it
    // stops the signal before the widget's handling.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    g_signal_stop_emission_by_name(widget, "drag-motion");
    return TRUE;
}

gboolean on_leave_later(gpointer data)
{
    auto* drag = static_cast<FileDrag*>(data);
    drag->leave_source = 0;
    // A drag that leaves while still waiting was never announced, so it ends without an event.
    if (drag->stage == FileDrag::Stage::following) {
        drag->emit(window_event::DragLeave{});
    }
    drag->forget();
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data)
{
    auto* drag = static_cast<FileDrag*>(data);
    if (context != drag->context || drag->stage == FileDrag::Stage::ignored) {
        if (context == drag->context) {
            drag->forget();
        }
        return;
    }
    // GTK sends drag-leave right before drag-drop too; the leave counts only when
    // no drop follows it.
    drag->cancel_leave();
    drag->leave_source = g_idle_add(&on_leave_later, drag);
    g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint time, gpointer data)
{
    auto* drag = static_cast<FileDrag*>(data);
    if (context != drag->context || drag->stage == FileDrag::Stage::ignored) {
        return FALSE;
    }
    drag->cancel_leave();
    drag->position = drag->physical(x, y);
    g_signal_stop_emission_by_name(widget, "drag-drop");
    // The paths are not known yet. Keeping the time lets on_data finish the drag with the drop's
    // own timestamp; the drag must stay unfinished until then.
    if (drag->stage == FileDrag::Stage::waiting_for_data) {
        drag->drop_time = time;  // finished when the data comes
        return TRUE;
    }
    drag->emit(window_event::DragDrop{drag->paths, drag->position});
    // Success without deletion: the source keeps its files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    drag->forget();
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, int, int, GtkSelectionData* selection, guint, guint,
             gpointer data)
{
    auto* drag = static_cast<FileDrag*>(data);
    // Data that the widget requested for itself, of another type or outside the waiting stage,
    // passes through to it.
    if (context != drag->context || drag->stage != FileDrag::Stage::waiting_for_data ||
        gtk_selection_data_get_target(selection) != gdk_atom_intern_static_string(uri_list_target)) {
        return;
    }
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto paths = file_paths(selection);
    if (paths.empty()) {
        // A list of links, not files: from now on the widget handles this drag.
        drag->stage = FileDrag::Stage::ignored;
        // The drop was already taken from the widget, so the drag has to be finished here, as a
        // failure.
        if (drag->drop_time) {
            gtk_drag_finish(context, FALSE, FALSE, *drag->drop_time);
            drag->forget();
        }
        return;
    }
    drag->paths = std::move(paths);
    drag->stage = FileDrag::Stage::following;
    // Emitted even when the drop has already happened, so the receiver sees DragEnter before
    // DragDrop in either order of arrival.
    drag->emit(window_event::DragEnter{drag->paths, drag->position});
    if (drag->drop_time) {
        drag->emit(window_event::DragDrop{drag->paths, drag->position});
        gtk_drag_finish(context, TRUE, FALSE, *drag->drop_time);
        drag->forget();
    }
}

}  // namespace

void watch_file_drags(GtkWidget* widget, std::function<void(const WindowEvent&)> report)
{
    auto* drag = new FileDrag;
    drag->report = std::move(report);
    drag->widget = widget;
    // The widget owns the state and deletes it with its data. A widget is to be watched once:
    // setting the same key again deletes the earlier state, to which the first handlers still
    // point.
    g_object_set_data_full(G_OBJECT(widget), "velquora-file-drag", drag,
                           [](gpointer data) { delete static_cast<FileDrag*>(data); });
    g_signal_connect(widget, "drag-motion", G_CALLBACK(&on_motion), drag);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(&on_leave), drag);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(&on_drop), drag);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(&on_data), drag);
}

}  // namespace velquora::platform::gtk
