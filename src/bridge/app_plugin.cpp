/*
 * Answers the page's "app" commands from the settings record, the bundle type given at
 * construction and the running application. AppPlugin::handle matches the command name and passes
 * the resolver exactly one answer, at once for most commands but from a posted task for showing
 * and hiding windows. Commands with no effect here still have their arguments read first, so a
 * malformed call gets an argument error rather than the fixed answer.
 */
#include "bridge/app_plugin.hpp"

#include "bridge/image_resource.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;

class AppPlugin final : public CommandPlugin {
  public:
    AppPlugin(std::shared_ptr<const settings::Record> record, std::optional<std::string> bundle_type)
        : record_(std::move(record)), bundle_type_(std::move(bundle_type))
    {
    }

    [[nodiscard]] std::string_view name() const override { return "app"; }

    // Returns true once the command name is recognised, even when the answer is an error or, for
    // app_show and app_hide, is still to come from the posted task. On false the resolver has not
    // been moved from, so the caller can still answer with it.
    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (command == "version")
            std::move(resolver).resolve(InvokeResponse::json(record_->package().version.to_string()));
        else if (command == "name")
            std::move(resolver).resolve(InvokeResponse::json(record_->package().name));
        else if (command == "identifier")
            std::move(resolver).resolve(InvokeResponse::json(record_->identifier()));
        else if (command == "shell_version")
            std::move(resolver).resolve(InvokeResponse::json(shell_version));
        else if (command == "bundle_type")
            std::move(resolver).resolve(
                InvokeResponse::json(bundle_type_ ? json(*bundle_type_) : json(nullptr)));
        else if (command == "app_show" || command == "app_hide")
            show_all(context.app, command == "app_show", std::move(resolver));
        else if (command == "default_window_icon")
            std::move(resolver).resolve(default_window_icon(context.app, request));
        else if (command == "fetch_data_store_identifiers")
            std::move(resolver).resolve(InvokeResponse::json(json::array()));
        else if (command == "remove_data_store")
            std::move(resolver).resolve(after_reading<json>(request, command, "uuid", no_data_stores_text));
        else if (command == "set_app_theme")
            std::move(resolver).resolve(theme(request));
        else if (command == "set_dock_visibility")
            // No dock on these desktops: nothing to show or hide.
            std::move(resolver).resolve(after_reading<bool>(request, command, "visible", {}));
        else
            return false;
        return true;
    }

  private:
    // Windows are UI-thread objects; the answer follows the change.
    static void show_all(shell::App& app, bool show, Resolver resolver)
    {
        // A posted task must be copyable; the resolver is not.
        auto answer = std::make_shared<Resolver>(std::move(resolver));
        // `app` is captured by reference and must outlive the queued task. The labels are read
        // inside the task, so it acts on the windows that exist when it runs, not when the command
        // arrived.
        app.post([&app, show, answer] {
            for (const auto& label : app.window_labels()) {
                // A label that no longer yields a window is skipped, and the command still
                // succeeds.
                if (auto window = app.window(label)) {
                    if (show)
                        window->show();
                    else
                        window->hide();
                }
            }
            // Copies of the task share this one resolver through the pointer, and it is resolved
            // as an rvalue, so the task is written to run once. With no windows at all the answer
            // is still null.
            std::move(*answer).resolve(InvokeResponse::json(nullptr));
        });
    }

    // The settings' window icon as a new image of the calling web view.
    InvokeResponse default_window_icon(shell::App& app, const InvokeRequest& request) const
    {
        const auto& icon = record_->default_icon();
        // Without pixels the answer is null and no resource is registered.
        if (icon.rgba.empty())
            return InvokeResponse::json(nullptr);
        // The pixels are copied because the record is shared and const, while the image resource
        // needs data of its own.
        platform::Icon image{{icon.rgba.begin(), icon.rgba.end()}, icon.width, icon.height};
        // The image is filed under the calling web view's label and the page receives just its id.
        // Nothing is reused: each call with an icon adds another resource.
        const auto rid = app.web_view_resources(request.target.webview_label)
                             .add(std::make_shared<ImageResource>(std::move(image)));
        return InvokeResponse::json(rid);
    }

    // The argument read and checked; then null, or `refusal` when one is given.
    template <typename T>
    static InvokeResponse after_reading(const InvokeRequest& request, std::string_view command,
                                        std::string_view key, std::string_view refusal)
    {
        // The value itself is dropped; reading it serves only to report a bad argument ahead of
        // any refusal.
        if (auto value = argument<T>(request, command, key); !value)
            return InvokeResponse::error(value.error());
        // An empty `refusal` means success: set_dock_visibility passes {} and gets null, while
        // remove_data_store passes a text and gets an error.
        return refusal.empty() ? InvokeResponse::json(nullptr) : InvokeResponse::error(refusal);
    }

    static InvokeResponse theme(const InvokeRequest& request)
    {
        // Two layers: the outer result fails when the argument cannot be read, and the inner
        // optional is empty when no theme was given.
        auto theme = optional_argument<std::string>(request, "set_app_theme", "theme");
        if (!theme)
            return InvokeResponse::error(theme.error());
        // An absent theme skips this check. "blue" is reported as an unknown variant, while
        // "light", "dark" and no theme go on to the refusal below.
        if (*theme && **theme != "light" && **theme != "dark")
            return InvokeResponse::error(
                detail::invalid_args(
                    "theme", "set_app_theme",
                    base::format("unknown variant `{}`, expected `light` or `dark`", **theme))
                    .error());
        return InvokeResponse::error(no_app_theme_text);
    }

    std::shared_ptr<const settings::Record> record_;
    // Empty when no bundle type was supplied; the page then sees null.
    std::optional<std::string> bundle_type_;
};

}  // namespace

// AppPlugin is local to this source, so callers hold it only through the CommandPlugin interface.
std::unique_ptr<CommandPlugin> make_app_plugin(std::shared_ptr<const settings::Record> record,
                                               std::optional<std::string> bundle_type)
{
    return std::make_unique<AppPlugin>(std::move(record), std::move(bundle_type));
}

}  // namespace velquora::bridge
