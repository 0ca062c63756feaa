#pragma once
// What a command sees of one page invocation, and how it answers. Both transports
// (the `ipc` scheme and the message channel) build the same InvokeRequest and
// deliver the same InvokeResponse; commands never know which one carried them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/scheme.hpp"
#include "settings/access.hpp"
#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace velquora::bridge {

// Raw bytes (std::string as a byte container).
struct Bytes {
    std::string data;
};

// A request's arguments: a JSON value, or raw bytes when the page sent a binary payload.
using InvokeBody = std::variant<nlohmann::json, Bytes>;

struct InvokeRequest {
    std::string command;  // the full name: `greet`, `plugin:event|listen`
    std::uint32_t callback = 0;
    std::uint32_t error = 0;
    std::string origin_url;  // the sending document's origin or URL, as the transport knew it
    settings::Origin origin = settings::Origin::remote("");  // its class, decided by dispatch
    InvokeBody body = nlohmann::json::object();
    platform::Headers headers;
    shell::WebViewContext target;  // the calling web view and its window
};

// One answer: JSON text, raw bytes, or an error value (JSON text, in practice a string).
class InvokeResponse {
  public:
    enum class Kind { json, raw, error };

    static InvokeResponse json(const nlohmann::json& value);
    static InvokeResponse json_text(std::string text) { return {Kind::json, std::move(text)}; }
    static InvokeResponse raw(std::string bytes) { return {Kind::raw, std::move(bytes)}; }
    // The error value a page receives: the text as a JSON string.
    static InvokeResponse error(std::string_view text);
    static InvokeResponse error(const base::Error& error) { return InvokeResponse::error(error.text()); }

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // JSON text for json and error, the bytes for raw.
    [[nodiscard]] const std::string& data() const noexcept { return data_; }
    [[nodiscard]] std::string take_data() && { return std::move(data_); }

  private:
    InvokeResponse(Kind kind, std::string data) : kind_(kind), data_(std::move(data)) {}
    Kind kind_;
    std::string data_;
};

// Delivers the one answer of a request, from any thread, exactly once. Move-only;
// `resolve` consumes it. A resolver dropped without answering answers the error
// platform::dropped_answer_text, so a page promise never hangs.
class Resolver {
  public:
    using Deliver = std::move_only_function<void(InvokeResponse)>;
    explicit Resolver(Deliver deliver) : deliver_(std::move(deliver)) {}
    Resolver(Resolver&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}
    Resolver& operator=(Resolver&& other) noexcept;
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;
    ~Resolver();

    void resolve(InvokeResponse response) &&;
    // Shorthands: a JSON result, or a failure's text as the error.
    void resolve(base::Result<nlohmann::json> result) &&;

    [[nodiscard]] explicit operator bool() const noexcept { return static_cast<bool>(deliver_); }

  private:
    void answer_dropped();
    Deliver deliver_;
};

// Where a command runs. The request and the resolver come beside it.
struct CommandContext {
    shell::App& app;
};

// A plugin whose commands pages can invoke as `plugin:<name>|<command>`.
class CommandPlugin : public shell::Plugin {
  public:
    // Runs the plugin's command `command` (the part after `|`). Returns false,
    // leaving the resolver untouched, when the plugin has no such command.
    virtual bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                        Resolver& resolver) = 0;
    // The plugin's page script, injected into every document; empty for none.
    [[nodiscard]] virtual std::string_view page_script() const { return {}; }
    // Its member of the global API object (window.__SHELL__), added after the core
    // bundle; empty for none.
    [[nodiscard]] virtual std::string_view api_script() const { return {}; }
};

// The application's own commands (bare names). Returns false when not handled.
using AppCommandHandler = std::function<bool(CommandContext&, InvokeRequest&, Resolver&)>;

// A callback, error or data identifier in its decimal text form: an unsigned 32-bit
// number, with at most one leading `+`; nothing else (no sign alone, no spaces, no
// value above 4294967295).
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

// Reads the argument `key` (camelCase member of the JSON payload) of `command`
// as T; failures read "invalid args `{key}` for command `{command}`: {reason}".
template <typename T>
base::Result<T> argument(const InvokeRequest& request, std::string_view command, std::string_view key);

// As argument(), but a missing or null member gives std::nullopt.
template <typename T>
base::Result<std::optional<T>> optional_argument(const InvokeRequest& request, std::string_view command,
                                                 std::string_view key);

}  // namespace velquora::bridge

#include "bridge/invoke_arguments.hpp"
