/*
 * Implements a toolkit, its windows and web views in memory: requests are recorded or change plain
 * members, and the test triggers the callbacks. Work handed to post() waits in one queue that
 * run() or run_pending() drains, and web view creation goes through it too. Dialog and script
 * callbacks wait in their own queues until the test answers them, oldest first. Mutexes guard the
 * queues and several of the records, and queued callbacks are moved out and called after
 * unlocking, because they may call back into the same object.
 */
#include "platform/fake/fake_toolkit.hpp"

#include <algorithm>
#include <cmath>

namespace velquora::platform::fake {

// --- SchemeExchange ---------------------------------------------------------

std::optional<SchemeResponse> SchemeExchange::response() const
{
    std::lock_guard lock(mutex_);
    return response_;
}

std::optional<SchemeResponse> SchemeExchange::wait(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so an answer stored before the call returns at
    // once. On a timeout the result is empty.
    cv_.wait_for(lock, timeout, [&] { return response_.has_value(); });
    return response_;
}

int SchemeExchange::answers() const
{
    std::lock_guard lock(mutex_);
    return answers_;
}

void SchemeExchange::store(SchemeResponse response)
{
    {
        std::lock_guard lock(mutex_);
        ++answers_;
        // The first response is kept and later ones only raise the count, so a second answer shows
        // up in answers() without changing what the test reads.
        if (!response_) {
            response_ = std::move(response);
        }
    }
    cv_.notify_all();
}

namespace {

std::string_view scheme_of(std::string_view url)
{
    const auto colon = url.find(':');
    return colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
}

}  // namespace

// --- FakeWebView ------------------------------------------------------------

FakeWebView::FakeWebView(WebViewOptions options, std::thread::id ui_thread)
    : options_(std::move(options)), ui_thread_(ui_thread),
      url_(options_.url.empty() ? "about:blank" : options_.url)
{
}

std::string FakeWebView::url() const
{
    std::lock_guard lock(mutex_);
    return url_;
}

void FakeWebView::evaluate_script(std::string script)
{
    std::lock_guard lock(mutex_);
    evaluated_.push_back(std::move(script));
}

void FakeWebView::evaluate_script(std::string script, std::function<void(base::Result<std::string>)> done)
{
    std::lock_guard lock(mutex_);
    evaluated_.push_back(std::move(script));
    // Only this overload queues a callback, so complete_script() passes over scripts sent without
    // one, though both kinds appear in evaluated_scripts().
    pending_.push_back(std::move(done));
}

base::Result<void> FakeWebView::navigate(const std::string& url)
{
    // A refused URL leaves no trace: neither the recorded navigations nor the current URL changes.
    if (auto checked = check_navigation_url(url); !checked) {
        return checked;
    }
    std::lock_guard lock(mutex_);
    navigations_.push_back(url);
    url_ = url;
    return {};
}

void FakeWebView::reload()
{
    ++reloads_;
}

void FakeWebView::go_back()
{
    ++backs_;
}

base::Result<void> FakeWebView::set_zoom(double factor)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    // The old zoom stays in place on failure.
    if (!(factor > 0)) {
        return base::fail("zoom factor must be positive, not {}", factor);
    }
    zoom_ = factor;
    return {};
}

std::vector<std::string> FakeWebView::evaluated_scripts() const
{
    std::lock_guard lock(mutex_);
    return evaluated_;
}

std::vector<std::string> FakeWebView::navigations() const
{
    std::lock_guard lock(mutex_);
    return navigations_;
}

std::shared_ptr<SchemeExchange> FakeWebView::deliver_scheme_request(SchemeRequest request)
{
    auto exchange = std::make_shared<SchemeExchange>();
    // The responder shares ownership of the exchange, so a handler may keep it and answer later,
    // even after the test has dropped its own pointer.
    SchemeResponder responder([exchange](SchemeResponse response) { exchange->store(std::move(response)); });
    const auto scheme = scheme_of(request.url);
    const auto& schemes = options_.schemes();
    const auto found = std::ranges::find(schemes, scheme, [](const auto& entry) { return entry.first; });
    if (found == schemes.end()) {
        std::move(responder).respond(SchemeResponse{.status = 404, .headers = {}, .body = {}});
        return exchange;
    }
    // The scheme view points into request.url, so the lookup has to be finished before the request
    // is moved away here.
    found->second(std::move(request), std::move(responder));
    return exchange;
}

void FakeWebView::deliver_message(WebMessage message)
{
    if (options_.on_message) {
        options_.on_message(message);
    }
}

void FakeWebView::deliver_page_load(PageLoadPhase phase, std::string url)
{
    {
        // The lock covers only the URL update. It is released before the callback, which can then
        // call url() and already sees the new address.
        std::lock_guard lock(mutex_);
        url_ = url;
    }
    if (options_.on_page_load) {
        options_.on_page_load(PageLoadEvent{phase, std::move(url)});
    }
}

void FakeWebView::deliver_process_gone(ProcessGone reason)
{
    if (options_.on_process_gone)
        options_.on_process_gone(reason);
}

bool FakeWebView::complete_script(base::Result<std::string> result)
{
    std::function<void(base::Result<std::string>)> done;
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) {
            return false;
        }
        // Taken off the queue before it is called, so a callback that evaluates another script
        // adds to the queue without deadlock and without being completed twice.
        done = std::move(pending_.front());
        pending_.pop_front();
    }
    done(std::move(result));
    return true;
}

// --- FakeWindow -------------------------------------------------------------

FakeWindow::FakeWindow(FakeToolkit& toolkit, WindowOptions options)
    : toolkit_(toolkit), options_(std::move(options)), title_(options_.title), size_(options_.inner_size),
      maximized_(options_.maximized), visible_(options_.visible)
{
}

void FakeWindow::on_close_requested(std::function<void(CloseRequest&)> callback)
{
    on_close_ = std::move(callback);
}

void FakeWindow::on_event(std::function<void(const WindowEvent&)> callback)
{
    on_event_ = std::move(callback);
}

void FakeWindow::create_web_view(WebViewOptions options,
                                 std::function<void(base::Result<std::shared_ptr<WebView>>)> done)
{
    // Asynchronous like the real runtimes: the answer comes from a posted task.
    auto self = shared_from_this();
    // The task holds a shared pointer to the window, which keeps it in existence until the task
    // has run or been dropped. Checks go in order: a bad URL is reported first and leaves an armed
    // failure for the next creation, while an armed failure is used up even if the window is
    // already destroyed.
    toolkit_.post([self, options = std::move(options), done = std::move(done)]() mutable {
        if (auto checked = check_navigation_url(options.url.empty() ? "about:blank" : options.url);
            !checked) {
            done(std::unexpected(checked.error()));
            return;
        }
        if (auto failure = self->toolkit_.take_web_view_failure()) {
            done(std::unexpected(*failure));
            return;
        }
        // The window can be destroyed between the request and this task, so the state is checked
        // here and not when the task is posted.
        if (!self->alive_) {
            done(base::fail("the window {} is gone", self->options_.label));
            return;
        }
        auto view = std::make_shared<FakeWebView>(std::move(options), self->toolkit_.ui_thread());
        self->web_views_.push_back(view);
        done(std::shared_ptr<WebView>(view));
    });
}

void FakeWindow::destroy()
{
    if (!alive_) {
        return;
    }
    // Cleared before the event goes out, so a handler that calls destroy() again returns early and
    // Destroyed is emitted once.
    alive_ = false;
    visible_ = false;
    emit(window_event::Destroyed{});
}

// Asks the close handler first and destroys the window unless the handler prevented it. Without a
// handler the window closes. If the handler destroys the window itself, the later destroy() does
// nothing and the result is still true.
bool FakeWindow::request_close()
{
    if (!alive_) {
        return false;
    }
    CloseRequest request;
    if (on_close_) {
        auto keep = shared_from_this();
        on_close_(request);
    }
    if (request.prevented()) {
        return false;
    }
    destroy();
    return true;
}

void FakeWindow::emit(const WindowEvent& event)
{
    if (on_event_) {
        // Keeps the window alive through the call, since the handler may release the last other
        // reference to it.
        auto keep = shared_from_this();
        on_event_(event);
    }
}

PhysicalSize FakeWindow::physical_inner_size() const
{
    // Rounds to the nearest pixel, halves away from zero: a width of 801 at scale 1.5 is 1201.5
    // and gives 1202.
    return {static_cast<std::int32_t>(std::lround(size_.width * scale_)),
            static_cast<std::int32_t>(std::lround(size_.height * scale_))};
}

PhysicalSize FakeWindow::outer_size() const
{
    const auto inner = physical_inner_size();
    // The title bar is added in physical pixels and does not scale: a height of 600 at scale 1.5
    // gives 900 + 30 = 930.
    return {inner.width, inner.height + title_bar};
}

// Looks in three places in turn: the live members for maximized and visible, then values stored by
// set_flag(), then the options the window was created with. A flag found in none of them is false.
bool FakeWindow::flag(WindowFlag flag) const
{
    switch (flag) {
    case WindowFlag::maximized:
        return maximized_;
    case WindowFlag::visible:
        return visible_;
    default:
        break;
    }
    if (const auto found = flags_.find(flag); found != flags_.end()) {
        return found->second;
    }
    switch (flag) {
    case WindowFlag::fullscreen:
        return options_.fullscreen;
    case WindowFlag::focused:
        // set_flag() stores nothing for this flag, so the answer comes from the creation options
        // and does not follow later focus(), show() or hide() calls.
        return options_.focus && options_.visible;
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
    case WindowFlag::enabled:
        return true;
    case WindowFlag::always_on_top:
        return options_.always_on_top;
    default:
        return false;
    }
}

void FakeWindow::set_flag(WindowFlag flag, bool on)
{
    switch (flag) {
    case WindowFlag::maximized:
        maximized_ = on;
        return;
    case WindowFlag::visible:
        visible_ = on;
        return;
    case WindowFlag::focused:
        // Turning focus on counts as a focus request; turning it off has no effect.
        if (on) {
            focus();
        }
        return;
    default:
        flags_[flag] = on;
    }
}

std::optional<Monitor> FakeWindow::current_monitor() const
{
    return monitor_at(toolkit_.monitors(), position_);
}

// --- FakeToolkit ------------------------------------------------------------

FakeToolkit::FakeToolkit() : ui_thread_(std::this_thread::get_id()) {}

int FakeToolkit::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return quit_status_.has_value() || !tasks_.empty(); });
            // Quitting takes precedence over queued work: tasks still waiting are left in the
            // queue. The status is never cleared, so a later run() returns it at once.
            if (quit_status_) {
                return *quit_status_;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs unlocked, so the task itself can call post() or quit().
        task();
    }
}

void FakeToolkit::quit(int status)
{
    {
        std::lock_guard lock(mutex_);
        // The first status wins: after quit(3) and then quit(0), run() returns 3.
        if (!quit_status_) {
            quit_status_ = status;
        }
    }
    cv_.notify_all();
}

void FakeToolkit::post(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (discarding_)
            return;
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

void FakeToolkit::discard_tasks()
{
    std::deque<std::function<void()>> dropped;  // destroyed unlocked: a task's destructor may post
    // Declared after the local queue and therefore destroyed before it, which releases the mutex
    // before the tasks are destroyed.
    std::lock_guard lock(mutex_);
    discarding_ = true;
    dropped.swap(tasks_);
}

// Takes one task at a time until the queue is empty, so new posts are included: two queued tasks,
// the first of which posts a third, give 3. A quit status does not stop it.
int FakeToolkit::run_pending()
{
    int ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return ran;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

base::Result<std::shared_ptr<Window>> FakeToolkit::create_window(const WindowOptions& options)
{
    // The exchange takes the armed error and clears it in one step, so only one creation fails and
    // no window is recorded for it.
    if (auto failure = std::exchange(window_failure_, std::nullopt)) {
        return std::unexpected(*failure);
    }
    auto window = std::make_shared<FakeWindow>(*this, options);
    windows_.push_back(window);
    return window;
}

std::shared_ptr<FakeWindow> FakeToolkit::window(std::string_view label) const
{
    // Windows stay in the list after destroy(), so this can return one that is no longer alive.
    // With equal labels the earliest created is found.
    const auto found = std::ranges::find(windows_, label, [](const auto& w) { return w->label(); });
    return found == windows_.end() ? nullptr : *found;
}

base::Result<void> FakeToolkit::set_app_menu(const Menu& menu)
{
    // The armed failure is taken before the menu is checked, so an invalid menu uses it up as
    // well.
    if (auto failure = std::exchange(menu_failure_, std::nullopt)) {
        return std::unexpected(*failure);
    }
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    app_menus_.push_back(menu);
    return {};
}

base::Result<void> FakeToolkit::popup_menu(Window& window, const Menu& menu)
{
    if (auto failure = std::exchange(menu_failure_, std::nullopt)) {
        return std::unexpected(*failure);
    }
    if (auto checked = check_menu(menu); !checked) {
        return checked;
    }
    popups_.push_back({window.label(), menu});
    return {};
}

base::Result<void> FakeToolkit::popup_menu_at(Window& window, const Menu& menu, const MenuPosition& at)
{
    auto shown = popup_menu(window, menu);
    if (shown)
        popups_.back().at = at;
    return shown;
}

void FakeToolkit::show_message_dialog(const DialogRequest& request, const std::shared_ptr<Window>& parent,
                                      std::function<void(DialogResult)> done)
{
    std::lock_guard lock(mutex_);
    message_dialogs_.push_back({request, parent ? parent->label() : std::string(), is_ui_thread()});
    // The record above stays for good, while the callback waits in a separate queue that
    // answer_message_dialog() empties from the front.
    open_message_dialogs_.push_back(std::move(done));
}

void FakeToolkit::show_file_dialog(const FileDialogRequest& request, const std::shared_ptr<Window>& parent,
                                   std::function<void(FileDialogResult)> done)
{
    std::lock_guard lock(mutex_);
    file_dialogs_.push_back({request, parent ? parent->label() : std::string(), is_ui_thread()});
    open_file_dialogs_.push_back(std::move(done));
}

std::vector<ShownDialog<DialogRequest>> FakeToolkit::message_dialogs() const
{
    std::lock_guard lock(mutex_);
    return message_dialogs_;
}

std::vector<ShownDialog<FileDialogRequest>> FakeToolkit::file_dialogs() const
{
    std::lock_guard lock(mutex_);
    return file_dialogs_;
}

bool FakeToolkit::answer_message_dialog(DialogResult result)
{
    std::function<void(DialogResult)> done;
    {
        std::lock_guard lock(mutex_);
        if (open_message_dialogs_.empty()) {
            return false;
        }
        done = std::move(open_message_dialogs_.front());
        open_message_dialogs_.pop_front();
    }
    // Called after unlocking, so the callback may show the next dialog straight away.
    done(std::move(result));
    return true;
}

bool FakeToolkit::answer_file_dialog(FileDialogResult paths)
{
    std::function<void(FileDialogResult)> done;
    {
        std::lock_guard lock(mutex_);
        if (open_file_dialogs_.empty()) {
            return false;
        }
        done = std::move(open_file_dialogs_.front());
        open_file_dialogs_.pop_front();
    }
    done(std::move(paths));
    return true;
}

std::optional<Monitor> FakeToolkit::primary_monitor() const
{
    if (monitors_.empty()) {
        return std::nullopt;
    }
    return monitors_.front();
}

std::optional<int> FakeToolkit::quit_status() const
{
    std::lock_guard lock(mutex_);
    return quit_status_;
}

}  // namespace velquora::platform::fake
