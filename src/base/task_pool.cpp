/*
 * Runs tasks on a fixed set of threads that take them from one shared queue. A mutex guards the
 * queue and the stop flag, and a condition variable wakes idle workers; shutdown sets the flag,
 * and workers leave once the queue is empty.
 */
#include "base/task_pool.hpp"

#include <algorithm>
#include <cassert>

namespace velquora::base {

std::size_t TaskPool::default_size()
{
    // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 2.
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
}

TaskPool::TaskPool(std::size_t threads) : size_(std::max<std::size_t>(threads, 1))
{
    workers_.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) {
        workers_.emplace_back([this] { run_worker(); });
    }
}

TaskPool::~TaskPool()
{
    shutdown();
}

bool TaskPool::spawn(Task task)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

void TaskPool::shutdown()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining under mutex_ instead would deadlock, since workers need it to finish.
    std::lock_guard join_lock(join_mutex_);
    for (auto& worker : workers_) {
        assert(worker.get_id() != std::this_thread::get_id() &&
               "TaskPool::shutdown called from its own task");
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void TaskPool::run_worker()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;  // stopping, and everything queued before has been taken
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs unlocked, so other workers can proceed and the task itself may call spawn().
        task();
    }
}

}  // namespace velquora::base
