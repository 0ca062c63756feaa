#pragma once
// A recording stand-in for the toolkit, for tests of the layers above that need no
// display. It keeps what it was asked to do (windows and their options, web views
// with their scripts and schemes, scripts evaluated, navigations) and lets a test
// drive what the user or the page would do (a close request, a scheme request, a
// message, a page load, a window event).
//
// The UI thread is the thread that made the FakeToolkit. Tasks posted from any
// thread run in order when the test calls run_pending() or run().

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/toolkit.hpp"

namespace velquora::platform::fake {

class FakeWebView;
class FakeWindow;

// The answer to one request delivered by a test; filled by the responder, possibly
// from another thread.
class SchemeExchange {
  public:
    // The response, once answered.
    [[nodiscard]] std::optional<SchemeResponse> response() const;
    // Waits up to `timeout` for the answer.
    [[nodiscard]] std::optional<SchemeResponse> wait(std::chrono::milliseconds timeout) const;
    [[nodiscard]] int answers() const;  // how many times a response arrived (1 at most)

    void store(SchemeResponse response);

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::optional<SchemeResponse> response_;
    int answers_ = 0;
};

struct PendingScript {
    std::string script;
    std::function<void(base::Result<std::string>)> done;  // empty: fire and forget
};

class FakeWebView final : public WebView {
  public:
    FakeWebView(WebViewOptions options, std::thread::id ui_thread);

    // WebView
    [[nodiscard]] const std::string& label() const override { return options_.label; }
    [[nodiscard]] SchemeForm scheme_form() const override { return form_; }
    [[nodiscard]] std::string url() const override;
    void evaluate_script(std::string script) override;
    void evaluate_script(std::string script, std::function<void(base::Result<std::string>)> done) override;
    base::Result<void> navigate(const std::string& url) override;
    void reload() override;
    void go_back() override;
    [[nodiscard]] double zoom() const override { return zoom_; }
    base::Result<void> set_zoom(double factor) override;
    void open_devtools() override { ++devtools_opened_; }
    void focus() override {}
    [[nodiscard]] PhysicalPosition position() const override { return {}; }
    [[nodiscard]] PhysicalSize size() const override { return view_size_; }
    void set_size(PhysicalSize size) { view_size_ = size; }

    // What was asked of it.
    [[nodiscard]] const WebViewOptions& options() const { return options_; }
    [[nodiscard]] std::vector<std::string> evaluated_scripts() const;
    [[nodiscard]] std::vector<std::string> navigations() const;
    [[nodiscard]] int reloads() const { return reloads_; }
    [[nodiscard]] int back_navigations() const { return backs_; }
    [[nodiscard]] int devtools_opened() const { return devtools_opened_; }

    // Driving it as the page would. Each calls the matching callback at once.
    // A request for a scheme the view did not register is answered 404 here, as a
    // stand-in for "not intercepted".
    std::shared_ptr<SchemeExchange> deliver_scheme_request(SchemeRequest request);
    void deliver_message(WebMessage message);
    void deliver_page_load(PageLoadPhase phase, std::string url);
    void deliver_process_gone(ProcessGone reason);
    // Completes the oldest evaluation that asked for a result; false when none.
    bool complete_script(base::Result<std::string> result);

    void set_scheme_form(SchemeForm form) { form_ = form; }

  private:
    WebViewOptions options_;
    std::thread::id ui_thread_;
    SchemeForm form_ = SchemeForm::native;
    mutable std::mutex mutex_;
    std::string url_;
    std::vector<std::string> evaluated_;
    std::deque<std::function<void(base::Result<std::string>)>> pending_;
    std::vector<std::string> navigations_;
    double zoom_ = 1.0;
    int reloads_ = 0;
    int backs_ = 0;
    int devtools_opened_ = 0;
    PhysicalSize view_size_{800, 600};
};

class FakeToolkit;

class FakeWindow final : public Window, public std::enable_shared_from_this<FakeWindow> {
  public:
    FakeWindow(FakeToolkit& toolkit, WindowOptions options);

    // Window
    [[nodiscard]] const std::string& label() const override { return options_.label; }
    [[nodiscard]] bool alive() const override { return alive_; }
    void on_close_requested(std::function<void(CloseRequest&)> callback) override;
    void on_event(std::function<void(const WindowEvent&)> callback) override;
    void create_web_view(WebViewOptions options,
                         std::function<void(base::Result<std::shared_ptr<WebView>>)> done) override;
    void set_title(const std::string& title) override { title_ = title; }
    [[nodiscard]] std::string title() const override { return title_; }
    void maximize() override { maximized_ = true; }
    void unmaximize() override { maximized_ = false; }
    [[nodiscard]] bool is_maximized() const override { return maximized_; }
    [[nodiscard]] LogicalSize inner_size() const override { return size_; }
    void set_inner_size(LogicalSize size) override { size_ = size; }
    [[nodiscard]] double scale_factor() const override { return scale_; }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    [[nodiscard]] bool is_visible() const override { return visible_; }
    void focus() override { ++focus_requests_; }
    void set_taskbar_progress(const TaskbarProgress& progress) override { progress_.push_back(progress); }
    void close() override { request_close(); }
    void destroy() override;
    // The frame is 0 pixels wide on the sides and `title_bar` high at the top; the
    // scale factor is set_scale_factor's.
    [[nodiscard]] PhysicalPosition inner_position() const override
    {
        return {position_.x, position_.y + title_bar};
    }
    [[nodiscard]] PhysicalPosition outer_position() const override { return position_; }
    [[nodiscard]] PhysicalSize physical_inner_size() const override;
    [[nodiscard]] PhysicalSize outer_size() const override;
    void set_outer_position(PhysicalPosition position) override { position_ = position; }
    [[nodiscard]] bool flag(WindowFlag flag) const override;
    void set_flag(WindowFlag flag, bool on) override;
    [[nodiscard]] Theme theme() const override { return theme_.value_or(Theme::light); }
    void set_theme(std::optional<Theme> theme) override { theme_ = theme; }
    [[nodiscard]] std::optional<Monitor> current_monitor() const override;
    base::Result<void> start_dragging() override
    {
        ++drags_;
        return {};
    }
    static constexpr std::int32_t title_bar = 30;

    // What was asked of it.
    [[nodiscard]] const WindowOptions& options() const { return options_; }
    [[nodiscard]] const std::vector<std::shared_ptr<FakeWebView>>& web_views() const { return web_views_; }
    [[nodiscard]] int focus_requests() const { return focus_requests_; }
    [[nodiscard]] const std::vector<TaskbarProgress>& taskbar_progress() const { return progress_; }
    [[nodiscard]] int drags() const { return drags_; }
    void set_scale_factor(double scale) { scale_ = scale; }

    // Driving it as the user would: asks to close; true when the window closed.
    bool request_close();
    void emit(const WindowEvent& event);

  private:
    FakeToolkit& toolkit_;
    WindowOptions options_;
    std::string title_;
    LogicalSize size_;
    bool maximized_ = false;
    bool visible_ = false;
    bool alive_ = true;
    int focus_requests_ = 0;
    std::function<void(CloseRequest&)> on_close_;
    std::function<void(const WindowEvent&)> on_event_;
    std::vector<std::shared_ptr<FakeWebView>> web_views_;
    std::vector<TaskbarProgress> progress_;
    double scale_ = 1.0;
    PhysicalPosition position_;
    std::optional<Theme> theme_;
    std::map<WindowFlag, bool> flags_;
    int drags_ = 0;
};

// A dialog the program asked for, with the label of the window it was given as
// parent (empty for none) and whether the request came on the UI thread.
template <typename Request> struct ShownDialog {
    Request request;
    std::string parent;
    bool on_ui_thread = false;
};

class FakeToolkit final : public Toolkit {
  public:
    FakeToolkit();

    // Toolkit
    int run() override;
    void quit(int status) override;
    void post(std::function<void()> task) override;
    void discard_tasks() override;
    [[nodiscard]] bool is_ui_thread() const override { return std::this_thread::get_id() == ui_thread_; }
    base::Result<std::shared_ptr<Window>> create_window(const WindowOptions& options) override;
    [[nodiscard]] std::string locale_language() const override { return language_; }
    [[nodiscard]] base::Result<UserFolders> user_folders() const override { return folders_; }
    base::Result<void> set_app_menu(const Menu& menu) override;
    base::Result<void> popup_menu(Window& window, const Menu& menu) override;
    base::Result<void> popup_menu_at(Window& window, const Menu& menu, const MenuPosition& at) override;
    void on_menu_event(MenuEventHandler handler) override { menu_events_.on_event(std::move(handler)); }
    void on_window_menu_event(const std::shared_ptr<Window>& window, MenuEventHandler handler) override
    {
        menu_events_.on_window_event(window, std::move(handler));
    }

    // Menus: every menu installed as the application menu, every pop-up (the window's
    // label and the menu); fire_menu_event() chooses an item of the program as the user would.
    struct Popup {
        std::string window_label;
        Menu menu;
        std::optional<MenuPosition> at = std::nullopt;  // none: at the pointer
    };
    [[nodiscard]] const std::vector<Menu>& app_menus() const { return app_menus_; }
    [[nodiscard]] const std::vector<Popup>& popups() const { return popups_; }
    void fire_menu_event(const std::string& id) { menu_events_.deliver(id); }
    // The next set_app_menu or popup_menu fails with this error (once).
    void fail_next_menu(base::Error error) { menu_failure_ = std::move(error); }

    void show_message_dialog(const DialogRequest& request, const std::shared_ptr<Window>& parent,
                             std::function<void(DialogResult)> done) override;

    // Displays: those set by the test (one 1920x1080 monitor "FAKE-1" at first); the
    // first is the primary one.
    [[nodiscard]] std::vector<Monitor> monitors() const override { return monitors_; }
    [[nodiscard]] std::optional<Monitor> primary_monitor() const override;
    [[nodiscard]] base::Result<PhysicalPosition> cursor_position() const override { return cursor_; }
    void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
    void set_cursor_position(PhysicalPosition position) { cursor_ = position; }
    void show_file_dialog(const FileDialogRequest& request, const std::shared_ptr<Window>& parent,
                          std::function<void(FileDialogResult)> done) override;

    // Every dialog shown so far, answered or not, oldest first.
    [[nodiscard]] std::vector<ShownDialog<DialogRequest>> message_dialogs() const;
    [[nodiscard]] std::vector<ShownDialog<FileDialogRequest>> file_dialogs() const;
    // Closes the oldest open dialog of that sort with this answer, as the user would;
    // false when none is open. Call on the UI thread.
    bool answer_message_dialog(DialogResult result);
    bool answer_file_dialog(FileDialogResult paths);

    // Runs the tasks posted so far (and those they post), without waiting.
    // Returns how many ran.
    int run_pending();

    [[nodiscard]] const std::vector<std::shared_ptr<FakeWindow>>& windows() const { return windows_; }
    [[nodiscard]] std::shared_ptr<FakeWindow> window(std::string_view label) const;
    [[nodiscard]] std::optional<int> quit_status() const;

    // Knobs for a test.
    void set_locale_language(std::string language) { language_ = std::move(language); }
    void set_user_folders(UserFolders folders) { folders_ = std::move(folders); }
    // The next web view creation fails with this error (once).
    void fail_next_web_view(base::Error error) { web_view_failure_ = std::move(error); }
    void fail_next_window(base::Error error) { window_failure_ = std::move(error); }

    [[nodiscard]] std::thread::id ui_thread() const { return ui_thread_; }
    std::optional<base::Error> take_web_view_failure()
    {
        return std::exchange(web_view_failure_, std::nullopt);
    }

  private:
    std::thread::id ui_thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool discarding_ = false;  // after discard_tasks(): posts are dropped
    std::optional<int> quit_status_;
    std::vector<std::shared_ptr<FakeWindow>> windows_;
    std::string language_ = "en-US";
    base::Result<UserFolders> folders_ = UserFolders{"/home/user/.local/share", "/home/user/.cache"};
    std::optional<base::Error> web_view_failure_;
    std::optional<base::Error> window_failure_;
    std::vector<Menu> app_menus_;
    std::vector<Popup> popups_;
    MenuEvents menu_events_;
    std::optional<base::Error> menu_failure_;
    std::vector<ShownDialog<DialogRequest>> message_dialogs_;
    std::vector<ShownDialog<FileDialogRequest>> file_dialogs_;
    std::deque<std::function<void(DialogResult)>> open_message_dialogs_;
    std::deque<std::function<void(FileDialogResult)>> open_file_dialogs_;
    std::vector<Monitor> monitors_{Monitor{"FAKE-1", {0, 0}, {1920, 1080}, 1.0, {0, 0}, {1920, 1040}}};
    PhysicalPosition cursor_;
};

}  // namespace velquora::platform::fake
