#include "base/oneshot.hpp"

#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace velquora::base {
namespace {

using namespace std::chrono_literals;

TEST(Oneshot, DeliversAValueAcrossThreads)
{
    auto [sender, receiver] = oneshot::channel<std::unique_ptr<std::string>>();
    std::thread worker([s = std::move(sender)]() mutable {
        std::this_thread::sleep_for(10ms);  // let the receiver block first
        EXPECT_TRUE(s.send(std::make_unique<std::string>("hello")));
        EXPECT_FALSE(s.send(std::make_unique<std::string>("again")));
    });
    auto value = receiver.receive();
    worker.join();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(**value, "hello");
    // The value is gone once taken.
    EXPECT_EQ(receiver.receive().error().text(), "channel closed");
}

TEST(Oneshot, ClosesWhenTheSenderIsDroppedUnsent)
{
    auto [sender, receiver] = oneshot::channel<int>();
    std::thread worker([s = std::move(sender)]() mutable {
        std::this_thread::sleep_for(10ms);
        auto dropped = std::move(s);  // leaves the thread's scope without sending
    });
    auto value = receiver.receive();
    worker.join();
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().text(), "channel closed");

    // Replacing a sender by assignment closes the old channel too.
    auto [s1, r1] = oneshot::channel<int>();
    auto [s2, r2] = oneshot::channel<int>();
    s1 = std::move(s2);
    EXPECT_EQ(r1.receive().error().text(), "channel closed");
    EXPECT_TRUE(s1.send(7));
    EXPECT_EQ(r2.receive().value(), 7);
}

TEST(Oneshot, ReceiveForTimesOutThenStillReceives)
{
    auto [sender, receiver] = oneshot::channel<int>();
    auto early = receiver.receive_for(5ms);
    ASSERT_TRUE(early.has_value());
    EXPECT_FALSE(early->has_value());
    sender.send(42);
    auto late = receiver.receive_for(1h);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->value(), 42);

    auto [closed_sender, closed_receiver] = oneshot::channel<int>();
    {
        auto gone = std::move(closed_sender);
    }
    EXPECT_EQ(closed_receiver.receive_for(1h).error().text(), "channel closed");
}

TEST(Oneshot, SendingToADroppedReceiverIsHarmless)
{
    auto [sender, receiver] = oneshot::channel<std::string>();
    {
        auto gone = std::move(receiver);
    }
    EXPECT_TRUE(sender.send("nobody listens"));
}

}  // namespace
}  // namespace velquora::base
