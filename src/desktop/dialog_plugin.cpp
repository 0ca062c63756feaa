/*
 * Turns page commands into native dialog requests and the user's answers into JSON.
 * DialogPlugin::handle() first has page_message_request() or page_picker_request() check the
 * arguments, so a bad argument is answered with an error before a dialog appears. A background
 * task then calls one of the waiting forms and resolves the command with the result. The plugin's
 * own state is just the product name, used as the default title; the parsing functions work from
 * their arguments alone.
 */
#include "desktop/dialog_plugin.hpp"

#include <algorithm>
#include <array>

#include "base/text_format.hpp"
#include "desktop/dialog.hpp"

namespace velquora::desktop {

extern const std::string_view dialog_page_js;
extern const std::string_view dialog_api_js;

namespace {

using bridge::CommandContext;
using bridge::InvokeRequest;
using bridge::InvokeResponse;
using bridge::Resolver;
using nlohmann::json;
using platform::DialogResult;
namespace buttons = platform::dialog_buttons;

// Shared by the errors of parse_buttons() for strings, object keys and wrong shapes. It has to
// list the same forms that function tests for.
constexpr std::string_view buttons_expected =
    "expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, `OkCancelCustom`, "
    "`YesNoCancelCustom`";

// N captions from a JSON array of exactly N strings.
template <std::size_t N>
base::Result<std::array<std::string, N>> captions(const json& value, std::string_view form)
{
    // The exact size is checked before the copy, which keeps value[i] in range. For example,
    // {"OkCancelCustom": ["Save"]} fails with "OkCancelCustom takes an array of 2 strings".
    if (!value.is_array() || value.size() != N || !std::ranges::all_of(value, &json::is_string))
        return base::fail("{} takes an array of {} strings", form, N);
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i)
        out[i] = value[i].get<std::string>();
    return out;
}

template <typename T>
base::Result<std::optional<T>> optional_label(const InvokeRequest& request, std::string_view command,
                                              std::string_view key)
{
    // Two levels to check: a failed result is an argument error, while an empty optional inside a
    // good result means that no label was given and a default may apply.
    return bridge::optional_argument<T>(request, command, key);
}

// A member of the options object: absent and null are none; a wrong type is an
// argument error of "options".
template <typename T>
base::Result<std::optional<T>> option(const json& options, std::string_view command, std::string_view key)
{
    // Callers make sure that `options` is an object before coming here.
    const auto found = options.find(std::string(key));
    if (found == options.end() || found->is_null())
        return std::optional<T>();
    // get() throws when the JSON type does not fit. The exception is turned into an argument error
    // that names the key, so {"title": 5} gives the page an error beginning with "title:" as its
    // reason. With T = json the conversion accepts every value, and the caller has to check the
    // shape itself.
    try {
        return std::optional<T>(found->template get<T>());
    } catch (const json::exception& e) {
        return bridge::detail::invalid_args("options", command, base::format("{}: {}", key, e.what()));
    }
}

class DialogPlugin final : public bridge::CommandPlugin {
  public:
    explicit DialogPlugin(std::string product_name) : product_name_(std::move(product_name)) {}

    [[nodiscard]] std::string_view name() const override { return "dialog"; }

    bool handle(CommandContext& context, std::string_view command, InvokeRequest& request,
                Resolver& resolver) override
    {
        if (command == "message" || command == "ask" || command == "confirm") {
            auto dialog = page_message_request(command, request, product_name_);
            if (!dialog) {
                std::move(resolver).resolve(InvokeResponse::error(dialog.error()));
                return true;
            }
            // ask and confirm answer with a boolean, message with the text of the pressed button.
            const bool confirming = command != "message";
            // The wait lasts as long as the dialog is open, so it takes place in a task and not on
            // the invoking thread. `app` is captured by reference and must outlive the task; the
            // request and the resolver are owned by it.
            context.app.tasks().spawn([&app = context.app, dialog = std::move(*dialog), confirming,
                                       resolver = std::move(resolver)]() mutable {
                // Only the chosen branch is evaluated, so one dialog is shown and the request is
                // moved from once.
                std::move(resolver).resolve(InvokeResponse::json(
                    confirming ? json(show_and_confirm(app, std::move(dialog)))
                               : message_response(show_and_wait(app, std::move(dialog)))));
            });
            return true;
        }
        if (command == "open" || command == "save") {
            auto picker = page_picker_request(command, request);
            if (!picker) {
                std::move(resolver).resolve(InvokeResponse::error(picker.error()));
                return true;
            }
            context.app.tasks().spawn(
                [&app = context.app, picker = std::move(*picker), resolver = std::move(resolver)]() mutable {
                    const bool several = picker.multiple;
                    auto paths = pick_and_wait(app, std::move(picker.picker));
                    // The application keeps no file-system access scopes, so the chosen
                    // paths are granted nowhere: they are only reported to the page.
                    json answer = nullptr;
                    // The shape follows the request, not the number of paths: with `multiple`, a
                    // single chosen file still gives an array such as ["/a"], and without it the
                    // plain string "/a". Cancelling leaves null in both cases. A save command
                    // always takes the string form, as its `multiple` stays false.
                    if (several && !paths.empty())
                        answer = paths;
                    else if (!paths.empty())
                        answer = paths.front();
                    std::move(resolver).resolve(InvokeResponse::json(answer));
                });
            return true;
        }
        return false;
    }

    [[nodiscard]] std::string_view page_script() const override { return dialog_page_js; }
    [[nodiscard]] std::string_view api_script() const override { return dialog_api_js; }

  private:
    std::string product_name_;
};

}  // namespace

platform::DialogKind dialog_kind(std::string_view text)
{
    // Only `text` is folded, and only for the letters A to Z, so the words compared with must be
    // lower case. "Warning" matches "warning", while "warn" differs in length and falls through to
    // information.
    const auto is = [&](std::string_view word) {
        return std::ranges::equal(text, word, [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    if (is("warning"))
        return platform::DialogKind::warning;
    if (is("error"))
        return platform::DialogKind::error;
    return platform::DialogKind::information;
}

base::Result<platform::DialogButtonSet> parse_buttons(const json& value)
{
    // A string can name only the forms without captions. The match is case-sensitive, so "ok" is
    // an unknown variant.
    if (value.is_string()) {
        const auto form = value.get<std::string>();
        if (form == "Ok")
            return buttons::Ok{};
        if (form == "OkCancel")
            return buttons::OkCancel{};
        if (form == "YesNo")
            return buttons::YesNo{};
        if (form == "YesNoCancel")
            return buttons::YesNoCancel{};
        return base::fail("unknown variant `{}`, {}", form, buttons_expected);
    }
    // Exactly one key makes begin() valid below and leaves no doubt about the form. An empty
    // object and one with two keys are both refused.
    if (!value.is_object() || value.size() != 1)
        return base::fail("a buttons value is a string or an object with one key, {}", buttons_expected);
    const auto only = value.begin();
    const std::string& form = only.key();
    const nlohmann::json& captions_value = only.value();
    if (form == "OkCustom") {
        if (!captions_value.is_string())
            return base::fail("OkCustom takes a string");
        return buttons::OkCustom{captions_value.get<std::string>()};
    }
    if (form == "OkCancelCustom") {
        auto two = captions<2>(captions_value, form);
        if (!two)
            return std::unexpected(two.error());
        // The position decides the role: ["Save", "Discard"] makes "Save" the ok caption, which is
        // the one is_confirmation() later takes as yes.
        return buttons::OkCancelCustom{(*two)[0], (*two)[1]};
    }
    if (form == "YesNoCancelCustom") {
        auto three = captions<3>(captions_value, form);
        if (!three)
            return std::unexpected(three.error());
        return buttons::YesNoCancelCustom{(*three)[0], (*three)[1], (*three)[2]};
    }
    return base::fail("unknown variant `{}`, {}", form, buttons_expected);
}

// Arguments are read in a fixed order and the first failure is returned, so a request with several
// bad arguments reports just one of them. The optional values then replace the defaults set by
// message_request(), and the button labels are settled last.
base::Result<platform::DialogRequest>
page_message_request(std::string_view command, const InvokeRequest& request, std::string_view product_name)
{
    auto message = bridge::argument<std::string>(request, command, "message");
    if (!message)
        return std::unexpected(message.error());
    auto title = bridge::optional_argument<std::string>(request, command, "title");
    if (!title)
        return std::unexpected(title.error());
    auto kind = bridge::optional_argument<std::string>(request, command, "kind");
    if (!kind)
        return std::unexpected(kind.error());

    auto dialog = message_request(product_name, std::move(*message));
    // Tests whether a title was given, not whether it has text: an empty string from the page also
    // replaces the product name.
    if (*title)
        dialog.title = std::move(**title);
    // An unknown kind is not an error; dialog_kind() maps it to information.
    if (*kind)
        dialog.kind = dialog_kind(**kind);
    // The owner comes from where the command was invoked and not from an argument, so a page
    // cannot name another window.
    dialog.parent_window = request.target.window_label;

    // Each command's two labels; the buttons follow from which are given.
    const bool is_message = command == "message";
    const bool is_ask = command == "ask";
    // message shares the ok key with confirm but never reads the second key.
    const std::string_view first_key = is_ask ? "yesButtonLabel" : "okButtonLabel";
    const std::string_view second_key = is_ask ? "noButtonLabel" : "cancelButtonLabel";
    auto first = optional_label<std::string>(request, command, first_key);
    if (!first)
        return std::unexpected(first.error());
    if (is_message) {
        auto given = bridge::optional_argument<json>(request, command, "buttons");
        if (!given)
            return std::unexpected(given.error());
        // An explicit `buttons` value wins over okButtonLabel, although the label has already been
        // read and a wrong type in it has failed by now. With neither given, the request keeps its
        // default OK button.
        if (*given) {
            auto parsed = parse_buttons(**given);
            // parse_buttons() gives only a reason, so the argument and command names are added
            // here.
            if (!parsed)
                return bridge::detail::invalid_args("buttons", command, parsed.error().text());
            dialog.buttons = std::move(*parsed);
        } else if (*first) {
            dialog.buttons = buttons::OkCustom{std::move(**first)};
        }
        return dialog;
    }
    auto second = optional_label<std::string>(request, command, second_key);
    if (!second)
        return std::unexpected(second.error());
    // One label is enough to switch to custom captions, and the other button then gets its usual
    // word. confirm with okButtonLabel "Delete" gives "Delete" and "Cancel"; ask with
    // noButtonLabel "Later" gives "Yes" and "Later". ask also uses OkCancelCustom, with its yes
    // label in the ok place, so is_confirmation() finds "Yes" as the affirmative caption and
    // returns true for it.
    if (!*first && !*second)
        dialog.buttons = is_ask ? platform::DialogButtonSet(buttons::YesNo{})
                                : platform::DialogButtonSet(buttons::OkCancel{});
    else
        dialog.buttons = buttons::OkCancelCustom{first->value_or(is_ask ? "Yes" : "Ok"),
                                                 second->value_or(is_ask ? "No" : "Cancel")};
    return dialog;
}

// Reads the members that both commands share, then returns early for save and reads the rest for
// open. Nothing is shown here, so each error can be reported before a picker exists.
base::Result<PagePickerRequest> page_picker_request(std::string_view command, const InvokeRequest& request)
{
    auto options = bridge::argument<json>(request, command, "options");
    if (!options)
        return std::unexpected(options.error());
    // Checked once for all the option() calls that follow. A number in place of the object gives
    // "expected an object, found number".
    if (!options->is_object())
        return bridge::detail::invalid_args(
            "options", command, base::format("expected an object, found {}", options->type_name()));
    const bool saving = command == "save";
    PagePickerRequest out;
    auto& picker = out.picker;
    picker.parent_window = request.target.window_label;

    auto title = option<std::string>(*options, command, "title");
    auto default_path = option<std::string>(*options, command, "defaultPath");
    auto can_create = option<bool>(*options, command, "canCreateDirectories");
    auto filters = option<json>(*options, command, "filters");
    // The loop works on pointers to results of one type. The boolean and the JSON result have
    // other types and are checked on their own.
    for (const auto* failed : {&title, &default_path})
        if (!*failed)
            return std::unexpected(failed->error());
    if (!can_create)
        return std::unexpected(can_create.error());
    if (!filters)
        return std::unexpected(filters.error());
    // A missing title and an empty one end up the same, as an empty string; so do the default
    // paths.
    picker.title = title->value_or("");
    picker.default_path = default_path->value_or("");
    // Creating folders in the picker is allowed unless the page says false.
    picker.can_create_directories = can_create->value_or(true);
    if (*filters) {
        if (!(*filters)->is_array())
            return bridge::detail::invalid_args("options", command, "filters: expected an array");
        for (const auto& entry : **filters) {
            // An entry that is not an object is replaced by an empty one, so that both lookups
            // find nothing and the shape error below reports it. {"name": "Images"} fails there
            // too for want of extensions, while {"name": 5} fails earlier with the type error. An
            // empty extensions array is accepted.
            auto name = option<std::string>(entry.is_object() ? entry : json::object(), command, "name");
            auto extensions = option<std::vector<std::string>>(entry.is_object() ? entry : json::object(),
                                                               command, "extensions");
            if (!name)
                return std::unexpected(name.error());
            if (!extensions)
                return std::unexpected(extensions.error());
            if (!entry.is_object() || !*name || !*extensions)
                return bridge::detail::invalid_args("options", command,
                                                    "filters: each filter needs a name and extensions");
            picker.filters.push_back({std::move(**name), std::move(**extensions)});
        }
    }
    // The members read below do not apply to save, so even a wrongly typed `multiple` passes
    // unnoticed there and out.multiple stays false.
    if (saving) {
        picker.mode = platform::FileDialogMode::save_file;
        return out;
    }

    auto multiple = option<bool>(*options, command, "multiple");
    auto directory = option<bool>(*options, command, "directory");
    auto recursive = option<bool>(*options, command, "recursive");
    for (const auto* failed : {&multiple, &directory, &recursive})
        if (!*failed)
            return std::unexpected(failed->error());
    // Accepted and checked for shape; the pickers have no use for them.
    for (const auto* key : {"pickerMode", "fileAccessMode"})
        if (auto text = option<std::string>(*options, command, key); !text)
            return std::unexpected(text.error());
    out.multiple = multiple->value_or(false);
    out.recursive = recursive->value_or(false);
    const bool folders = directory->value_or(false);
    // `directory` chooses between folders and files, `multiple` between one and several. With only
    // `multiple` true the mode is open_files; with both true it is pick_folders.
    picker.mode =
        folders
            ? (out.multiple ? platform::FileDialogMode::pick_folders : platform::FileDialogMode::pick_folder)
            : (out.multiple ? platform::FileDialogMode::open_files : platform::FileDialogMode::open_file);
    return out;
}

// A custom caption is passed on as it is, so a custom button named "Yes" gives the same answer as
// the system's Yes.
json message_response(const DialogResult& result)
{
    switch (result.kind) {
    case DialogResult::Kind::yes:
        return "Yes";
    case DialogResult::Kind::no:
        return "No";
    case DialogResult::Kind::ok:
        return "Ok";
    case DialogResult::Kind::custom:
        return result.caption;
    case DialogResult::Kind::cancel:
        break;
    }
    return "Cancel";
}

std::unique_ptr<bridge::CommandPlugin> make_dialog_plugin(std::string product_name)
{
    return std::make_unique<DialogPlugin>(std::move(product_name));
}

}  // namespace velquora::desktop
