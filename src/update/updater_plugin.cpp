/*
 * Answers the page's updater commands by checking their arguments first and then running network
 * and installer work as pool tasks. A check that finds a release stores its record in the calling
 * web view's table and gives the page the id; download looks that record up and stores the package
 * bytes, and install needs both ids. The combined command keeps the bytes inside its own task
 * instead. Initialisation must succeed before commands are served, because check builds its
 * environment from the settings kept then. The resolver is consumed once per command, by an early
 * error or by the task.
 */
#include "update/updater_plugin.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/byte_buffer.hpp"
#include "base/oneshot.hpp"
#include "base/path.hpp"
#include "bridge/channel.hpp"
#include "update/installer.hpp"
#include "update/package_download.hpp"
#include "update/update_checker.hpp"

namespace velquora::update {

// A namespace-scope const has internal linkage by default; extern makes this name refer to one
// definition shared across translation units.
extern const std::string_view updater_api_js;

namespace {

using bridge::CommandContext;
using bridge::InvokeRequest;
using bridge::InvokeResponse;
using bridge::Resolver;

// An update record handed to a page; read-only once made, so a download may
// keep using it after the page has closed its entry.
class UpdateResource final : public shell::Resource {
  public:
    explicit UpdateResource(UpdateRecord record) : record_(std::move(record)) {}
    [[nodiscard]] const UpdateRecord& record() const { return record_; }

  private:
    const UpdateRecord record_;
};

// Downloaded, verified package bytes handed to a page.
class PackageResource final : public shell::Resource {
  public:
    explicit PackageResource(base::ByteBuffer bytes)
        : bytes_(std::make_shared<const base::ByteBuffer>(std::move(bytes)))
    {
    }
    // Null once the entry has been closed.
    [[nodiscard]] std::shared_ptr<const base::ByteBuffer> bytes() const
    {
        // The pointer is copied under the lock because close() may run on another thread. The copy
        // keeps the buffer alive for an install after the entry is closed.
        const std::lock_guard lock(mutex_);
        return bytes_;
    }
    void close() override
    {
        const std::lock_guard lock(mutex_);
        // Only this object's reference goes; the memory is freed when the last holder, such as a
        // running install, lets go.
        bytes_.reset();
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const base::ByteBuffer> bytes_;
};

void answer(Resolver& resolver, base::Result<nlohmann::json> result)
{
    std::move(resolver).resolve(std::move(result));
}

// A true return means the error has been sent and the resolver moved from, so the caller must
// return at once without touching it again. On success the resolver is left untouched for a later
// answer.
template <typename T> bool failed(const base::Result<T>& result, Resolver& resolver)
{
    if (result) {
        return false;
    }
    std::move(resolver).resolve(InvokeResponse::error(result.error()));
    return true;
}

// The application's clean-up touches windows, which live on the UI thread; an
// installing worker waits there until it is done.
void exit_cleanup_on_ui_thread(shell::App& app)
{
    // Posting and then waiting from the UI thread would block the very loop that has to run the
    // task, so there the clean-up runs directly.
    if (app.toolkit().is_ui_thread()) {
        app.exit_cleanup();
        return;
    }
    auto [sender, receiver] = base::oneshot::channel<bool>();
    // Holding the sender through a shared pointer keeps the closure copyable and lets the
    // non-mutable lambda call send() on it.
    auto shared_sender = std::make_shared<base::oneshot::Sender<bool>>(std::move(sender));
    // Only the task holds the sender, so a task dropped unrun releases the wait.
    app.post([&app, shared_sender = std::move(shared_sender)] {
        app.exit_cleanup();
        shared_sender->send(true);
    });
    // "channel closed" when the loop ended before the task ran: nothing is left to clean.
    (void)receiver.receive();
}

// Dereferences options.record without a check: callers must have had a successful settings_of()
// for the same options first, which refuses a null record.
UpdaterEnvironmentPtr build_environment(shell::App& app, const UpdaterPluginOptions& options,
                                        const UpdaterSettings& settings)
{
    auto environment = std::make_shared<UpdaterEnvironment>();
    environment->settings = settings;
    environment->current_version = options.record->package().version;
    environment->app_name = options.record->package().name;
    environment->process_args = options.process_args;
    if (options.extra_ca_file) {
        environment->extra_ca_file = options.extra_ca_file().utf8();
    }
    // The hook is copied, so it does not depend on the options object staying alive. The
    // application is held by reference and must outlive every environment made here.
    environment->before_exit = [&app, hook = options.before_exit] {
        if (hook) {
            hook(app);
        } else {
            exit_cleanup_on_ui_thread(app);
        }
    };
    return environment;
}

base::Result<UpdaterSettings> settings_of(const UpdaterPluginOptions& options)
{
    if (!options.record) {
        return base::fail("the updater plugin needs the settings record");
    }
    const auto* value = options.record->plugin("updater");
    // A missing "updater" section is read as an empty object, so from_json alone decides whether
    // the settings are acceptable.
    return UpdaterSettings::from_json(value != nullptr ? *value : nlohmann::json::object());
}

// Downloads the record's package, sending the page's progress events on `channel`,
// which is closed (end marker) when the download is over either way.
base::Result<base::ByteBuffer> fetch(const UpdateRecord& record, const DownloadOptions& options,
                                     bridge::Channel& channel)
{
    // The callback refers to the caller's channel, which therefore has to stay alive until
    // download_package returns. The channel is closed before the caller can resolve the command,
    // so the end marker is sent ahead of the answer.
    auto callbacks = download_event_callbacks(
        [&channel](const PackageDownloadEvent& event) { channel.send(to_json(event)); });
    auto bytes = download_package(record, options, callbacks.on_chunk, callbacks.on_finished);
    channel.close();
    return bytes;
}

// The body of a command whose arguments must be a JSON object.
base::Result<const nlohmann::json*> json_body(const InvokeRequest& request, std::string_view command)
{
    // The result points into the request, so it must not be carried into a task; callers parse
    // what they need from it before spawning.
    const auto* body = std::get_if<nlohmann::json>(&request.body);
    if (body == nullptr || !body->is_object()) {
        return std::unexpected(not_an_object_error(command));
    }
    return body;
}

class UpdaterPlugin final : public bridge::CommandPlugin {
  public:
    explicit UpdaterPlugin(UpdaterPluginOptions options) : options_(std::move(options)) {}

    [[nodiscard]] std::string_view name() const override { return "updater"; }

    base::Result<void> initialize(shell::App& /*app*/) override
    {
        auto settings = settings_of(options_);
        if (!settings) {
            return std::unexpected(settings.error());
        }
        settings_ = std::move(*settings);
        return {};
    }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        // Without settings, the plugin still claims its own four commands and answers them with an
        // error. For any other name it returns false and leaves the resolver unused, as it does
        // once initialised.
        if (!settings_) {
            if (command == "check" || command == "download" || command == "install" ||
                command == "download_and_install") {
                std::move(resolver).resolve(InvokeResponse::error("the updater plugin is not initialised"));
                return true;
            }
            return false;
        }
        if (command == "check") {
            check(context, request, resolver);
        } else if (command == "download") {
            download(context, request, resolver, false);
        } else if (command == "download_and_install") {
            download(context, request, resolver, true);
        } else if (command == "install") {
            install(context, request, resolver);
        } else {
            return false;
        }
        return true;
    }

    [[nodiscard]] std::string_view api_script() const override { return updater_api_js; }

  private:
    // What every updater of one command starts from.
    UpdaterEnvironmentPtr environment(shell::App& app) const
    {
        // Needs settings_ to be filled; handle() turns commands away before they get here
        // otherwise.
        return build_environment(app, options_, *settings_);
    }

    void check(CommandContext& context, const InvokeRequest& request, Resolver& resolver) const
    {
        auto body = json_body(request, "check");
        if (failed(body, resolver)) {
            return;
        }
        auto options = check_options_from_json(**body, "check");
        if (failed(options, resolver)) {
            return;
        }
        auto& table = context.app.web_view_resources(request.target.webview_label);
        // The environment is built here, before the task starts, so the task uses neither the
        // plugin nor the request. The lambda is mutable because the resolver and options are moved
        // out of its captures.
        context.app.tasks().spawn([environment = environment(context.app), options = std::move(*options),
                                   &table, resolver = std::move(resolver)]() mutable {
            auto checker = UpdateChecker::create(environment, std::move(options));
            if (failed(checker, resolver)) {
                return;
            }
            auto found = checker->check();
            if (failed(found, resolver)) {
                return;
            }
            // There are two layers: the result says whether the check worked, the optional inside
            // it whether there is an update. No update is a success, answered with null.
            if (!*found) {
                answer(resolver, nlohmann::json(nullptr));
                return;
            }
            // The task keeps its own reference beside the table's, since the record is read again
            // below after it has been added.
            auto resource = std::make_shared<UpdateResource>(std::move(**found));
            const auto rid = table.add(resource);
            auto metadata = update_to_json(resource->record(), rid);
            // The page gets the error instead of the id and could never close the entry itself, so
            // it is removed here.
            if (!metadata) {
                (void)table.close(rid);
            }
            answer(resolver, std::move(metadata));
        });
    }

    void download(CommandContext& context, const InvokeRequest& request, Resolver& resolver,
                  bool then_install) const
    {
        const std::string_view command = then_install ? "download_and_install" : "download";
        auto body = json_body(request, command);
        if (failed(body, resolver)) {
            return;
        }
        auto rid = bridge::argument<shell::ResourceId>(request, command, "rid");
        if (failed(rid, resolver)) {
            return;
        }
        auto channel = bridge::channel_argument(context, request, command, "onEvent");
        if (failed(channel, resolver)) {
            return;
        }
        auto options = download_options_from_json(**body);
        if (failed(options, resolver)) {
            return;
        }
        auto& table = context.app.web_view_resources(request.target.webview_label);
        // The lookup happens before spawning, so an unknown id is answered without starting a
        // download. The pointer then moves into the task, and the page may close the record
        // meanwhile.
        auto update = table.get<UpdateResource>(*rid);
        if (failed(update, resolver)) {
            return;
        }
        context.app.tasks().spawn([update = std::move(*update), channel = std::move(*channel),
                                   options = std::move(*options), &table, then_install,
                                   resolver = std::move(resolver)]() mutable {
            auto bytes = fetch(update->record(), options, channel);
            if (failed(bytes, resolver)) {
                return;
            }
            // The bytes never enter the table on this path: the installer reads them from the
            // task, and the page receives null rather than an id.
            if (then_install) {
                auto installed = install_update(update->record(), *bytes);
                if (failed(installed, resolver)) {
                    return;
                }
                answer(resolver, nlohmann::json(nullptr));
                return;
            }
            // The page passes this id back to install as "bytesRid"; until that install or a
            // close, the table keeps the package in memory.
            const auto bytes_rid = table.add(std::make_shared<PackageResource>(std::move(*bytes)));
            answer(resolver, nlohmann::json(bytes_rid));
        });
    }

    void install(CommandContext& context, const InvokeRequest& request, Resolver& resolver) const
    {
        auto update_rid = bridge::argument<shell::ResourceId>(request, "install", "updateRid");
        if (failed(update_rid, resolver)) {
            return;
        }
        auto bytes_rid = bridge::argument<shell::ResourceId>(request, "install", "bytesRid");
        if (failed(bytes_rid, resolver)) {
            return;
        }
        auto& table = context.app.web_view_resources(request.target.webview_label);
        auto update = table.get<UpdateResource>(*update_rid);
        if (failed(update, resolver)) {
            return;
        }
        auto package = table.get<PackageResource>(*bytes_rid);
        if (failed(package, resolver)) {
            return;
        }
        // The page lets go of the bytes once it asks for the install, so they leave
        // the table here: a failed install must not strand up to a GiB where no page
        // can reach it. Of two installs of one package, only the first gets it.
        auto bytes = (*package)->bytes();
        // Either condition marks the loser of a race. Say two installs both look up package 7: the
        // first closes it and keeps its bytes, while the second finds the entry already gone or,
        // if it read later, a null pointer. The bytes have to be read before the close, which
        // clears them.
        if (auto closed = table.close(*bytes_rid); !closed || !bytes) {
            // Another install took them first; the id is gone now.
            std::move(resolver).resolve(
                InvokeResponse::error(table.get<PackageResource>(*bytes_rid).error()));
            return;
        }
        // The task now holds the package without the table, so the buffer is released when the
        // task ends, whether or not the install succeeded.
        context.app.tasks().spawn([update = std::move(*update), bytes = std::move(bytes),
                                   resolver = std::move(resolver)]() mutable {
            auto installed = install_update(update->record(), *bytes);
            if (failed(installed, resolver)) {
                return;
            }
            answer(resolver, nlohmann::json(nullptr));
        });
    }

    UpdaterPluginOptions options_;
    // Empty until initialize() succeeds; a failed initialisation leaves it so.
    std::optional<UpdaterSettings> settings_;
};

}  // namespace

std::unique_ptr<bridge::CommandPlugin> make_updater_plugin(UpdaterPluginOptions options)
{
    return std::make_unique<UpdaterPlugin>(std::move(options));
}

// Reads the settings from the record again rather than from a plugin instance, so it works without
// a plugin having been made or initialised.
base::Result<UpdaterEnvironmentPtr> make_updater_environment(shell::App& app,
                                                             const UpdaterPluginOptions& options)
{
    auto settings = settings_of(options);
    if (!settings) {
        return std::unexpected(settings.error());
    }
    return build_environment(app, options, *settings);
}

std::string_view updater_api_script()
{
    return updater_api_js;
}

}  // namespace velquora::update
