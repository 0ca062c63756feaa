/*
 * Encodes a process's working directory and arguments as one message, and in the copy already
 * running decodes it and calls the second-launch handler. start() claims the instance before there
 * is an application, with a receiver that shares a Dispatch record with the plugin. initialize()
 * later puts the application into that record; until then deliver() drops what arrives. From
 * another thread, deliver() posts the handler to the UI thread and blocks until it has returned or
 * close() ends the wait.
 */
#include "desktop/single_instance.hpp"

#include "base/file_system.hpp"
#include "base/text_format.hpp"

namespace velquora::desktop {
namespace {

// Copies well-formed UTF-8 and puts U+FFFD in place of each ill-formed sequence.
std::string repaired_utf8(std::string_view text)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            // The second byte has narrower bounds after some leads: E0 needs A0 or more, which
            // rules out overlong forms, and ED at most 9F, which rules out surrogates.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            // F0 needs 90 or more against overlong forms, and F4 at most 8F, which ends the range
            // at U+10FFFF.
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        if (length == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Counts the bytes that fit so far. For E2 82 41 it stops at 2, so one U+FFFD replaces E2
        // 82 and the scan resumes at 41, which is kept as "A".
        std::size_t valid = 1;
        while (valid < length && i + valid < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + valid]);
            if (next < (valid == 1 ? low : 0x80) || next > (valid == 1 ? high : 0xBF))
                break;
            ++valid;
        }
        if (valid == length)
            out.append(text.substr(i, length));
        else
            out += replacement;  // one replacement for the maximal ill-formed prefix
        i += valid;
    }
    return out;
}

}  // namespace

std::string instance_mutex_name(std::string_view identifier)
{
    return base::format("{}-sim", identifier);
}

std::string instance_class_name(std::string_view identifier)
{
    return base::format("{}-sic", identifier);
}

std::string instance_window_name(std::string_view identifier)
{
    return base::format("{}-siw", identifier);
}

std::string handoff_data(std::string_view working_directory, std::span<const std::string> arguments)
{
    // "/home/u" with "app" and "x" gives "/home/u|app|x" and a zero byte. The first bar is written
    // even without arguments, so an empty list comes back as one empty argument.
    std::string data(working_directory);
    data += '|';
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            data += '|';
        data += arguments[i];
    }
    data += '\0';
    return data;
}

SecondLaunch parse_handoff_data(std::string_view data)
{
    // Without a zero byte find() gives npos and the whole text is taken. Empty data yields an
    // empty working directory and no arguments.
    const auto text = repaired_utf8(data.substr(0, data.find('\0')));
    SecondLaunch launch;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const auto bar = text.find('|', start);
        auto piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (first)
            launch.working_directory = std::move(piece);
        else
            launch.arguments.push_back(std::move(piece));
        first = false;
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return launch;
}

std::string current_directory_text()
{
    auto folder = base::current_folder();
    if (!folder)
        return {};
    // A path the system cannot give as Unicode is not worth handing on half-repaired:
    // on Linux its bytes may not be UTF-8; on Windows current_folder() refuses UTF-16
    // that does not come back whole.
    const std::string& utf8 = folder->utf8();
    if (repaired_utf8(utf8) != utf8)
        return {};
    return utf8;
}

// Who hand-offs go to, shared with the receiver that the claim holds.
struct SingleInstancePlugin::Dispatch {
    // Guards `app`, `closed` and the completion flag of a waiting delivery.
    std::mutex mutex;
    std::condition_variable changed;
    shell::App* app = nullptr;
    bool closed = false;
    SecondLaunchHandler handler;

    static void deliver(const std::shared_ptr<Dispatch>& self, std::string_view data);
};

void SingleInstancePlugin::Dispatch::deliver(const std::shared_ptr<Dispatch>& self, std::string_view data)
{
    auto launch = parse_handoff_data(data);
    std::unique_lock lock(self->mutex);
    if (self->app == nullptr || self->closed || !self->handler)
        return;
    shell::App& target = *self->app;
    if (target.toolkit().is_ui_thread()) {
        // Posting and waiting here would block the very thread that must run the task. The mutex
        // is released first so that the handler can call close(), which takes it.
        lock.unlock();
        self->handler(target, std::move(launch.arguments), std::move(launch.working_directory));
        return;
    }
    // The handler runs on the UI thread; the sender is answered once it has.
    auto done = std::make_shared<bool>(false);
    // The task owns its data and shares `done` and the record, because after close() the wait may
    // end while the task is still queued. Posting under the mutex loses no wake-up: the task needs
    // the mutex to set `done`, and wait() releases it.
    target.post([self, done, launch = std::move(launch)]() mutable {
        self->handler(*self->app, std::move(launch.arguments), std::move(launch.working_directory));
        const std::lock_guard relock(self->mutex);
        *done = true;
        self->changed.notify_all();
    });
    // A loop that has ended may never run the task: close() ends the wait then.
    self->changed.wait(lock, [&] { return *done || self->closed; });
}

std::unique_ptr<SingleInstancePlugin> SingleInstancePlugin::start(std::string_view identifier,
                                                                  std::span<const std::string> arguments,
                                                                  SecondLaunchHandler handler)
{
    auto dispatch = std::make_shared<Dispatch>();
    // Set before the claim, since the receiver may be called as soon as the claim succeeds.
    dispatch->handler = std::move(handler);
    const auto data = handoff_data(current_directory_text(), arguments);
    auto claim = claim_instance(
        identifier, data, [dispatch](std::string_view received) { Dispatch::deliver(dispatch, received); });
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<SingleInstancePlugin>(
        new SingleInstancePlugin(claim.outcome, std::move(claim.lock), std::move(dispatch)));
}

SingleInstancePlugin::SingleInstancePlugin(ClaimOutcome outcome, std::unique_ptr<InstanceLock> lock,
                                           std::shared_ptr<Dispatch> dispatch)
    : outcome_(outcome), lock_(std::move(lock)), dispatch_(std::move(dispatch))
{
}

SingleInstancePlugin::~SingleInstancePlugin()
{
    close();
}

base::Result<void> SingleInstancePlugin::initialize(shell::App& app)
{
    const std::lock_guard lock(dispatch_->mutex);
    dispatch_->app = &app;
    return {};
}

void SingleInstancePlugin::close()
{
    {
        const std::lock_guard lock(dispatch_->mutex);
        // Set and announced before the lock goes, so that a receiving thread waiting in deliver()
        // can leave. The inner scope frees the mutex that thread needs to wake. A second call, as
        // from the destructor, does no harm.
        dispatch_->closed = true;
        dispatch_->changed.notify_all();
    }
    lock_.reset();
}

}  // namespace velquora::desktop
