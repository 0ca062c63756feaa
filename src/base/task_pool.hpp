#pragma once
// A fixed set of worker threads running queued tasks in the order they were spawned.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velquora::base {

class TaskPool {
  public:
    using Task = std::move_only_function<void()>;

    // Between 2 and 4 threads, after the machine's hardware concurrency.
    static std::size_t default_size();

    explicit TaskPool(std::size_t threads = default_size());
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    // Shuts down as shutdown() does.
    ~TaskPool();

    // Queues a task. Returns false, and destroys the task unrun, once shutdown has
    // begun. Tasks must not throw: an exception leaving a task ends the process.
    bool spawn(Task task);

    // Stops accepting tasks, lets the workers finish every task queued before this
    // call, then joins them. Blocks until done; a second call does nothing. Must not
    // be called from one of the pool's own tasks.
    void shutdown();

    [[nodiscard]] std::size_t size() const noexcept { return size_; }

  private:
    void run_worker();

    std::size_t size_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::mutex join_mutex_;  // serialises concurrent shutdown calls
    std::vector<std::thread> workers_;
};

}  // namespace velquora::base
