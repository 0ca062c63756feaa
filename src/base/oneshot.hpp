#pragma once
// A one-shot channel: one value from one thread to another. A worker that needs the
// user-interface thread posts a request holding the sender and waits on the receiver.
//
//   auto [sender, receiver] = oneshot::channel<int>();
//   post([s = std::move(sender)]() mutable { s.send(42); });
//   Result<int> answer = receiver.receive();  // Error "channel closed" if never sent

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/error.hpp"

namespace velquora::base::oneshot {

inline constexpr const char* closed_text = "channel closed";

namespace detail {

template <typename T> struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<T> value;
    bool sender_alive = true;
    bool taken = false;
};

}  // namespace detail

template <typename T> class Sender;
template <typename T> class Receiver;
template <typename T> std::pair<Sender<T>, Receiver<T>> channel();

template <typename T> class Sender {
  public:
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& other) noexcept
    {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { close(); }

    // Delivers the value; later calls, and calls on a moved-from sender, do nothing.
    // Returns whether the value was delivered.
    bool send(T value)
    {
        if (!state_) {
            return false;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->value.emplace(std::move(value));
            state_->sender_alive = false;
        }
        state_->ready.notify_all();
        state_.reset();
        return true;
    }

  private:
    template <typename U> friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Sender(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

    void close()
    {
        if (!state_) {
            return;
        }
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_alive = false;
        }
        state_->ready.notify_all();
        state_.reset();
    }

    std::shared_ptr<detail::State<T>> state_;
};

template <typename T> class Receiver {
  public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Blocks until the value arrives, or fails with "channel closed" when the sender
    // is gone without sending (or the value was already received).
    Result<T> receive()
    {
        if (!state_) {
            return fail(closed_text);
        }
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->sender_alive; });
        return take(lock);
    }

    // As receive(), but gives up after `timeout`: then the result holds no value and
    // the channel stays usable.
    template <typename Rep, typename Period>
    Result<std::optional<T>> receive_for(std::chrono::duration<Rep, Period> timeout)
    {
        if (!state_) {
            return fail(closed_text);
        }
        std::unique_lock lock(state_->mutex);
        if (!state_->ready.wait_for(lock, timeout, [&] { return !state_->sender_alive; })) {
            return std::optional<T>{};
        }
        auto value = take(lock);
        if (!value) {
            return std::unexpected(value.error());
        }
        return std::optional<T>(std::move(*value));
    }

  private:
    template <typename U> friend std::pair<Sender<U>, Receiver<U>> channel();

    explicit Receiver(std::shared_ptr<detail::State<T>> state) : state_(std::move(state)) {}

    Result<T> take(std::unique_lock<std::mutex>&)
    {
        if (!state_->value) {
            return fail(closed_text);
        }
        T value = std::move(*state_->value);
        state_->value.reset();
        return value;
    }

    std::shared_ptr<detail::State<T>> state_;
};

template <typename T> std::pair<Sender<T>, Receiver<T>> channel()
{
    auto state = std::make_shared<detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace velquora::base::oneshot
