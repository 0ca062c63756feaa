#include "platform/win32/ui_queue_win32.hpp"

#include <utility>

#include "platform/win32/module_handle.hpp"

namespace velquora::platform::win32 {

namespace {

constexpr wchar_t queue_class[] = L"VelquoraUiQueue";
constexpr UINT drain_message = WM_APP + 1;

}  // namespace

UiQueue::UiQueue() : ui_thread_(::GetCurrentThreadId()) {}

base::Result<std::shared_ptr<UiQueue>> UiQueue::make()
{
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &UiQueue::window_proc;
    window_class.hInstance = this_module();
    window_class.lpszClassName = queue_class;
    if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return base::fail("cannot register the task window class (error {})", ::GetLastError());
    }
    std::shared_ptr<UiQueue> queue(new UiQueue());
    queue->window_ = ::CreateWindowExW(0, queue_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       this_module(), queue.get());
    if (queue->window_ == nullptr) {
        return base::fail("cannot create the task window (error {})", ::GetLastError());
    }
    return queue;
}

UiQueue::~UiQueue()
{
    close();
    if (window_ != nullptr) {
        ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        ::DestroyWindow(window_);
    }
}

void UiQueue::post(std::function<void()> task)
{
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        tasks_.push_back(std::move(task));
        schedule = !std::exchange(scheduled_, true);
    }
    if (schedule) {
        ::PostMessageW(window_, drain_message, 0, 0);
    }
}

void UiQueue::close()
{
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
}

void UiQueue::drain()
{
    // The tasks queued when the message came run now; tasks posted while they run
    // wait for the next message, after them. Each is taken from the queue only when
    // its turn comes, and the ones behind it get a message of their own first: a
    // task that runs a modal loop (a dialog) must not hold them up until it returns,
    // since that loop dispatches the message. A task that ends the loop leaves the
    // rest queued for the next run.
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        count = tasks_.size();
        scheduled_ = false;
    }
    for (; count > 0 && !stop_; --count) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) {
                return;  // closed, or run from a modal loop's message
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
            if (!tasks_.empty() && !std::exchange(scheduled_, true)) {
                ::PostMessageW(window_, drain_message, 0, 0);
            }
        }
        task();
    }
}

LRESULT CALLBACK UiQueue::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == drain_message) {
        if (auto* self = reinterpret_cast<UiQueue*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
            // A task may drop the last owner of the queue.
            auto keep = self->shared_from_this();
            self->drain();
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

int UiQueue::run()
{
    {
        std::lock_guard lock(mutex_);
        if (quit_status_) {
            ++generation_;
            return *std::exchange(quit_status_, std::nullopt);
        }
    }
    stop_ = false;
    std::optional<int> wm_quit;
    MSG message{};
    while (!stop_) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // WM_QUIT from code outside the toolkit (PostQuitMessage) ends the loop too.
            wm_quit = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    stop_ = false;
    std::lock_guard lock(mutex_);
    ++generation_;
    const auto status = std::exchange(quit_status_, std::nullopt);
    return status ? *status : wm_quit.value_or(0);
}

void UiQueue::quit(int status)
{
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (quit_status_) {
            return;
        }
        quit_status_ = status;
        generation = generation_;
    }
    // Through the queue: the current task finishes first, the tasks posted before
    // quit() run, and a loop that has not started yet cannot miss it.
    post([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        std::lock_guard lock(self->mutex_);
        if (self->generation_ == generation) {
            self->stop_ = true;
        }
    });
}

}  // namespace velquora::platform::win32
