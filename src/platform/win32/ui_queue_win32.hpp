#pragma once
// The UI thread's task queue and event loop for the Win32 backend. Private to
// src/platform/win32/.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <windows.h>

#include "base/error.hpp"

namespace velquora::platform::win32 {

// FIFO of tasks for the UI thread, fed from any thread. Tasks wait in a deque and a
// message-only window drains it: one posted message at a time stands for the tasks
// queued, so the message queue never floods and order is the deque's. The queue also carries the loop's quit
// request, so that a quit lands after the tasks posted before it.
class UiQueue : public std::enable_shared_from_this<UiQueue> {
  public:
    // UI thread (the calling thread becomes it).
    static base::Result<std::shared_ptr<UiQueue>> make();
    ~UiQueue();
    UiQueue(const UiQueue&) = delete;
    UiQueue& operator=(const UiQueue&) = delete;

    // Any thread. Dropped once the queue is closed.
    void post(std::function<void()> task);
    [[nodiscard]] bool on_ui_thread() const { return ::GetCurrentThreadId() == ui_thread_; }

    // UI thread. Dispatches messages until quit() and returns its status; a quit
    // before run() makes it return at once.
    int run();
    // Any thread.
    void quit(int status);

    // Any thread. Later posts are dropped and queued tasks are discarded.
    void close();

  private:
    UiQueue();
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    void drain();

    DWORD ui_thread_;
    HWND window_ = nullptr;  // message-only: never shown, never enumerated

    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    bool scheduled_ = false;
    bool closed_ = false;
    std::optional<int> quit_status_;
    unsigned generation_ = 0;  // counts finished runs; a stale quit must not end the next one

    bool stop_ = false;  // UI thread only: the current run() ends after this message
};

}  // namespace velquora::platform::win32
