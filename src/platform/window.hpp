#pragma once
// Native top-level windows. A window holds a menu bar slot at the top and its web
// views below it.
//
// Threads: a Window is used on the UI thread only; callbacks run on it too.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "platform/geometry.hpp"
#include "platform/web_view.hpp"

namespace velquora::platform {

// An RGBA image: width * height * 4 bytes, rows top to bottom.
struct Icon {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Refuses an icon whose pixel buffer does not match its size (every backend).
base::Result<void> check_icon(const Icon& icon);

enum class Theme { light, dark };

// The states and abilities of a window that pages can ask about. Setting one does
// what its name says: `minimized` false restores from the task bar, `visible`
// shows or hides, `focused` true brings the window forward (false does nothing).
enum class WindowFlag {
    fullscreen,
    minimized,
    maximized,
    focused,
    decorated,
    resizable,
    maximizable,
    minimizable,
    closable,
    visible,
    enabled,  // takes mouse and keyboard input
    always_on_top,
};

// A display. Positions are in desktop coordinates, sizes and positions in physical
// pixels; the work area leaves out task bars and docks.
struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scale_factor = 1.0;
    PhysicalPosition work_position;
    PhysicalSize work_size;
    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitor whose area holds the point; none when the point is on no monitor.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, PhysicalPosition point);

struct WindowOptions {
    std::string label;
    std::string title;
    LogicalSize inner_size{800, 600};         // also the size a maximised window restores to
    std::optional<LogicalPosition> position;  // none: the system places it
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool center = false;
    bool maximized = false;
    bool fullscreen = false;
    bool visible = true;
    bool focus = true;
    bool resizable = true;
    bool maximizable = true;  // the window manager's maximise action
    bool minimizable = true;
    bool closable = true;  // the close button; close() and destroy() still work
    bool decorations = true;
    bool shadow = true;  // drawn by the window manager on X11: no effect there
    bool focusable = true;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool skip_taskbar = false;
    bool hidden_title = false;   // title text kept out of the title bar; GTK has no such option
    std::optional<Icon> icon;    // none: the toolkit's default
    std::optional<Theme> theme;  // none: follow the system
    // Exclude the content from screen capture. Windows only (display affinity); on
    // X11 and Wayland there is no such facility and the flag does nothing.
    bool content_protected = false;
    // Report files dragged over the window's web views as the drag events below.
    bool drag_drop_enabled = false;
};

namespace window_event {
struct Resized {
    PhysicalSize size;  // inner size
};
struct Moved {
    PhysicalPosition position;  // outer position
};
struct Focused {};
struct Blurred {};
struct ScaleChanged {
    double scale_factor;
    PhysicalSize size;  // inner size at the new scale
};
struct ThemeChanged {
    Theme theme;
};
// The native window is gone. The last event of a window.
struct Destroyed {};
// Files dragged over a web view of the window. Positions are in physical pixels,
// relative to the web view. Only drags that carry files are reported; a drag is
// Enter, any number of Over, then Drop or Leave.
struct DragEnter {
    std::vector<std::string> paths;
    PhysicalPosition position;
};
struct DragOver {
    PhysicalPosition position;
};
struct DragDrop {
    std::vector<std::string> paths;
    PhysicalPosition position;
};
struct DragLeave {};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::Moved, window_event::Focused,
                                 window_event::Blurred, window_event::ScaleChanged,
                                 window_event::ThemeChanged, window_event::Destroyed, window_event::DragEnter,
                                 window_event::DragOver, window_event::DragDrop, window_event::DragLeave>;

// A long task's progress where the desktop shows it for the program: the window's
// taskbar button on Windows; on Linux the program's launcher in docks and task bars,
// which find it by the program's desktop entry.
struct TaskbarProgress {
    std::optional<double> fraction;  // 0 to 1; none: no progress shown
    std::string desktop_entry;       // the entry's file name ("<name>.desktop"); unused on Windows
    friend bool operator==(const TaskbarProgress&, const TaskbarProgress&) = default;
};

// Handed to the close-request callback. The window closes when the callback
// returns without calling prevent().
class CloseRequest {
  public:
    void prevent() { prevented_ = true; }
    [[nodiscard]] bool prevented() const { return prevented_; }

  private:
    bool prevented_ = false;
};

class Window {
  public:
    virtual ~Window() = default;

    [[nodiscard]] virtual const std::string& label() const = 0;
    // False once destroyed; every other call is then a no-op (or an Error).
    [[nodiscard]] virtual bool alive() const = 0;

    // The user or the system asked to close (or close() was called). Called
    // before the window goes; if it prevents, nothing else happens.
    virtual void on_close_requested(std::function<void(CloseRequest&)> callback) = 0;
    // Resize, move, focus, blur, scale, theme, file drags, and finally Destroyed. Events are
    // delivered in the order the system reported them.
    virtual void on_event(std::function<void(const WindowEvent&)> callback) = 0;

    // Creates a web view filling the window below the menu bar slot. `done` is
    // called exactly once, later, on the UI thread (never inside this call), with
    // the web view or the reason it could not be made (a `data:` URL, a runtime
    // failure). Runtimes create web views asynchronously, hence the callback.
    virtual void create_web_view(WebViewOptions options,
                                 std::function<void(base::Result<std::shared_ptr<WebView>>)> done) = 0;

    virtual void set_title(const std::string& title) = 0;
    [[nodiscard]] virtual std::string title() const = 0;

    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    [[nodiscard]] virtual bool is_maximized() const = 0;

    [[nodiscard]] virtual LogicalSize inner_size() const = 0;
    virtual void set_inner_size(LogicalSize size) = 0;
    [[nodiscard]] virtual double scale_factor() const = 0;

    virtual void show() = 0;
    virtual void hide() = 0;
    [[nodiscard]] virtual bool is_visible() const = 0;
    virtual void focus() = 0;

    // Shows or clears a progress; dropped where the desktop offers no place for it.
    virtual void set_taskbar_progress(const TaskbarProgress& progress) = 0;

    // Asks to close, as the user's close button does (the close-request callback
    // may prevent it).
    virtual void close() = 0;
    // Destroys the window without asking.
    virtual void destroy() = 0;

    // Where the window is and how large, in physical pixels: the inner (client) area
    // without the frame, and the outer one with it. Positions in desktop coordinates.
    [[nodiscard]] virtual PhysicalPosition inner_position() const = 0;
    [[nodiscard]] virtual PhysicalPosition outer_position() const = 0;
    [[nodiscard]] virtual PhysicalSize physical_inner_size() const = 0;
    [[nodiscard]] virtual PhysicalSize outer_size() const = 0;
    // Moves the window's outer top-left corner there.
    virtual void set_outer_position(PhysicalPosition position) = 0;

    [[nodiscard]] virtual bool flag(WindowFlag flag) const = 0;
    virtual void set_flag(WindowFlag flag, bool on) = 0;

    // The theme the window is drawn with; none follows the system again.
    [[nodiscard]] virtual Theme theme() const = 0;
    virtual void set_theme(std::optional<Theme> theme) = 0;

    // The monitor that holds most of the window; none when it is on no monitor.
    [[nodiscard]] virtual std::optional<Monitor> current_monitor() const = 0;

    // Starts moving the window with the pointer, as a press on its title bar does.
    // Fails when no pointer button is down over the window's desktop.
    virtual base::Result<void> start_dragging() = 0;
};

}  // namespace velquora::platform
