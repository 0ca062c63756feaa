/*
 * Puts a native GTK top-level window behind the Window interface and turns GTK's signals into
 * window events. create_gtk_window checks the thread and the icon, then the constructor builds the
 * widgets, applies the options and connects the static handlers, which get the object back through
 * their data pointer. Calls from the program go straight to GTK, while changes come back through
 * those handlers and emit to the registered callback. The alive_ flag ties both directions
 * together: on_destroy clears it, and after that the setters do nothing and the getters that need
 * the native window fall back to neutral values. Sizes and positions are logical in GTK and are
 * multiplied by the scale factor for the physical variants.
 */
#include "platform/gtk/window_gtk.hpp"

#include <cmath>

#include <gtk/gtk.h>

#include "platform/gtk/monitor_gtk.hpp"
#include "platform/gtk/taskbar_progress_gtk.hpp"
#include "platform/gtk/web_view_gtk.hpp"

namespace velquora::platform::gtk {

namespace {

// Dark wins if either source says so: the preference flag, or a theme name with a dark suffix.
// With the flag off, "Adwaita-dark" and "Adwaita:dark" both give dark, and "Adwaita" gives light.
Theme current_theme()
{
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                 nullptr);
    // Only a view into name, so the suffix tests must be finished before g_free below.
    // g_object_get hands out a copy of the string that the caller has to free.
    const std::string_view theme_name = name != nullptr ? name : "";
    const bool dark = prefer_dark != FALSE || theme_name.ends_with("-dark") || theme_name.ends_with(":dark");
    g_free(name);
    return dark ? Theme::dark : Theme::light;
}

// Must be owned by a shared_ptr, because the handlers and create_web_view obtain further owners
// from the object itself. The signal connections hold a plain pointer to it, so they have to be
// cut before the object goes away.
class WindowGtk final : public GtkHostWindow, public std::enable_shared_from_this<WindowGtk> {
  public:
    WindowGtk(std::shared_ptr<Backend> backend, const WindowOptions& options)
        : backend_(std::move(backend)), label_(options.label), drag_drop_enabled_(options.drag_drop_enabled)
    {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // GTK owns a top-level window and drops its reference on destroy. This extra reference
        // keeps window_ a valid object until the destructor, even after the user has closed the
        // window. box_ and menu_slot_ have no such reference and must not be touched once alive_
        // is false.
        g_object_ref(window_);
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // The menu bar slot stays empty (and hidden) until a menu bar is installed.
        menu_slot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        // Keeps a gtk_widget_show_all on an ancestor from revealing the empty slot; set_menu_bar
        // shows it explicitly.
        gtk_widget_set_no_show_all(menu_slot_, TRUE);
        gtk_box_pack_start(GTK_BOX(box_), menu_slot_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window_), box_);

        auto* win = GTK_WINDOW(window_);
        gtk_window_set_title(win, options.title.c_str());
        gtk_window_set_default_size(win, static_cast<int>(std::lround(options.inner_size.width)),
                                    static_cast<int>(std::lround(options.inner_size.height)));
        if (options.min_inner_size || options.max_inner_size) {
            GdkGeometry geometry{};
            // The mask tells GTK which fields of geometry count. With only a minimum of 400 x 300
            // given, the maximum fields stay 0 and are ignored because GDK_HINT_MAX_SIZE is not
            // set.
            int mask = 0;
            if (options.min_inner_size) {
                geometry.min_width = static_cast<int>(std::lround(options.min_inner_size->width));
                geometry.min_height = static_cast<int>(std::lround(options.min_inner_size->height));
                mask |= GDK_HINT_MIN_SIZE;
            }
            if (options.max_inner_size) {
                geometry.max_width = static_cast<int>(std::lround(options.max_inner_size->width));
                geometry.max_height = static_cast<int>(std::lround(options.max_inner_size->height));
                mask |= GDK_HINT_MAX_SIZE;
            }
            gtk_window_set_geometry_hints(win, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
        }
        // An explicit position takes precedence; center is looked at only when there is none.
        if (options.position) {
            gtk_window_move(win, static_cast<int>(std::lround(options.position->x)),
                            static_cast<int>(std::lround(options.position->y)));
        } else if (options.center) {
            gtk_window_set_position(win, GTK_WIN_POS_CENTER);
        }
        gtk_window_set_resizable(win, options.resizable ? TRUE : FALSE);
        gtk_window_set_decorated(win, options.decorations ? TRUE : FALSE);
        gtk_window_set_deletable(win, options.closable ? TRUE : FALSE);
        gtk_window_set_keep_above(win, options.always_on_top ? TRUE : FALSE);
        keep_above_ = options.always_on_top;
        gtk_window_set_keep_below(win, options.always_on_bottom ? TRUE : FALSE);
        if (options.visible_on_all_workspaces) {
            gtk_window_stick(win);
        }
        gtk_window_set_skip_taskbar_hint(win, options.skip_taskbar ? TRUE : FALSE);
        gtk_window_set_accept_focus(win, options.focusable ? TRUE : FALSE);
        // A window that does not accept focus must not ask for it when it appears, so both options
        // have to be on.
        gtk_window_set_focus_on_map(win, options.focus && options.focusable ? TRUE : FALSE);
        maximizable_ = options.maximizable;
        minimizable_ = options.minimizable;
        // Needs maximizable_, minimizable_ and the deletable setting from the lines above. Passing
        // false leaves the window unrealised when these three are all at their permissive
        // defaults.
        apply_functions(false);
        // Changes the preference for the whole process, not just this window. It happens before
        // the theme handlers are connected, so this window does not report its own initial choice
        // as a change.
        if (options.theme) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         *options.theme == Theme::dark ? TRUE : FALSE, nullptr);
        }
        if (options.maximized) {
            gtk_window_maximize(win);
        }
        if (options.fullscreen) {
            gtk_window_fullscreen(win);
        }
        // content_protected: X11 and Wayland offer no way to exclude a window from
        // capture; the flag is accepted and has no effect here.

        g_signal_connect(window_, "delete-event", G_CALLBACK(&WindowGtk::on_delete), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&WindowGtk::on_destroy), this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(&WindowGtk::on_configure), this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(&WindowGtk::on_focus_in), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(&WindowGtk::on_focus_out), this);
        g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&WindowGtk::on_scale), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(&WindowGtk::on_state), this);
        // Remembered so that disconnect can remove exactly these two handlers. The settings object
        // is shared and outlives the window, so a handler left on it would be called with a
        // dangling pointer.
        settings_ = gtk_settings_get_default();
        theme_handlers_[0] =
            g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(&WindowGtk::on_theme), this);
        theme_handlers_[1] = g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme",
                                              G_CALLBACK(&WindowGtk::on_theme), this);
        // The baseline on_theme compares against; taken after the theme option has been applied.
        theme_ = current_theme();
        maximized_ = options.maximized;

        if (options.icon) {
            apply_icon(*options.icon);
        }
        // Shows only the box, not the window, so that a later show() has its content ready. The
        // call does not reach into children, so the menu slot stays hidden.
        gtk_widget_show(box_);
        if (options.visible) {
            gtk_widget_show(window_);
        }
    }

    // GTK has no setting for the maximise and minimise actions: the window manager
    // is told through the GDK window's function hints, which exist once realised.
    void apply_functions(bool always)
    {
        // The function hints are sent as one complete set, so the current value of each property
        // is gathered again on every call. Changing one flag therefore never loses the others.
        const bool resizable = gtk_window_get_resizable(GTK_WINDOW(window_)) != FALSE;
        const bool closable = gtk_window_get_deletable(GTK_WINDOW(window_)) != FALSE;
        if (!always && maximizable_ && minimizable_ && closable) {
            return;
        }
        // Creates the GDK window if there is none yet; without it gtk_widget_get_window would
        // return null below. Realising does not show the window.
        gtk_widget_realize(window_);
        // Moving is always allowed and the rest is added bit by bit. A resizable, closable window
        // with maximizable_ off and minimizable_ on ends up with move, resize, minimise and close.
        int functions = GDK_FUNC_MOVE;
        if (resizable) {
            functions |= GDK_FUNC_RESIZE;
        }
        if (maximizable_) {
            functions |= GDK_FUNC_MAXIMIZE;
        }
        if (minimizable_) {
            functions |= GDK_FUNC_MINIMIZE;
        }
        if (closable) {
            functions |= GDK_FUNC_CLOSE;
        }
        gdk_window_set_functions(gtk_widget_get_window(window_), static_cast<GdkWMFunction>(functions));
    }

    ~WindowGtk() override
    {
        // Has to come before gtk_widget_destroy. Otherwise the destroy signal would enter
        // on_destroy, where shared_from_this throws because no owner is left. As a result,
        // dropping the last owner of an open window emits no Destroyed event.
        disconnect();
        if (alive_) {
            gtk_widget_destroy(window_);
        }
        g_object_unref(window_);
    }

  private:
    void apply_icon(const Icon& icon)
    {
        // g_bytes_new copies the pixels, so the icon need not outlive this call. The row stride is
        // four bytes per pixel without padding: a 32 pixel wide icon has rows of 128 bytes. The
        // buffer must hold height times that much, which is why create_gtk_window runs check_icon
        // first.
        GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                      static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
        gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
        // The window holds its own reference to the pixbuf, and the pixbuf one to the bytes, so
        // both local references are released here.
        g_object_unref(pixbuf);
        g_bytes_unref(bytes);
    }

  public:
    [[nodiscard]] const std::string& label() const override { return label_; }
    [[nodiscard]] bool alive() const override { return alive_; }
    // Null once the window is destroyed, unlike gtk_window(), which keeps returning the pointer.
    [[nodiscard]] GtkWindow* native() const { return alive_ ? GTK_WINDOW(window_) : nullptr; }

    void on_close_requested(std::function<void(CloseRequest&)> callback) override
    {
        on_close_ = std::move(callback);
    }
    void on_event(std::function<void(const WindowEvent&)> callback) override
    {
        on_event_ = std::move(callback);
    }

    void create_web_view(WebViewOptions options,
                         std::function<void(base::Result<std::shared_ptr<WebView>>)> done) override
    {
        // WebKitGTK makes the view at once; the answer still comes from a posted
        // task so that callers see the same order as with asynchronous runtimes.
        std::weak_ptr<WindowGtk> weak = weak_from_this();
        // The task holds only a weak reference, so a queued request does not keep the window open.
        // done is called once on either path, with an error if the window was destroyed or
        // released before the task ran.
        backend_->queue()->post([weak, options = std::move(options), done = std::move(done)]() mutable {
            auto self = weak.lock();
            if (!self || !self->alive_) {
                done(base::fail("the window is gone"));
                return;
            }
            // Stays empty when drag and drop is disabled, which tells create_gtk_web_view not to
            // forward file drags. The lambda captures weak rather than self, since the view sits
            // inside the window and a strong capture could keep the window alive through its own
            // content.
            std::function<void(const WindowEvent&)> on_file_drag;
            if (self->drag_drop_enabled_) {
                on_file_drag = [weak](const WindowEvent& event) {
                    if (auto window = weak.lock(); window && window->alive_) {
                        window->emit(event);
                    }
                };
            }
            done(
                create_gtk_web_view(self->backend_, self->box_, std::move(options), std::move(on_file_drag)));
        });
    }

    void set_title(const std::string& title) override
    {
        if (alive_) {
            gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        }
    }
    [[nodiscard]] std::string title() const override
    {
        // GTK returns null when no title is set; a null pointer must not reach the std::string
        // constructor, so it becomes an empty string.
        const char* title = alive_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
        return title != nullptr ? title : "";
    }

    void maximize() override
    {
        if (alive_) {
            gtk_window_maximize(GTK_WINDOW(window_));
        }
    }
    void unmaximize() override
    {
        if (alive_) {
            gtk_window_unmaximize(GTK_WINDOW(window_));
        }
    }
    [[nodiscard]] bool is_maximized() const override
    {
        return alive_ && gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
    }

    // Logical size of the content without the window manager's frame; 0 x 0 after destruction.
    [[nodiscard]] LogicalSize inner_size() const override
    {
        if (!alive_) {
            return {};
        }
        int width = 0;
        int height = 0;
        gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
        return {static_cast<double>(width), static_cast<double>(height)};
    }
    void set_inner_size(LogicalSize size) override
    {
        if (alive_) {
            gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(std::lround(size.width)),
                              static_cast<int>(std::lround(size.height)));
        }
    }
    // GTK reports whole-number factors here. A destroyed window answers 1.0, so divisions by the
    // scale stay defined.
    [[nodiscard]] double scale_factor() const override
    {
        return alive_ ? static_cast<double>(gtk_widget_get_scale_factor(window_)) : 1.0;
    }

    void show() override
    {
        if (alive_) {
            gtk_widget_show(window_);
        }
    }
    void hide() override
    {
        if (alive_) {
            gtk_widget_hide(window_);
        }
    }
    [[nodiscard]] bool is_visible() const override
    {
        return alive_ && gtk_widget_get_visible(window_) != FALSE;
    }
    void focus() override
    {
        if (alive_) {
            gtk_window_present(GTK_WINDOW(window_));
        }
    }
    // The launcher belongs to the program rather than to one window.
    void set_taskbar_progress(const TaskbarProgress& progress) override { launcher_progress_.show(progress); }

    // Takes the same route as the user's close button: GTK raises delete-event, and on_delete may
    // refuse.
    void close() override
    {
        if (alive_) {
            gtk_window_close(GTK_WINDOW(window_));
        }
    }
    // Skips on_delete, so the close callback is not asked. The destroy signal still runs
    // on_destroy, which emits Destroyed.
    void destroy() override
    {
        if (alive_) {
            gtk_widget_destroy(window_);
        }
    }

    [[nodiscard]] PhysicalPosition inner_position() const override
    {
        GdkWindow* gdk = gdk_window();
        if (gdk == nullptr) {
            return {};
        }
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gdk, &x, &y);
        return scaled(x, y);
    }
    [[nodiscard]] PhysicalPosition outer_position() const override
    {
        const GdkRectangle frame = frame_extents();
        return scaled(frame.x, frame.y);
    }
    // Logical size times scale: 800 x 600 at a factor of 2 gives 1600 x 1200.
    [[nodiscard]] PhysicalSize physical_inner_size() const override
    {
        const auto size = inner_size();
        const double scale = scale_factor();
        return {static_cast<std::int32_t>(std::lround(size.width * scale)),
                static_cast<std::int32_t>(std::lround(size.height * scale))};
    }
    [[nodiscard]] PhysicalSize outer_size() const override
    {
        const GdkRectangle frame = frame_extents();
        // Borrows the position conversion for a width and height, so x and y here carry the scaled
        // extent.
        const auto corner = scaled(frame.width, frame.height);
        return {corner.x, corner.y};
    }
    void set_outer_position(PhysicalPosition position) override
    {
        // The inverse of scaled: GTK expects logical coordinates, so physical 300 at a factor of 2
        // moves the window to 150.
        if (alive_) {
            // The default gravity places the frame's top-left corner.
            const double scale = scale_factor();
            gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(position.x / scale)),
                            static_cast<int>(std::lround(position.y / scale)));
        }
    }

    [[nodiscard]] bool flag(WindowFlag flag) const override
    {
        if (!alive_) {
            return false;
        }
        auto* win = GTK_WINDOW(window_);
        GdkWindow* gdk = gdk_window();
        // Before the window is realised there is no GDK state, and the empty value makes
        // fullscreen and minimized read as false. The state holds what the window system has
        // reported, so it can lag behind a set_flag call just made.
        const GdkWindowState state = gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState{};
        switch (flag) {
        case WindowFlag::fullscreen:
            return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        case WindowFlag::minimized:
            return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        case WindowFlag::maximized:
            return is_maximized();
        case WindowFlag::focused:
            return gtk_window_is_active(win) != FALSE;
        case WindowFlag::decorated:
            return gtk_window_get_decorated(win) != FALSE;
        case WindowFlag::resizable:
            return gtk_window_get_resizable(win) != FALSE;
        case WindowFlag::maximizable:
            // Answered from the field because GTK has no property to ask; set_flag and the
            // constructor keep it in step with the hints.
            return maximizable_;
        case WindowFlag::minimizable:
            return minimizable_;
        case WindowFlag::closable:
            return gtk_window_get_deletable(win) != FALSE;
        case WindowFlag::visible:
            return is_visible();
        case WindowFlag::enabled:
            return gtk_widget_get_sensitive(window_) != FALSE;
        case WindowFlag::always_on_top:
            // The window manager reports the state once the window is mapped.
            return gdk != nullptr && gtk_widget_get_mapped(window_) != FALSE
                       ? (state & GDK_WINDOW_STATE_ABOVE) != 0
                       : keep_above_;
        }
        return false;
    }

    void set_flag(WindowFlag flag, bool on) override
    {
        if (!alive_) {
            return;
        }
        auto* win = GTK_WINDOW(window_);
        switch (flag) {
        case WindowFlag::fullscreen:
            on ? gtk_window_fullscreen(win) : gtk_window_unfullscreen(win);
            break;
        case WindowFlag::minimized:
            on ? gtk_window_iconify(win) : gtk_window_deiconify(win);
            break;
        case WindowFlag::maximized:
            on ? maximize() : unmaximize();
            break;
        case WindowFlag::focused:
            // Focus can be requested but not given away, so switching this flag off does nothing.
            if (on) {
                focus();
            }
            break;
        case WindowFlag::decorated:
            gtk_window_set_decorated(win, on ? TRUE : FALSE);
            break;
        case WindowFlag::resizable:
            gtk_window_set_resizable(win, on ? TRUE : FALSE);
            // Passes true because the hints may already be set: going back to all permissive
            // values must also be sent, and the shortcut for defaults would skip that.
            apply_functions(true);
            break;
        case WindowFlag::maximizable:
            maximizable_ = on;
            apply_functions(true);
            break;
        case WindowFlag::minimizable:
            minimizable_ = on;
            apply_functions(true);
            break;
        case WindowFlag::closable:
            gtk_window_set_deletable(win, on ? TRUE : FALSE);
            apply_functions(true);
            break;
        case WindowFlag::visible:
            on ? show() : hide();
            break;
        case WindowFlag::enabled:
            gtk_widget_set_sensitive(window_, on ? TRUE : FALSE);
            break;
        case WindowFlag::always_on_top:
            // Stored as well as requested, since flag answers from it while the window is not
            // mapped.
            keep_above_ = on;
            gtk_window_set_keep_above(win, on ? TRUE : FALSE);
            break;
        }
    }

    [[nodiscard]] Theme theme() const override { return current_theme(); }
    // GTK draws every window of the process with one theme.
    void set_theme(std::optional<Theme> theme) override
    {
        // An empty optional compares unequal to Theme::dark, so it clears the dark preference just
        // as Theme::light does. If the effective theme changes, on_theme reports it.
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     theme == Theme::dark ? TRUE : FALSE, nullptr);
    }

    [[nodiscard]] std::optional<Monitor> current_monitor() const override
    {
        GdkWindow* gdk = gdk_window();
        if (gdk == nullptr) {
            return std::nullopt;
        }
        GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
        if (monitor == nullptr) {
            return std::nullopt;
        }
        return monitor_of(monitor);
    }

    base::Result<void> start_dragging() override
    {
        GdkWindow* gdk = gdk_window();
        // Each step passes null on, so a destroyed or unrealised window, a missing seat and a
        // missing pointer all end in the same error below.
        GdkSeat* seat = gdk != nullptr ? gdk_display_get_default_seat(gdk_window_get_display(gdk)) : nullptr;
        GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
        if (pointer == nullptr) {
            return base::fail("the window is not shown");
        }
        // A move started without a pressed button would follow the pointer until
        // the next click.
        GdkModifierType buttons{};
        gdk_window_get_device_position(gdk, pointer, nullptr, nullptr, &buttons);
        if ((buttons & GDK_BUTTON1_MASK) == 0) {
            return base::fail("no pointer button is down");
        }
        int x = 0;
        int y = 0;
        // Asks for the position again because the move needs root coordinates, while the call
        // above was made only for the button mask.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
        return {};
    }

    // GtkHostWindow
    [[nodiscard]] GtkWindow* gtk_window() const override { return GTK_WINDOW(window_); }
    void set_menu_bar(GtkWidget* bar) override
    {
        if (!alive_) {
            return;
        }
        // The returned list is a separate copy, so destroying children while walking it does not
        // disturb the loop. g_list_free releases only the list cells. An old bar is destroyed, not
        // handed back, so callers must not reuse it.
        GList* old = gtk_container_get_children(GTK_CONTAINER(menu_slot_));
        for (GList* child = old; child != nullptr; child = child->next) {
            gtk_widget_destroy(GTK_WIDGET(child->data));
        }
        g_list_free(old);
        if (bar == nullptr) {
            gtk_widget_hide(menu_slot_);
            return;
        }
        gtk_box_pack_start(GTK_BOX(menu_slot_), bar, FALSE, FALSE, 0);
        // Called on the bar itself because the slot opted out of show_all.
        gtk_widget_show_all(bar);
        gtk_widget_show(menu_slot_);
    }

  private:
    // Null both after destruction and before the window is realised; callers have to check for it.
    [[nodiscard]] GdkWindow* gdk_window() const { return alive_ ? gtk_widget_get_window(window_) : nullptr; }

    [[nodiscard]] GdkRectangle frame_extents() const
    {
        // Stays all zero without a GDK window, so outer_position and outer_size then report zeros.
        GdkRectangle frame{};
        if (GdkWindow* gdk = gdk_window()) {
            gdk_window_get_frame_extents(gdk, &frame);
        }
        return frame;
    }

    [[nodiscard]] PhysicalPosition scaled(int x, int y) const
    {
        const double scale = scale_factor();
        return {static_cast<std::int32_t>(std::lround(x * scale)),
                static_cast<std::int32_t>(std::lround(y * scale))};
    }

    void emit(const WindowEvent& event)
    {
        // With no callback set, shared_from_this is not reached. That matters for signals raised
        // inside the constructor, when no shared_ptr owns the object yet and the call would throw.
        if (on_event_) {
            auto keep = shared_from_this();  // the callback may drop the last owner
            on_event_(event);
        }
    }

    void disconnect()
    {
        // Runs from on_destroy and again from the destructor. The second pass finds no handlers on
        // window_, which is still valid through the extra reference, and the null settings_
        // prevents disconnecting the stored ids twice.
        g_signal_handlers_disconnect_by_data(window_, this);
        if (settings_ != nullptr) {
            g_signal_handler_disconnect(settings_, theme_handlers_[0]);
            g_signal_handler_disconnect(settings_, theme_handlers_[1]);
            settings_ = nullptr;
        }
    }

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        CloseRequest request;
        if (self->on_close_) {
            // Keeps the object alive while its own callback runs, even if that callback releases
            // the window. After this block only the local request is read.
            auto keep = self->shared_from_this();
            self->on_close_(request);
        }
        // TRUE stops GTK's default handling and the window stays open. FALSE lets GTK destroy it,
        // which leads on to on_destroy.
        return request.prevented() ? TRUE : FALSE;
    }

    static void on_destroy(GtkWidget*, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        if (!self->alive_) {
            return;
        }
        auto keep = self->shared_from_this();
        // Cleared before the event goes out, so a callback that calls back into the window finds
        // alive() false and its setters inert. keep holds the object until emit has returned.
        self->alive_ = false;
        self->disconnect();
        self->emit(window_event::Destroyed{});
    }

    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        const double scale = self->scale_factor();
        const PhysicalPosition position{static_cast<std::int32_t>(std::lround(event->x * scale)),
                                        static_cast<std::int32_t>(std::lround(event->y * scale))};
        const PhysicalSize size = self->physical_inner_size();
        // Configure events arrive for moves and resizes alike, so each part is compared with the
        // last reported value. Both optionals start empty, so the first event reports size and
        // position; a later pure move from (10, 10) to (20, 10) emits only Moved.
        if (!self->last_size_ || *self->last_size_ != size) {
            self->last_size_ = size;
            self->emit(window_event::Resized{size});
        }
        if (!self->last_position_ || *self->last_position_ != position) {
            self->last_position_ = position;
            self->emit(window_event::Moved{position});
        }
        // FALSE lets GTK's own handler run afterwards; it needs the event to lay out the window.
        return FALSE;
    }

    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<WindowGtk*>(data)->emit(window_event::Focused{});
        return FALSE;
    }

    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
    {
        static_cast<WindowGtk*>(data)->emit(window_event::Blurred{});
        return FALSE;
    }

    static void on_scale(GObject*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        // Sends the new physical size along, since it changes with the scale even when the logical
        // size does not. last_size_ is left alone, so the next configure event also emits Resized.
        self->emit(window_event::ScaleChanged{self->scale_factor(), self->physical_inner_size()});
    }

    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        self->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        return FALSE;
    }

    static void on_theme(GObject*, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<WindowGtk*>(data);
        const Theme theme = current_theme();
        // Two properties lead here, and not every change alters the result. Switching between two
        // light themes, or setting the dark preference while the theme name already ends in
        // "-dark", emits nothing.
        if (theme != self->theme_) {
            self->theme_ = theme;
            self->emit(window_event::ThemeChanged{theme});
        }
    }

    std::shared_ptr<Backend> backend_;
    std::string label_;
    GtkWidget* window_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkWidget* menu_slot_ = nullptr;
    GtkSettings* settings_ = nullptr;
    gulong theme_handlers_[2] = {0, 0};
    bool drag_drop_enabled_ = false;
    bool alive_ = true;
    bool maximized_ = false;
    bool maximizable_ = true;
    bool minimizable_ = true;
    bool keep_above_ = false;
    Theme theme_ = Theme::light;
    std::optional<PhysicalSize> last_size_;
    std::optional<PhysicalPosition> last_position_;
    std::function<void(CloseRequest&)> on_close_;
    std::function<void(const WindowEvent&)> on_event_;
    LauncherProgress launcher_progress_;
};

}  // namespace

base::Result<std::shared_ptr<Window>> create_gtk_window(const std::shared_ptr<Backend>& backend,
                                                        const WindowOptions& options)
{
    // GTK widgets may only be used from the thread that runs GTK, so the check comes before any
    // widget is made.
    if (!backend->on_ui_thread()) {
        return base::fail("windows can only be created on the user-interface thread");
    }
    if (options.icon) {
        // Done here because the constructor has no way to return an error.
        if (auto checked = check_icon(*options.icon); !checked) {
            return std::unexpected(checked.error());
        }
    }
    return std::make_shared<WindowGtk>(backend, options);
}

GtkWindow* native_window(const std::shared_ptr<Window>& window)
{
    // The cast yields null for an empty pointer as well as for a Window of another implementation,
    // so both give a null result, as does a destroyed window.
    const auto* own = dynamic_cast<const WindowGtk*>(window.get());
    return own != nullptr ? own->native() : nullptr;
}

}  // namespace velquora::platform::gtk
