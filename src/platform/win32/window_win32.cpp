/*
 * Implements the Win32 top-level window: creation, sizing, styling, theme, fullscreen, closing and
 * the web views inside it. The factory registers the window classes, then builds a shared object
 * and its native window; from there the window procedure finds the object through the window's
 * user data and turns system messages into events and callbacks. Abilities are held as options
 * from which the frame style is rebuilt, while states the user can change are read from the native
 * window. The handle is set and cleared by the first and last message handled, and doubles as the
 * sign that the window is alive.
 */
#include "platform/win32/window_win32.hpp"

#include <cmath>
#include <string_view>
#include <vector>

#include <dwmapi.h>
#include <uxtheme.h>

#include "base/wide_text.hpp"
#include "platform/win32/module_handle.hpp"
#include "platform/win32/monitor_win32.hpp"
#include "platform/win32/taskbar_progress_win32.hpp"
#include "platform/win32/web_view_win32.hpp"

namespace velquora::platform::win32 {

namespace {

using base::to_utf8;
using base::to_wide;

constexpr wchar_t window_class_name[] = L"VelquoraWindow";
constexpr wchar_t owner_class_name[] = L"VelquoraTaskbarlessOwner";
// Dark title bars (Windows 10 20H1 and later); older systems ignore the attribute.
constexpr DWORD dwm_use_immersive_dark_mode = 20;
constexpr double base_dpi = 96.0;

// Scales logical pixels to the nearest physical one: 800 at 144 DPI is 800 * 144 / 96 = 1200.
std::int32_t to_physical(double logical, UINT dpi)
{
    return static_cast<std::int32_t>(std::lround(logical * dpi / base_dpi));
}

// Apps follow the personalisation setting "choose your app mode".
Theme system_theme()
{
    // Starts at 1 so that a system without this setting counts as light.
    DWORD light = 1;
    DWORD size = sizeof light;
    ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                   L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    return light == 0 ? Theme::dark : Theme::light;
}

// A 32-bit top-down DIB with alpha makes a true-colour icon; the mask is unused but
// must exist.
HICON make_icon(const Icon& icon)
{
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(icon.width);
    // The negative height puts the first row at the top, so the pixels can be copied in order
    // without flipping rows.
    header.bV5Height = -static_cast<LONG>(icon.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP color = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                       &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (color == nullptr) {
        return nullptr;
    }
    auto* out = static_cast<std::uint8_t*>(bits);
    // The source is R, G, B, A and the masks above make the bitmap B, G, R, A in memory, so red
    // and blue change places. Rows of 32-bit pixels have no padding, which lets one index run
    // through the whole image.
    for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
        out[i + 0] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i + 0];
        out[i + 3] = icon.rgba[i + 3];
    }
    // Mask rows hold one bit per pixel and are padded to 16 bits: a width of 17 gives (17 + 15) /
    // 16 = 2 words, 4 bytes.
    const std::size_t mask_stride = ((icon.width + 15) / 16) * 2;
    const std::vector<std::uint8_t> zeros(mask_stride * icon.height, 0);
    HBITMAP mask =
        ::CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, zeros.data());
    ICONINFO info{TRUE, 0, 0, mask, color};
    // The icon gets its own copies of both bitmaps, so they are deleted here whether or not it was
    // made. The caller owns the returned handle and must destroy it.
    HICON handle = ::CreateIconIndirect(&info);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return handle;
}

// The frame's style bits for the window's abilities.
DWORD frame_style(const WindowOptions& options)
{
    // Clipping children keeps the frame's background painting out of the web views' area, which
    // would otherwise flicker.
    DWORD style = WS_CLIPCHILDREN;
    if (options.decorations) {
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
        // Only a decorated window gets the sizing border; without decorations the resizable option
        // adds no style bit.
        if (options.resizable) {
            style |= WS_THICKFRAME;
        }
    } else {
        style |= WS_POPUP;
    }
    if (options.maximizable) {
        style |= WS_MAXIMIZEBOX;
    }
    if (options.minimizable) {
        style |= WS_MINIMIZEBOX;
    }
    return style;
}

// One top-level window and its shared state. `window_` is null until WM_NCCREATE and again after
// WM_NCDESTROY; once created, the public methods that use the handle test it through alive()
// first. The object must be owned by a shared_ptr, because events and web view creation work
// through weak_from_this().
class WindowWin32 final : public Win32Window, public std::enable_shared_from_this<WindowWin32> {
  public:
    // Only stores its arguments. The native window waits for create(), when a shared_ptr already
    // owns the object and messages can reach it.
    WindowWin32(std::shared_ptr<UiQueue> queue, const WindowOptions& options)
        : queue_(std::move(queue)), label_(options.label), options_(options)
    {
    }

    ~WindowWin32() override
    {
        // Nothing may call back into a half-destroyed object.
        on_close_ = nullptr;
        on_event_ = nullptr;
        // DestroyWindow delivers WM_DESTROY and WM_NCDESTROY before it returns, so on_destroy()
        // and on_gone() still run on this object and release the web views, the owner window and
        // the icon while the members exist.
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
    }

    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // The hidden owner has no object behind it, so its messages get the default handling.
    static LRESULT CALLBACK owner_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }

    base::Result<void> create();

    // Window
    [[nodiscard]] const std::string& label() const override { return label_; }
    [[nodiscard]] bool alive() const override { return window_ != nullptr; }
    void on_close_requested(std::function<void(CloseRequest&)> callback) override
    {
        on_close_ = std::move(callback);
    }
    void on_event(std::function<void(const WindowEvent&)> callback) override
    {
        on_event_ = std::move(callback);
    }
    void create_web_view(WebViewOptions options,
                         std::function<void(base::Result<std::shared_ptr<WebView>>)> done) override;

    void set_title(const std::string& title) override
    {
        if (alive()) {
            ::SetWindowTextW(window_, to_wide(title).c_str());
        }
    }
    [[nodiscard]] std::string title() const override
    {
        if (!alive()) {
            return {};
        }
        // One character more than the reported length leaves room for the terminator. The second
        // call returns the count without it, and the resize cuts the text to that.
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window_)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(::GetWindowTextW(window_, text.data(), static_cast<int>(text.size()))));
        return to_utf8(text);
    }

    void maximize() override
    {
        if (!alive()) {
            return;
        }
        // SW_MAXIMIZE would also make a hidden window appear, so the wish is kept until show().
        if (::IsWindowVisible(window_) != FALSE) {
            ::ShowWindow(window_, SW_MAXIMIZE);
        } else {
            maximize_on_show_ = true;
        }
    }
    void unmaximize() override
    {
        if (!alive()) {
            return;
        }
        // A maximise still waiting for show() is cancelled too.
        maximize_on_show_ = false;
        if (::IsZoomed(window_) != FALSE) {
            ::ShowWindow(window_, ::IsWindowVisible(window_) != FALSE ? SW_RESTORE : SW_HIDE);
        }
    }
    [[nodiscard]] bool is_maximized() const override { return alive() && ::IsZoomed(window_) != FALSE; }

    [[nodiscard]] LogicalSize inner_size() const override
    {
        if (!alive()) {
            return {};
        }
        const auto size = client_size();
        // Undoes the DPI scaling: a client area 1200 pixels wide at scale 1.5 is 800 logical
        // pixels.
        const double scale = scale_factor();
        return {size.width / scale, size.height / scale};
    }
    void set_inner_size(LogicalSize size) override;
    [[nodiscard]] double scale_factor() const override
    {
        return alive() ? ::GetDpiForWindow(window_) / base_dpi : 1.0;
    }

    // A remembered maximise is used up by the first show, so later calls leave the window in
    // whatever state it has by then.
    void show() override
    {
        if (alive()) {
            ::ShowWindow(window_, std::exchange(maximize_on_show_, false) ? SW_SHOWMAXIMIZED : SW_SHOW);
        }
    }
    void hide() override
    {
        if (alive()) {
            ::ShowWindow(window_, SW_HIDE);
        }
    }
    [[nodiscard]] bool is_visible() const override { return alive() && ::IsWindowVisible(window_) != FALSE; }
    void focus() override
    {
        if (!alive()) {
            return;
        }
        // A minimised window could take the foreground and still show nothing, so it is restored
        // first.
        if (::IsIconic(window_) != FALSE) {
            ::ShowWindow(window_, SW_RESTORE);
        }
        // The system may refuse to move the foreground away from another program;
        // the taskbar button flashes instead.
        ::SetForegroundWindow(window_);
        ::SetFocus(window_);
    }
    void set_taskbar_progress(const TaskbarProgress& progress) override
    {
        if (alive()) {
            win32::set_taskbar_progress(window_, progress.fraction);
        }
    }
    // Asynchronous, as a click on the close button is: the request is answered from
    // the loop, never inside the caller's own code.
    void close() override
    {
        if (alive()) {
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
        }
    }
    // Goes straight to destruction: no WM_CLOSE is sent, so the close callback is not asked and
    // cannot prevent it.
    void destroy() override
    {
        if (alive()) {
            ::DestroyWindow(window_);
        }
    }

    [[nodiscard]] PhysicalPosition inner_position() const override
    {
        // The client area's own origin, turned into screen coordinates below; a window that is
        // gone answers 0, 0.
        POINT corner{0, 0};
        if (alive()) {
            ::ClientToScreen(window_, &corner);
        }
        return {corner.x, corner.y};
    }
    [[nodiscard]] PhysicalPosition outer_position() const override
    {
        const RECT outer = window_rect();
        return {outer.left, outer.top};
    }
    [[nodiscard]] PhysicalSize physical_inner_size() const override
    {
        return alive() ? client_size() : PhysicalSize{};
    }
    [[nodiscard]] PhysicalSize outer_size() const override
    {
        const RECT outer = window_rect();
        return {outer.right - outer.left, outer.bottom - outer.top};
    }
    void set_outer_position(PhysicalPosition position) override
    {
        if (alive()) {
            ::SetWindowPos(window_, nullptr, position.x, position.y, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    [[nodiscard]] bool flag(WindowFlag flag) const override;
    void set_flag(WindowFlag flag, bool on) override;

    // A theme set for this window wins over the system's.
    [[nodiscard]] Theme theme() const override { return options_.theme.value_or(theme_); }
    void set_theme(std::optional<Theme> theme) override
    {
        // Stored apart from `theme_`, so an empty value drops the override and the window goes
        // back to the system's theme at once.
        options_.theme = theme;
        if (alive()) {
            apply_theme(theme.value_or(theme_));
        }
    }

    [[nodiscard]] std::optional<Monitor> current_monitor() const override
    {
        // DEFAULTTONULL keeps a window that lies on no monitor from being counted as on the
        // nearest one.
        return alive() ? monitor_of(::MonitorFromWindow(window_, MONITOR_DEFAULTTONULL)) : std::nullopt;
    }

    base::Result<void> start_dragging() override
    {
        if (!alive()) {
            return base::fail("the window is gone");
        }
        // A move started without a pressed button would follow the pointer until
        // the next click.
        const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
        // The high bit means the button is down now. The key state reports physical buttons, so
        // with swapped buttons the primary one is the right.
        if ((::GetAsyncKeyState(primary) & 0x8000) == 0) {
            return base::fail("no pointer button is down");
        }
        POINT point{};
        ::GetCursorPos(&point);
        // The system's own move loop, as a press on the caption starts it.
        ::ReleaseCapture();
        ::PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
        return {};
    }

    // Win32Window
    [[nodiscard]] HWND handle() const override { return window_; }
    void set_menu_bar(HMENU menu) override
    {
        if (alive()) {
            ::SetMenu(window_, menu);
            ::DrawMenuBar(window_);
            // Adding or removing a menu bar changes the height of the client area, and the web
            // views have to fill what remains.
            layout_web_views();
        }
    }
    void on_menu_command(std::function<bool(UINT command)> handler) override
    {
        // The handler gets the menu item's identifier and returns true when it dealt with it;
        // otherwise the message goes on to the default procedure.
        on_menu_command_ = std::move(handler);
    }

  private:
    [[nodiscard]] RECT window_rect() const
    {
        RECT outer{};
        if (alive()) {
            ::GetWindowRect(window_, &outer);
        }
        return outer;
    }

    // Applies the abilities held in options_ to the frame, keeping the window's
    // visibility and its maximised or minimised state.
    void restyle()
    {
        // These bits are the window's present state, which frame_style() knows nothing of.
        // Building the style without them would mark a visible, maximised or disabled window as
        // none of these.
        constexpr DWORD kept = WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_DISABLED;
        // In fullscreen the frame bits stay off whatever the options say. An ability changed
        // meanwhile is only stored in `options_` and shows when set_fullscreen(false) calls this
        // again. The system caches the frame, so SWP_FRAMECHANGED below is needed for a new style
        // to take effect.
        const DWORD style = fullscreen_
                                ? (this->style() & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) | WS_POPUP
                                : frame_style(options_) | (this->style() & kept);
        ::SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(style));
        ::SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    void set_fullscreen(bool on)
    {
        // A repeated request must stop here: entering twice would overwrite the saved placement
        // with the fullscreen one.
        if (on == fullscreen_) {
            return;
        }
        if (on) {
            // The system requires the length to be filled in before the call. The placement is
            // taken while the window still has its frame and its normal place.
            windowed_.length = sizeof windowed_;
            ::GetWindowPlacement(window_, &windowed_);
            // Set before restyle(), which reads it to choose between the frameless style and the
            // one built from the options.
            fullscreen_ = true;
            restyle();
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
            // The full monitor rectangle, not the work area, so the window covers the taskbar's
            // space as well.
            const RECT& area = monitor.rcMonitor;
            ::SetWindowPos(window_, nullptr, area.left, area.top, area.right - area.left,
                           area.bottom - area.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            return;
        }
        fullscreen_ = false;
        restyle();
        if (windowed_.length != 0) {
            ::SetWindowPlacement(window_, &windowed_);
        }
    }

    [[nodiscard]] DWORD style() const { return static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)); }
    [[nodiscard]] DWORD ex_style() const
    {
        return static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE));
    }

    [[nodiscard]] PhysicalSize client_size() const
    {
        RECT client{};
        ::GetClientRect(window_, &client);
        return {client.right - client.left, client.bottom - client.top};
    }

    // The outer size of a window whose client area is `size` logical pixels at `dpi`.
    [[nodiscard]] SIZE outer_size(LogicalSize size, UINT dpi) const
    {
        // Starts from the client area, 800 by 600 at 144 DPI being 1200 by 900, and lets the
        // system add the frame, caption and menu row the window has now. The left and top edges
        // can become negative, so the size is taken as a difference.
        RECT rect{0, 0, to_physical(size.width, dpi), to_physical(size.height, dpi)};
        ::AdjustWindowRectExForDpi(&rect, style(), ::GetMenu(window_) != nullptr ? TRUE : FALSE, ex_style(),
                                   dpi);
        return {rect.right - rect.left, rect.bottom - rect.top};
    }

    void emit(const WindowEvent& event)
    {
        if (!on_event_) {
            return;
        }
        // The callback may drop the last owner; a window being destroyed by its
        // destructor has none left and reports nothing.
        if (auto keep = weak_from_this().lock()) {
            on_event_(event);
        }
    }

    // Gives each web view the whole client area. It has to run whenever that area may have
    // changed: on a resize, with a new menu bar and after a web view is added.
    void layout_web_views()
    {
        RECT client{};
        ::GetClientRect(window_, &client);
        for (const auto& view : web_views_) {
            view->set_bounds(client);
        }
    }

    void apply_theme(Theme theme)
    {
        const BOOL dark = theme == Theme::dark ? TRUE : FALSE;
        ::DwmSetWindowAttribute(window_, dwm_use_immersive_dark_mode, &dark, sizeof dark);
    }

    void on_size(WPARAM kind)
    {
        layout_web_views();
        // Minimising is not reported as a resize. `last_size_` keeps the earlier value, so
        // restoring to the same size reports nothing either.
        if (kind == SIZE_MINIMIZED) {
            return;
        }
        const auto size = client_size();
        if (!last_size_ || *last_size_ != size) {
            last_size_ = size;
            emit(window_event::Resized{size});
        }
    }

    void on_move()
    {
        // A minimised window is parked far off the screen, and that position must not be reported
        // or remembered.
        if (::IsIconic(window_) != FALSE) {
            return;
        }
        RECT outer{};
        ::GetWindowRect(window_, &outer);
        const PhysicalPosition position{outer.left, outer.top};
        if (!last_position_ || *last_position_ != position) {
            last_position_ = position;
            emit(window_event::Moved{position});
        }
    }

    void on_close()
    {
        CloseRequest request;
        if (on_close_) {
            auto keep = weak_from_this().lock();
            on_close_(request);
        }
        if (!request.prevented() && alive()) {
            ::DestroyWindow(window_);
        }
    }

    void on_settings_changed(LPARAM lparam)
    {
        // The message carries the name of the changed area, or null. "ImmersiveColorSet" is the
        // one sent when the app colour mode changes; other settings are ignored.
        const auto* area = reinterpret_cast<const wchar_t*>(lparam);
        if (area == nullptr || std::wstring_view(area) != L"ImmersiveColorSet") {
            return;
        }
        const Theme theme = system_theme();
        // A window with its own theme keeps its title bar. `theme_` is still updated below, so
        // that dropping the override later finds the system's current theme.
        if (!options_.theme) {
            apply_theme(theme);
        }
        if (theme != theme_) {
            theme_ = theme;
            emit(window_event::ThemeChanged{theme});
        }
    }

    // The options limit the client area while the system wants limits for the whole window, so
    // each is converted at the present DPI. A limit that is not set leaves the system's own value
    // in place.
    void on_min_max_info(MINMAXINFO& info) const
    {
        const UINT dpi = ::GetDpiForWindow(window_);
        if (options_.min_inner_size) {
            const SIZE outer = outer_size(*options_.min_inner_size, dpi);
            info.ptMinTrackSize = {outer.cx, outer.cy};
        }
        if (options_.max_inner_size) {
            const SIZE outer = outer_size(*options_.max_inner_size, dpi);
            info.ptMaxTrackSize = {outer.cx, outer.cy};
        }
    }

    // The web views go with the window; their runtime objects go first, while the
    // hosting child windows still exist.
    void on_destroy()
    {
        // The list is emptied before the first view closes, so a size or focus message arriving
        // meanwhile finds no view to touch.
        auto views = std::move(web_views_);
        for (const auto& view : views) {
            view->close();
        }
    }

    void on_gone()
    {
        // Cleared first, so alive() is already false when the Destroyed callback runs.
        window_ = nullptr;
        if (owner_ != nullptr) {
            ::DestroyWindow(std::exchange(owner_, nullptr));
        }
        // The icon was handed to the window, so it is destroyed only after the window is gone.
        if (icon_ != nullptr) {
            ::DestroyIcon(std::exchange(icon_, nullptr));
        }
        // Comes last because the callback may drop the last owner, and this object is then deleted
        // when emit() returns.
        emit(window_event::Destroyed{});
    }

    LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

    std::shared_ptr<UiQueue> queue_;
    std::string label_;
    // The current abilities and theme override, not just the creation request: set_flag() and
    // set_theme() change them, and restyle() and the message handler read them.
    WindowOptions options_;
    HWND window_ = nullptr;
    HWND owner_ = nullptr;  // hidden owner that keeps a window off the taskbar
    HICON icon_ = nullptr;
    // A maximise asked for while hidden; show() carries it out and unmaximize() cancels it.
    bool maximize_on_show_ = false;
    bool fullscreen_ = false;
    WINDOWPLACEMENT windowed_{};  // where a fullscreen window returns to
    // The system's theme as last seen, kept up to date even while `options_.theme` overrides it.
    Theme theme_ = Theme::light;
    // The size and position last reported, so repeated messages with the same values raise no
    // event.
    std::optional<PhysicalSize> last_size_;
    std::optional<PhysicalPosition> last_position_;
    // Shared with whoever received them from create_web_view(); the window's share ends in
    // on_destroy().
    std::vector<std::shared_ptr<HostedWebView>> web_views_;
    std::function<void(CloseRequest&)> on_close_;
    std::function<void(const WindowEvent&)> on_event_;
    std::function<bool(UINT)> on_menu_command_;
};

// Ties the native window to its object. create() passes the object as the creation parameter,
// WM_NCCREATE stores it in the user data, later messages read it back from there, and WM_NCDESTROY
// cuts the tie.
LRESULT CALLBACK WindowWin32::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<WindowWin32*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        // Set here rather than from CreateWindowExW's result, because more messages arrive before
        // that call returns and their handlers use `window_`.
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<WindowWin32*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    // Some messages, WM_GETMINMAXINFO among them, arrive before WM_NCCREATE, when no object is
    // attached yet.
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wparam, lparam);
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // The default handling and its result are taken before on_gone(), after which the object
        // may no longer exist.
        const LRESULT result = ::DefWindowProcW(window, message, wparam, lparam);
        self->on_gone();
        return result;
    }
    return self->handle_message(message, wparam, lparam);
}

// A case that returns has dealt with the message; one that breaks lets the default procedure see
// it as well.
LRESULT WindowWin32::handle_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_SIZE:
        on_size(wparam);
        return 0;
    case WM_MOVE:
        on_move();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wparam) == WA_INACTIVE) {
            emit(window_event::Blurred{});
        } else {
            emit(window_event::Focused{});
        }
        // The default procedure gives an activated window the keyboard focus, which then arrives
        // as WM_SETFOCUS below.
        break;
    case WM_SETFOCUS:
        // Keyboard focus belongs in the page, not in the empty frame around it.
        if (!web_views_.empty()) {
            web_views_.front()->focus();
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        // The system suggests a rectangle scaled for the new DPI. It is applied before the event
        // is raised, so the event carries the new client size; a DPI of 144 is reported as scale
        // 1.5.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        emit(window_event::ScaleChanged{HIWORD(wparam) / base_dpi, client_size()});
        return 0;
    }
    case WM_GETMINMAXINFO:
        on_min_max_info(*reinterpret_cast<MINMAXINFO*>(lparam));
        return 0;
    case WM_WINDOWPOSCHANGING:
        // Each change of position or order is rewritten to end at the bottom. SWP_NOZORDER has to
        // be cleared, or the system would ignore the new place in the order.
        if (options_.always_on_bottom) {
            auto* position = reinterpret_cast<WINDOWPOS*>(lparam);
            position->hwndInsertAfter = HWND_BOTTOM;
            position->flags &= ~static_cast<UINT>(SWP_NOZORDER);
        }
        break;
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing. This stops only the user's ways of closing; close() posts WM_CLOSE, which does
    // not pass here.
    case WM_SYSCOMMAND:
        // Without a close button, Alt+F4 and the system menu do not close either.
        if ((wparam & 0xFFF0) == SC_CLOSE && !options_.closable) {
            return 0;
        }
        break;
    case WM_COMMAND:
        // A menu bar choice: no notification code, no control.
        if (HIWORD(wparam) == 0 && lparam == 0 && on_menu_command_) {
            auto keep = shared_from_this();  // the command may close the window
            if (on_menu_command_(LOWORD(wparam))) {
                return 0;
            }
        }
        break;
    case WM_CLOSE:
        on_close();
        return 0;
    // No quit message is posted, so destroying a window does not by itself end the message loop.
    case WM_DESTROY:
        on_destroy();
        return 0;
    case WM_SETTINGCHANGE:
        on_settings_changed(lparam);
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wparam, lparam);
}

// Creates the native window invisible and at a default place, because its DPI is known only once
// it is on a monitor. It is then sized and placed, given its icon, theme and other traits, made
// fullscreen if asked, and shown last, so that the user does not see the steps in between.
base::Result<void> WindowWin32::create()
{
    const WindowOptions& options = options_;
    const DWORD style = frame_style(options);
    DWORD ex_style = 0;
    if (options.always_on_top) {
        ex_style |= WS_EX_TOPMOST;
    }
    if (!options.focusable) {
        ex_style |= WS_EX_NOACTIVATE;
    }
    if (options.skip_taskbar) {
        // An owned window gets no taskbar button, and a hidden owner shows nothing.
        owner_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, owner_class_name, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, this_module(), nullptr);
    }

    // The last argument reaches window_proc, which fills in `window_`; the returned handle is
    // therefore only tested for failure.
    if (::CreateWindowExW(ex_style, window_class_name, to_wide(options.title).c_str(), style, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, this_module(),
                          this) == nullptr) {
        return base::fail("cannot create the window (error {})", ::GetLastError());
    }

    // Sizes and positions are logical: scaled by the DPI of the monitor the window
    // landed on.
    const UINT dpi = ::GetDpiForWindow(window_);
    // The frame is measured from the window's real style, so this has to follow its creation.
    const SIZE outer = outer_size(options.inner_size, dpi);
    RECT placed{};
    ::GetWindowRect(window_, &placed);
    POINT origin{placed.left, placed.top};
    // An explicit position wins over centring, and with neither the window stays where the system
    // put it.
    if (options.position) {
        origin = {to_physical(options.position->x, dpi), to_physical(options.position->y, dpi)};
    } else if (options.center) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& work = monitor.rcWork;
        // Centred in the work area, which leaves out the taskbar: a width of 1920 and a window of
        // 1200 leave (1920 - 1200) / 2 = 360 on each side. Adding the area's own left and top
        // matters on monitors that do not start at 0, 0.
        origin = {work.left + (work.right - work.left - outer.cx) / 2,
                  work.top + (work.bottom - work.top - outer.cy) / 2};
    }
    ::SetWindowPos(window_, nullptr, origin.x, origin.y, outer.cx, outer.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);

    if (options.icon) {
        // Kept for as long as the window uses it and destroyed in on_gone(). If no icon could be
        // made, the one from the window class stays.
        icon_ = make_icon(*options.icon);
        if (icon_ != nullptr) {
            ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
            ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
        }
    }
    // Greys out the close button and the menu entry; the WM_SYSCOMMAND case in the message handler
    // refuses the command itself.
    if (!options.closable) {
        ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    }
    if (options.hidden_title) {
        // The first value holds the flags and the second the mask of flags to change, so other
        // title bar options stay as they are.
        WTA_OPTIONS hide{WTNCA_NODRAWCAPTION, WTNCA_NODRAWCAPTION};
        ::SetWindowThemeAttribute(window_, WTA_NONCLIENT, &hide, sizeof hide);
    }
    theme_ = system_theme();
    // `theme_` records the system's theme in any case, while the title bar follows the window's
    // own choice if there is one.
    apply_theme(options.theme.value_or(theme_));
    if (options.content_protected) {
        // Windows before 10 version 2004 know only the monitor-only affinity (the
        // content shows black in captures); that is the fallback.
        if (::SetWindowDisplayAffinity(window_, WDA_EXCLUDEFROMCAPTURE) == FALSE) {
            ::SetWindowDisplayAffinity(window_, WDA_MONITOR);
        }
    }
    // Puts the window at the bottom for the first time; the WM_WINDOWPOSCHANGING case holds it
    // there afterwards.
    if (options.always_on_bottom) {
        ::SetWindowPos(window_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    fullscreen_ = options.fullscreen;
    if (options.fullscreen) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
        ::SetWindowLongPtrW(
            window_, GWL_STYLE,
            static_cast<LONG_PTR>((style & ~static_cast<DWORD>(WS_OVERLAPPEDWINDOW)) | WS_POPUP));
        const RECT& area = monitor.rcMonitor;
        ::SetWindowPos(window_, nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }

    // The restore size is the size set above; maximising keeps it for later.
    const bool maximized = options.maximized && !options.fullscreen;
    if (options.visible) {
        // Taking the focus needs both options: a window that cannot be focused is shown without
        // activation even when focus was asked for.
        const bool activate = options.focus && options.focusable;
        ::ShowWindow(window_, maximized ? SW_SHOWMAXIMIZED : activate ? SW_SHOW : SW_SHOWNOACTIVATE);
        if (activate) {
            ::SetForegroundWindow(window_);
        }
        ::UpdateWindow(window_);
    } else {
        // Maximising now would make the hidden window appear, so it waits for the first show().
        maximize_on_show_ = maximized;
    }
    return {};
}

void WindowWin32::set_inner_size(LogicalSize size)
{
    if (!alive()) {
        return;
    }
    // Converted with the window's present style, menu and DPI, so the client area, not the outer
    // frame, gets the requested size.
    const SIZE outer = outer_size(size, ::GetDpiForWindow(window_));
    if (::IsZoomed(window_) != FALSE) {
        // A maximised window keeps its size; the new one is where it restores to.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        ::GetWindowPlacement(window_, &placement);
        // Only the right and bottom edges move: with the left edge at 100 and an outer width of
        // 1200, the restored window ends at 1300 and keeps its corner.
        placement.rcNormalPosition.right = placement.rcNormalPosition.left + outer.cx;
        placement.rcNormalPosition.bottom = placement.rcNormalPosition.top + outer.cy;
        ::SetWindowPlacement(window_, &placement);
        return;
    }
    ::SetWindowPos(window_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Abilities are answered from `options_`, so they read the same in fullscreen, when the frame
// lacks them. States that the user or the system can change, such as minimised, focused or
// enabled, are asked of the window itself.
bool WindowWin32::flag(WindowFlag flag) const
{
    if (!alive()) {
        return false;
    }
    switch (flag) {
    case WindowFlag::fullscreen:
        return fullscreen_;
    case WindowFlag::minimized:
        return ::IsIconic(window_) != FALSE;
    case WindowFlag::maximized:
        return is_maximized();
    case WindowFlag::focused:
        return ::GetForegroundWindow() == window_;
    case WindowFlag::decorated:
        return options_.decorations;
    case WindowFlag::resizable:
        return options_.resizable;
    case WindowFlag::maximizable:
        return options_.maximizable;
    case WindowFlag::minimizable:
        return options_.minimizable;
    case WindowFlag::closable:
        return options_.closable;
    case WindowFlag::visible:
        return is_visible();
    case WindowFlag::enabled:
        return ::IsWindowEnabled(window_) != FALSE;
    case WindowFlag::always_on_top:
        return (ex_style() & WS_EX_TOPMOST) != 0;
    }
    return false;
}

// Abilities are stored first and then applied by restyle(), which builds the frame from
// `options_`; the other flags act on the window directly. A window that is gone ignores the call
// and stores nothing.
void WindowWin32::set_flag(WindowFlag flag, bool on)
{
    if (!alive()) {
        return;
    }
    switch (flag) {
    case WindowFlag::fullscreen:
        set_fullscreen(on);
        break;
    case WindowFlag::minimized:
        // Restoring is limited to a minimised window, because SW_RESTORE would also bring a
        // maximised one back to its normal size.
        if (on) {
            ::ShowWindow(window_, SW_MINIMIZE);
        } else if (::IsIconic(window_) != FALSE) {
            ::ShowWindow(window_, SW_RESTORE);
        }
        break;
    case WindowFlag::maximized:
        on ? maximize() : unmaximize();
        break;
    case WindowFlag::focused:
        // There is no counterpart for switching focus off, so false does nothing.
        if (on) {
            focus();
        }
        break;
    case WindowFlag::decorated:
        options_.decorations = on;
        restyle();
        break;
    case WindowFlag::resizable:
        options_.resizable = on;
        restyle();
        break;
    case WindowFlag::maximizable:
        options_.maximizable = on;
        restyle();
        break;
    case WindowFlag::minimizable:
        options_.minimizable = on;
        restyle();
        break;
    case WindowFlag::closable:
        // The stored value is what the WM_SYSCOMMAND case checks; the menu entry below shows the
        // same state to the user.
        options_.closable = on;
        ::EnableMenuItem(::GetSystemMenu(window_, FALSE), SC_CLOSE,
                         MF_BYCOMMAND | (on ? MF_ENABLED : MF_DISABLED | MF_GRAYED));
        break;
    case WindowFlag::visible:
        on ? show() : hide();
        break;
    case WindowFlag::enabled:
        ::EnableWindow(window_, on ? TRUE : FALSE);
        break;
    // Topmost is a place in the window order, so it is changed through SetWindowPos; writing the
    // style bit alone would not move the window.
    case WindowFlag::always_on_top:
        ::SetWindowPos(window_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    }
}

// Makes a web view in this window and reports through `done`: with the view, the runtime's error,
// or a failure when the window has gone. The window is checked twice, once when the posted task
// runs and again when the runtime has answered, since it may close during either wait.
void WindowWin32::create_web_view(WebViewOptions options,
                                  std::function<void(base::Result<std::shared_ptr<WebView>>)> done)
{
    // The runtime answers later in any case; starting from a posted task as well
    // keeps the caller's own set-up out of the runtime's way and answers a window
    // that went in between.
    std::weak_ptr<WindowWin32> weak = weak_from_this();
    // The task holds the window weakly, so a pending request does not keep a window alive that its
    // owners have dropped.
    queue_->post([weak, options = std::move(options), done = std::move(done)]() mutable {
        auto self = weak.lock();
        if (!self || !self->alive()) {
            done(base::fail("the window is gone"));
            return;
        }
        RECT client{};
        ::GetClientRect(self->window_, &client);
        // Holds the queue weakly as well: a task posted after the queue has gone is dropped.
        PostToUi post = [queue = std::weak_ptr<UiQueue>(self->queue_)](std::function<void()> task) {
            if (auto alive = queue.lock()) {
                alive->post(std::move(task));
            }
        };
        create_hosted_web_view(
            self->window_, client, std::move(options), std::move(post),
            [weak, done = std::move(done)](base::Result<std::shared_ptr<HostedWebView>> made) {
                if (!made) {
                    done(std::unexpected(made.error()));
                    return;
                }
                // The window may have closed while the runtime worked. The finished view is then
                // closed rather than handed out, as it has no window to live in.
                auto window = weak.lock();
                if (!window || !window->alive()) {
                    (*made)->close();
                    done(base::fail("the window is gone"));
                    return;
                }
                // Added before the layout call below, which reaches only the views in this list.
                window->web_views_.push_back(*made);
                // Drops are passed on as events of the window. The callback holds the window
                // weakly, because the window already owns the view and a strong pointer back could
                // keep both alive.
                if (window->options_.drag_drop_enabled) {
                    (*made)->watch_file_drops([weak](const WindowEvent& event) {
                        if (auto alive = weak.lock()) {
                            alive->emit(event);
                        }
                    });
                }
                // The window may have changed size while the runtime was busy.
                window->layout_web_views();
                // Called last, when the view is in the list and has its size, so the receiver can
                // use it straight away. The window keeps its own share.
                done(std::shared_ptr<WebView>(std::move(*made)));
            });
    });
}

// Registering again is harmless (the class exists); any other failure is not.
base::Result<void> register_class(const wchar_t* name, WNDPROC procedure, bool with_icon)
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = this_module();
    window_class.lpszClassName = name;
    window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    // A system colour given in place of a brush must be its index plus one.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (with_icon) {
        // The program's own icon (resource 1) is every window's default.
        HMODULE program = ::GetModuleHandleW(nullptr);
        // LR_SHARED leaves the icon with the system, so it is not destroyed here. A program
        // without that resource gets null, and the system's default icon is used.
        window_class.hIcon = static_cast<HICON>(
            ::LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        window_class.hIconSm = static_cast<HICON>(::LoadImageW(program, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                               ::GetSystemMetrics(SM_CXSMICON),
                                                               ::GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    }
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return base::fail("cannot register the window class (error {})", ::GetLastError());
    }
    return {};
}

}  // namespace

// The entry point for making a window. The thread and the icon are checked before anything is
// created, so those failures leave nothing to undo.
base::Result<std::shared_ptr<Window>> create_win32_window(const std::shared_ptr<UiQueue>& queue,
                                                          const WindowOptions& options)
{
    // A window belongs to the thread that creates it and receives its messages there, so it has to
    // be the thread that runs the loop.
    if (!queue->on_ui_thread()) {
        return base::fail("windows can only be created on the user-interface thread");
    }
    if (options.icon) {
        // Done ahead of make_icon(), which copies the pixels without checks of its own.
        if (auto checked = check_icon(*options.icon); !checked) {
            return std::unexpected(checked.error());
        }
    }
    // Both classes are registered before the loop looks at either result, and this repeats for
    // each window. The owner class is needed only for windows kept off the taskbar.
    for (const auto& registered : {register_class(window_class_name, &WindowWin32::window_proc, true),
                                   register_class(owner_class_name, &WindowWin32::owner_proc, false)}) {
        if (!registered) {
            return std::unexpected(registered.error());
        }
    }
    auto window = std::make_shared<WindowWin32>(queue, options);
    // On failure the only shared_ptr goes out of scope here, and the object is destroyed with it.
    if (auto created = window->create(); !created) {
        return std::unexpected(created.error());
    }
    return window;
}

}  // namespace velquora::platform::win32
