/*
 * Answers a page's path commands with a folder looked up by number or with a lexical operation on
 * the paths it sent. handle picks a helper by command name, the helper checks its arguments and
 * returns a JSON value or an error, and answer passes that to the resolver before handle returns.
 * Directory numbers go through base_directory, which reads a fixed table, asks the platform for
 * the user's folder and adds the application's part. The plugin keeps no state besides the options
 * it was made with.
 */
#include "bridge/path_plugin.hpp"

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "base/file_system.hpp"
#include "bridge/path_rules.hpp"
#include "platform/user_dirs.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;
using platform::UserDir;

// What a base directory number stands for: a user folder, optionally with the
// application's identifier (and a part below it) joined on, or the resources.
struct AppFolder {
    UserDir base;
    std::string_view below;  // joined after the identifier; empty for none
};
// Holds no data: the type alone marks the table entry, and the folder itself comes from the
// options.
struct ResourceFolder {};
using BaseDirectory = std::variant<UserDir, AppFolder, ResourceFolder>;

// Indexed by number - 1.
const std::array<BaseDirectory, 23> base_directories{{
    UserDir::audio,                          // 1 Audio
    UserDir::cache,                          // 2 Cache
    UserDir::config,                         // 3 Config
    UserDir::data,                           // 4 Data
    UserDir::local_data,                     // 5 LocalData
    UserDir::document,                       // 6 Document
    UserDir::download,                       // 7 Download
    UserDir::picture,                        // 8 Picture
    UserDir::public_share,                   // 9 Public
    UserDir::video,                          // 10 Video
    ResourceFolder{},                        // 11 Resource
    UserDir::temp,                           // 12 Temp
    AppFolder{UserDir::config, {}},          // 13 AppConfig
    AppFolder{UserDir::data, {}},            // 14 AppData
    AppFolder{UserDir::local_data, {}},      // 15 AppLocalData
    AppFolder{UserDir::cache, {}},           // 16 AppCache
    AppFolder{UserDir::local_data, "logs"},  // 17 AppLog
    UserDir::desktop,                        // 18 Desktop
    UserDir::executable,                     // 19 Executable
    UserDir::font,                           // 20 Font
    UserDir::home,                           // 21 Home
    UserDir::runtime,                        // 22 Runtime
    UserDir::template_files,                 // 23 Template
}};

// The resolver is given up by the move, so a request may pass through here only once.
void answer(Resolver& resolver, base::Result<json> result)
{
    std::move(resolver).resolve(std::move(result));
}

class PathPlugin final : public CommandPlugin {
  public:
    explicit PathPlugin(PathPluginOptions options) : options_(std::move(options)) {}

    [[nodiscard]] std::string_view name() const override { return "path"; }
    [[nodiscard]] std::string_view page_script() const override { return options_.page_script; }

    // Returning false leaves the resolver untouched, so the caller can still answer a command that
    // is not one of these.
    bool handle(CommandContext&, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (command == "resolve_directory")
            answer(resolver, resolve_directory(request));
        else if (command == "resolve" || command == "join")
            answer(resolver, on_list(command, request));
        else if (command == "normalize" || command == "dirname" || command == "is_absolute" ||
                 command == "extname")
            answer(resolver, on_path(command, request));
        else if (command == "basename")
            answer(resolver, basename(request));
        else
            return false;
        return true;
    }

  private:
    base::Result<json> resolve_directory(const InvokeRequest& request) const
    {
        // Read as plain JSON rather than as an integer, so that the message below can show the
        // value that was sent.
        auto number = argument<json>(request, "resolve_directory", "directory");
        if (!number)
            return std::unexpected(number.error());
        // Integers only: 6 passes, while 6.0 and "6" are refused. The range is left to
        // base_directory.
        if (!number->is_number_integer())
            return detail::invalid_args(
                "directory", "resolve_directory",
                base::format("expected a base directory number, found {}", number->dump()));
        auto below = optional_argument<std::string>(request, "resolve_directory", "path");
        if (!below)
            return std::unexpected(below.error());
        // An unsigned value beyond the signed 64-bit range turns negative in this conversion and
        // so fails the lower bound in base_directory.
        auto folder = base_directory(number->get<std::int64_t>(), options_);
        if (!folder)
            return std::unexpected(folder.error());
        auto text = folder->utf8();
        // The outer level is the argument's result, the inner one whether it was given. An absent
        // path and an empty one both leave the folder's text as it is.
        if (*below && !(*below)->empty()) {
            const std::array<std::string, 2> parts{std::move(text), **below};
            text = paths::join(parts, paths::native_style());
        }
        return json(std::move(text));
    }

    static base::Result<json> on_list(std::string_view command, const InvokeRequest& request)
    {
        auto list = argument<std::vector<std::string>>(request, command, "paths");
        if (!list)
            return std::unexpected(list.error());
        if (command == "join")
            return json(paths::join(*list, paths::native_style()));
        // Only `resolve` needs the current folder. If it cannot be read, the command goes on with
        // an empty string as its base instead of failing.
        const auto cwd = base::current_folder();
        return json(paths::resolve(*list, cwd ? cwd->utf8() : std::string(), paths::native_style()));
    }

    // `extname` is what remains after the three tests, so handle must send no other name here. It
    // is also the only one of the four whose operation can itself fail; `is_absolute` answers with
    // a boolean, the others with text.
    static base::Result<json> on_path(std::string_view command, const InvokeRequest& request)
    {
        auto path = argument<std::string>(request, command, "path");
        if (!path)
            return std::unexpected(path.error());
        const auto style = paths::native_style();
        if (command == "normalize")
            return json(paths::normalize(*path, style));
        if (command == "dirname")
            return json(paths::dirname(*path, style));
        if (command == "is_absolute")
            return json(paths::is_absolute(*path, style));
        auto ext = paths::extname(*path, style);
        if (!ext)
            return std::unexpected(ext.error());
        return json(std::move(*ext));
    }

    static base::Result<json> basename(const InvokeRequest& request)
    {
        const auto style = paths::native_style();
        auto path = argument<std::string>(request, "basename", "path");
        if (!path)
            return std::unexpected(path.error());
        auto ext = optional_argument<std::string>(request, "basename", "ext");
        if (!ext)
            return std::unexpected(ext.error());
        // The view points into `ext`, which lives until the function returns. Without an `ext`
        // argument nullopt is passed, which keeps "not given" apart from an empty string.
        auto name =
            paths::basename(*path, *ext ? std::optional<std::string_view>(**ext) : std::nullopt, style);
        if (!name)
            return std::unexpected(name.error());
        return json(std::move(*name));
    }

    PathPluginOptions options_;
};

}  // namespace

base::Result<base::Path> base_directory(std::int64_t number, const PathPluginOptions& options)
{
    // Checked before the subtraction and the cast, since 0 would otherwise become a huge index.
    if (number < 1 || number > static_cast<std::int64_t>(base_directories.size()))
        return base::fail(fmt::runtime(unknown_base_directory_text), number);
    // Numbers start at 1 and the table at 0: 6 reads index 5, the document folder.
    const auto& entry = base_directories[static_cast<std::size_t>(number - 1)];
    if (const auto* dir = std::get_if<UserDir>(&entry))
        return platform::user_dir(*dir);
    if (std::holds_alternative<ResourceFolder>(entry)) {
        // An empty path means that no resource folder was set, and it is reported like a user
        // folder the platform does not have.
        if (options.resource_folder.empty())
            return base::fail(fmt::runtime(platform::no_user_dir_text), "resource");
        return options.resource_folder;
    }
    // The other two alternatives have returned above, so this get cannot throw.
    const auto& app = std::get<AppFolder>(entry);
    auto folder = platform::user_dir(app.base);
    if (!folder)
        return folder;
    // Number 13 gives the config folder joined with the identifier. Number 17 starts from the
    // local data folder, adds the identifier and then `logs`, which puts it inside the folder of
    // number 15.
    auto joined = *folder / base::Path(options.identifier);
    if (!app.below.empty())
        joined /= base::Path(app.below);
    return joined;
}

std::unique_ptr<CommandPlugin> make_path_plugin(PathPluginOptions options)
{
    return std::make_unique<PathPlugin>(std::move(options));
}

}  // namespace velquora::bridge
