/*
 * Tests a worker pool by its visible effects: its size, where tasks run, and what happens to
 * queued work when the pool stops. Tasks answer through oneshot channels whose sender moves into
 * the closure, so receiving also waits for the task. What a task captures by reference has to live
 * until it has run, which the receives, shutdown or an inner scope ensure.
 */
#include "base/task_pool.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/oneshot.hpp"

namespace velquora::base {
namespace {

TEST(TaskPool, DefaultSizeIsTwoToFour)
{
    EXPECT_GE(TaskPool::default_size(), 2U);
    EXPECT_LE(TaskPool::default_size(), 4U);
    EXPECT_EQ(TaskPool(3).size(), 3U);
    EXPECT_EQ(TaskPool(0).size(), 1U);
}

// Several threads spawn at once; every task answers its spawner through a oneshot
// channel, and the work spreads over no more threads than the pool has.
TEST(TaskPool, RoundTripsUnderContention)
{
    TaskPool pool(3);
    std::mutex ids_mutex;
    std::set<std::thread::id> ids;
    constexpr int spawners = 4;
    constexpr int per_spawner = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < spawners; ++s) {
        threads.emplace_back([&, s] {
            std::vector<oneshot::Receiver<int>> receivers;
            for (int i = 0; i < per_spawner; ++i) {
                auto [sender, receiver] = oneshot::channel<int>();
                receivers.push_back(std::move(receiver));
                // Gives each of the 2000 tasks its own number, so an answer on the wrong channel
                // is noticed: spawner 2 with i = 3 sends 1003 and expects 2006.
                const int n = s * per_spawner + i;
                const bool queued = pool.spawn([&, n, tx = std::move(sender)]() mutable {
                    {
                        // Released before the answer is sent, so a spawner that has its answers
                        // knows those tasks are done with ids.
                        std::lock_guard lock(ids_mutex);
                        ids.insert(std::this_thread::get_id());
                    }
                    tx.send(n * 2);
                });
                if (!queued) {
                    ++wrong;
                }
            }
            for (int i = 0; i < per_spawner; ++i) {
                auto value = receivers[static_cast<std::size_t>(i)].receive();
                if (!value || *value != (s * per_spawner + i) * 2) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(ids.size(), 3U);
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0U);
}

TEST(TaskPool, ShutdownRunsWhatWasQueuedThenRefuses)
{
    TaskPool pool(1);
    auto [open_gate, gate] = oneshot::channel<bool>();
    std::vector<int> order;  // touched only by the single worker until shutdown returns
    // Holds the only worker until the gate opens, so the tasks below pile up behind this one.
    pool.spawn([&order, rx = std::move(gate)]() mutable {
        (void)rx.receive();
        order.push_back(0);
    });
    for (int i = 1; i <= 20; ++i) {
        pool.spawn([&order, i] { order.push_back(i); });
    }
    // The gate opens from another thread because shutdown blocks until the queue is empty, and the
    // worker may still be waiting here.
    std::thread opener([tx = std::move(open_gate)]() mutable { tx.send(true); });
    pool.shutdown();
    opener.join();
    ASSERT_EQ(order.size(), 21U);
    for (int i = 0; i <= 20; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }

    // A task offered after shutdown is dropped unrun: its sender is destroyed.
    auto [sender, receiver] = oneshot::channel<int>();
    EXPECT_FALSE(pool.spawn([tx = std::move(sender)]() mutable { tx.send(1); }));
    EXPECT_EQ(receiver.receive().error().text(), "channel closed");
    pool.shutdown();  // a second call is harmless
}

TEST(TaskPool, DestructorDrainsTheQueue)
{
    std::atomic<int> ran{0};
    {
        // The inner scope destroys the pool before the count is read, while ran outlives the
        // workers.
        TaskPool pool(2);
        for (int i = 0; i < 100; ++i) {
            pool.spawn([&ran] { ++ran; });
        }
    }
    EXPECT_EQ(ran.load(), 100);
}

}  // namespace
}  // namespace velquora::base
