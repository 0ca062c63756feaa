/*
 * Follows message and file dialogs from a page's JSON arguments to the answer the page receives.
 * The first tests call argument parsing and answer mapping directly, with no application. The
 * later ones build an application on a fake toolkit and run their body on its UI thread: a command
 * is invoked, pending tasks are pumped until the fake records a dialog, the test answers it, and
 * the response is collected from storage shared with the resolver. The last tests cover callers
 * that block a worker thread while the UI thread runs the dialog.
 */
#include "desktop/dialog.hpp"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "desktop/dialog_plugin.hpp"
#include "platform/fake/fake_toolkit.hpp"

namespace velquora::desktop {
namespace {

using nlohmann::json;
using platform::DialogButtonSet;
using platform::DialogKind;
using platform::DialogResult;
using platform::fake::FakeToolkit;
namespace b = platform::dialog_buttons;

// Builds the result of pressing a button with its own caption. The four constants below leave the
// caption empty because their kind alone identifies the button.
DialogResult custom(std::string caption)
{
    return {DialogResult::Kind::custom, std::move(caption)};
}
const DialogResult ok{DialogResult::Kind::ok, {}};
const DialogResult yes{DialogResult::Kind::yes, {}};
const DialogResult no{DialogResult::Kind::no, {}};
const DialogResult cancel{DialogResult::Kind::cancel, {}};

// Shapes a request as if window "main" had sent it. The parent window expected by the argument
// tests comes from the target set here, since those tests create no window at all.
bridge::InvokeRequest page_request(std::string_view command, json body)
{
    bridge::InvokeRequest request;
    request.command = "plugin:dialog|" + std::string(command);
    request.body = std::move(body);
    request.target = {"main", "main"};
    return request;
}

// The bare command name is passed beside the request, whose own command field carries the
// "plugin:dialog|" prefix. The last argument is the product name that serves as the fallback
// title.
base::Result<platform::DialogRequest> from_page(std::string_view command, json body)
{
    return page_message_request(command, page_request(command, std::move(body)), "Velquora Desktop App");
}

TEST(DialogArguments, ButtonsFollowTheLabelsGiven)
{
    struct Case {
        std::string command;
        json body;
        DialogButtonSet buttons;
    };
    // One label is enough to switch ask or confirm to custom captions, and the label left out is
    // filled with its default. For ask with only noButtonLabel "Later", the set becomes
    // OkCancelCustom{"Yes", "Later"}; for confirm with only okButtonLabel "Install", it becomes
    // OkCancelCustom{"Install", "Cancel"}. The affirmative caption comes first, which the
    // confirmation tests further down depend on.
    const Case cases[] = {
        {"message", {{"message", "m"}}, b::Ok{}},
        {"message", {{"message", "m"}, {"okButtonLabel", "Fine"}}, b::OkCustom{"Fine"}},
        // Buttons win over the ok label.
        {"message", {{"message", "m"}, {"okButtonLabel", "Fine"}, {"buttons", "YesNo"}}, b::YesNo{}},
        {"message", {{"message", "m"}, {"buttons", "OkCancel"}}, b::OkCancel{}},
        {"message", {{"message", "m"}, {"buttons", "YesNoCancel"}}, b::YesNoCancel{}},
        {"message", {{"message", "m"}, {"buttons", {{"OkCustom", "A"}}}}, b::OkCustom{"A"}},
        {"message",
         {{"message", "m"}, {"buttons", {{"OkCancelCustom", {"A", "B"}}}}},
         b::OkCancelCustom{"A", "B"}},
        {"message",
         {{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"A", "B", "C"}}}}},
         b::YesNoCancelCustom{"A", "B", "C"}},
        {"ask", {{"message", "m"}}, b::YesNo{}},
        {"ask", {{"message", "m"}, {"noButtonLabel", "Later"}}, b::OkCancelCustom{"Yes", "Later"}},
        {"ask", {{"message", "m"}, {"yesButtonLabel", "Sure"}}, b::OkCancelCustom{"Sure", "No"}},
        {"confirm", {{"message", "m"}}, b::OkCancel{}},
        {"confirm", {{"message", "m"}, {"okButtonLabel", "Install"}}, b::OkCancelCustom{"Install", "Cancel"}},
        {"confirm",
         {{"message", "m"}, {"okButtonLabel", "A"}, {"cancelButtonLabel", "B"}},
         b::OkCancelCustom{"A", "B"}},
        // The other command's label names are not read.
        {"confirm", {{"message", "m"}, {"yesButtonLabel", "A"}}, b::OkCancel{}},
    };
    for (const auto& c : cases) {
        const auto request = from_page(c.command, c.body);
        // The streamed text is evaluated only when the assertion fails, so error() is read only
        // when the result holds an error.
        ASSERT_TRUE(request) << c.body.dump() << ": " << request.error().text();
        EXPECT_TRUE(request->buttons == c.buttons) << c.command << " " << c.body.dump();
        EXPECT_EQ(request->parent_window, "main");
    }
}

TEST(DialogArguments, TitleDefaultsToTheProductNameAndKindIgnoresCase)
{
    const auto plain = from_page("message", {{"message", "Saved"}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->message, "Saved");
    EXPECT_EQ(plain->title, "Velquora Desktop App");
    EXPECT_EQ(plain->kind, DialogKind::information);
    // Text that names no known kind, such as "critical" or the empty string, falls back to
    // information and is not refused. A kind that is not a string is an argument error, as the
    // next test shows.
    const std::pair<const char*, DialogKind> kinds[] = {{"warning", DialogKind::warning},
                                                        {"ERROR", DialogKind::error},
                                                        {"Warning", DialogKind::warning},
                                                        {"critical", DialogKind::information},
                                                        {"", DialogKind::information}};
    for (const auto& [text, kind] : kinds) {
        const auto request = from_page("ask", {{"message", "m"}, {"title", "T"}, {"kind", text}});
        ASSERT_TRUE(request);
        EXPECT_EQ(request->kind, kind) << text;
        EXPECT_EQ(request->title, "T");
    }
}

TEST(DialogArguments, MissingOrWrongArgumentsAreArgumentErrors)
{
    struct Case {
        std::string command;
        json body;
        std::string error;
    };
    // Button names must match exactly, so "ok" is refused although "Ok" is a result name
    // elsewhere. A custom set is an object with a single key, so OkCustom together with YesNo is
    // refused, and so is a caption list that is too short: one caption for OkCancelCustom, or two
    // for YesNoCancelCustom.
    const Case cases[] = {
        {"message", json::object(),
         "invalid args `message` for command `message`: command message missing required key message"},
        {"confirm",
         {{"title", "t"}},
         "invalid args `message` for command `confirm`: command confirm missing required key message"},
        {"ask", {{"message", 5}}, "invalid args `message` for command `ask`"},
        {"message", {{"message", "m"}, {"kind", 1}}, "invalid args `kind` for command `message`"},
        {"message", {{"message", "m"}, {"title", true}}, "invalid args `title` for command `message`"},
        {"ask", {{"message", "m"}, {"noButtonLabel", 2}}, "invalid args `noButtonLabel` for command `ask`"},
        {"message", {{"message", "m"}, {"buttons", "Maybe"}}, "invalid args `buttons` for command `message`"},
        {"message", {{"message", "m"}, {"buttons", "ok"}}, "invalid args `buttons` for command `message`"},
        {"message",
         {{"message", "m"}, {"buttons", {{"OkCancelCustom", {"A"}}}}},
         "invalid args `buttons` for command `message`"},
        {"message",
         {{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"A", "B"}}}}},
         "invalid args `buttons` for command `message`"},
        {"message",
         {{"message", "m"}, {"buttons", {{"OkCustom", "A"}, {"YesNo", 1}}}},
         "invalid args `buttons` for command `message`"},
        {"message",
         {{"message", "m"}, {"buttons", {{"OkCustom", 3}}}},
         "invalid args `buttons` for command `message`"},
        {"message", {{"message", "m"}, {"buttons", 4}}, "invalid args `buttons` for command `message`"},
    };
    for (const auto& c : cases) {
        const auto request = from_page(c.command, c.body);
        ASSERT_FALSE(request) << c.body.dump();
        // Only the start of the text is compared. The prefix fixes which argument and which
        // command are blamed, while any detail after it may change without breaking the test.
        EXPECT_TRUE(request.error().text().starts_with(c.error)) << request.error().text();
    }
}

TEST(DialogArguments, PickerOptions)
{
    // Sets many options in one request to show that they parse together. With both directory and
    // multiple true, the mode becomes pick_folders, while multiple and recursive are also kept as
    // flags outside the picker part.
    auto open = page_picker_request(
        "open",
        page_request("open", {{"options",
                               {{"title", "Pick"},
                                {"multiple", true},
                                {"directory", true},
                                {"recursive", true},
                                {"defaultPath", "/tmp"},
                                {"pickerMode", "image"},
                                {"fileAccessMode", "scoped"},
                                {"canCreateDirectories", false},
                                {"filters", {{{"name", "Images"}, {"extensions", {"png", "jpg"}}}}}}}}));
    ASSERT_TRUE(open) << open.error().text();
    EXPECT_EQ(open->picker.mode, platform::FileDialogMode::pick_folders);
    EXPECT_TRUE(open->multiple);
    EXPECT_TRUE(open->recursive);
    EXPECT_EQ(open->picker.title, "Pick");
    EXPECT_EQ(open->picker.default_path, "/tmp");
    EXPECT_FALSE(open->picker.can_create_directories);
    EXPECT_EQ(open->picker.parent_window, "main");
    // An assertion rather than an expectation, because the next line indexes the first filter and
    // must not run on an empty list.
    ASSERT_EQ(open->picker.filters.size(), 1u);
    EXPECT_EQ(open->picker.filters[0].extensions, (std::vector<std::string>{"png", "jpg"}));

    // An empty options object is valid, and the command then decides the mode: save gives
    // save_file, and open gives open_file.
    auto save = page_picker_request("save", page_request("save", {{"options", json::object()}}));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->picker.mode, platform::FileDialogMode::save_file);
    auto single = page_picker_request("open", page_request("open", {{"options", json::object()}}));
    ASSERT_TRUE(single);
    EXPECT_EQ(single->picker.mode, platform::FileDialogMode::open_file);

    // The four refusals are a missing options key, options that are not an object, a flag given as
    // text, and a filter that has a name but no extensions. So options may be empty but may not be
    // left out.
    for (const json& bad : {json::object(), json{{"options", 3}}, json{{"options", {{"multiple", "yes"}}}},
                            json{{"options", {{"filters", {{{"name", "x"}}}}}}}})
        EXPECT_FALSE(page_picker_request("open", page_request("open", bad))) << bad.dump();
}

TEST(DialogConfirmation, AffirmativeCaptionDecides)
{
    struct Case {
        DialogButtonSet buttons;
        DialogResult result;
        bool confirmed;
    };
    // For custom sets only the first caption confirms: with {"Yes", "Later"}, pressing "Yes" gives
    // true and "Later" gives false. The plain ok and yes kinds confirm in the standard sets. A
    // cancel result does not confirm even for a lone "Install" button, so closing that dialog is
    // not taken as consent.
    const Case cases[] = {
        {b::Ok{}, ok, true},
        {b::YesNo{}, yes, true},
        {b::YesNo{}, no, false},
        {b::OkCancel{}, cancel, false},
        {b::OkCustom{"Install"}, custom("Install"), true},
        {b::OkCancelCustom{"Yes", "Later"}, custom("Yes"), true},
        {b::OkCancelCustom{"Yes", "Later"}, custom("Later"), false},
        {b::OkCancelCustom{"Yes", "Later"}, custom("yes"), false},  // exact comparison
        {b::YesNoCancelCustom{"A", "B", "C"}, custom("A"), true},
        {b::YesNoCancelCustom{"A", "B", "C"}, custom("C"), false},
        // Without an affirmative caption only "Ok" counts.
        {b::OkCancel{}, custom("Ok"), true},
        {b::OkCancel{}, custom("OK"), false},
        {b::OkCustom{"Install"}, cancel, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_confirmation(c.buttons, c.result), c.confirmed) << c.result.caption;
}

TEST(DialogConfirmation, CustomIdentifiersMapToCaptionsOrCancel)
{
    // The meaning of an identifier depends on the button set. With three captions, 1004, 1008 and
    // 1001 select the first, second and third, and 1000 matches nothing and becomes cancel; with a
    // single caption, 1000 is that button. A set without custom captions gives cancel even for
    // 1000.
    const DialogButtonSet three = b::YesNoCancelCustom{"A", "B", "C"};
    EXPECT_EQ(platform::custom_result(three, 1004), custom("A"));
    EXPECT_EQ(platform::custom_result(three, 1008), custom("B"));
    EXPECT_EQ(platform::custom_result(three, 1001), custom("C"));
    EXPECT_EQ(platform::custom_result(three, 1000), cancel);
    EXPECT_EQ(platform::custom_result(b::OkCustom{"X"}, 1000), custom("X"));
    EXPECT_EQ(platform::custom_result(b::OkCustom{"X"}, 1001), cancel);
    EXPECT_EQ(platform::custom_result(b::OkCancel{}, 1000), cancel);
    // A custom result is reported by its own caption, the other kinds by a fixed word. This is the
    // text that the message command sends to the page.
    EXPECT_EQ(message_response(custom("Later")), "Later");
    EXPECT_EQ(message_response(cancel), "Cancel");
    EXPECT_EQ(message_response(ok), "Ok");
    EXPECT_EQ(message_response(yes), "Yes");
    EXPECT_EQ(message_response(no), "No");
}

// An application with the dialog plugin and one window "main"; `body` runs on the UI
// thread once the window exists.
void with_app(const std::function<void(shell::App&, FakeToolkit&, bridge::CommandPlugin&)>& body)
{
    shell::AppBuilder builder;
    auto plugin = make_dialog_plugin("Velquora Desktop App");
    // Ownership moves into the builder on the next line, so the address is taken first; the body
    // needs it to call the plugin directly.
    bridge::CommandPlugin* dialog = plugin.get();
    builder.plugin(std::move(plugin));
    // The setup callback captures this pointer by reference, because the toolkit does not exist
    // yet. It must be assigned before build takes the toolkit over; otherwise the callback would
    // dereference null.
    FakeToolkit* toolkit = nullptr;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        body(app, *toolkit, *dialog);
        // Ends the run once the body returns, so that run() below can finish. A failed ASSERT
        // inside a body only returns from that body, so this line is still reached.
        app.exit(0);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://service.test/";
    auto owned = std::make_unique<FakeToolkit>();
    toolkit = owned.get();
    auto app = std::move(builder).build(std::move(owned), {plan}, shell::WebViewEnvironment{});
    ASSERT_TRUE(app.has_value()) << app.error().text();
    ASSERT_TRUE((*app)->run().has_value());
}

// The answer of one page command, delivered from whichever thread resolves it.
struct Answer {
    // Guards the response, which the resolver may write on another thread while the test polls it
    // from the UI thread.
    std::mutex mutex;
    std::optional<bridge::InvokeResponse> response;
    // Empty until the command is resolved. It returns a copy made under the lock, so the caller
    // can go on reading it after the lock is released.
    std::optional<bridge::InvokeResponse> get()
    {
        std::lock_guard lock(mutex);
        return response;
    }
};

std::shared_ptr<Answer> invoke(shell::App& app, bridge::CommandPlugin& plugin, std::string_view command,
                               json body)
{
    // Shared with the resolver's callback, because most commands are answered only after this
    // function has returned. The caller gets the storage at once and has to pump the UI thread
    // until it fills.
    auto answer = std::make_shared<Answer>();
    auto request = page_request(command, std::move(body));
    bridge::Resolver resolver([answer](bridge::InvokeResponse response) {
        std::lock_guard lock(answer->mutex);
        answer->response = std::move(response);
    });
    bridge::CommandContext context{app};
    // True is expected even when the arguments are refused, as with the title-only message further
    // down. The outcome itself, value or error, arrives through the resolver.
    EXPECT_TRUE(plugin.handle(context, command, request, resolver));
    return answer;
}

// Runs the UI thread's tasks until `done` holds; a hang detector, not a timer.
template <typename Done> bool pump_until(FakeToolkit& toolkit, Done done)
{
    // The body occupies the UI thread, so queued tasks get to run only when they are pumped here.
    // The condition is tested before each round, and the sleep gives other threads time to work.
    // The limit is 60000 rounds of at least 5 ms, or no less than 300 seconds, so only a real hang
    // reaches it.
    for (int i = 0; i < 60000 && !done(); ++i) {
        toolkit.run_pending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tested once more so that a condition met by the very last round still counts. The predicate
    // therefore runs repeatedly and should have no side effects.
    return done();
}

TEST(DialogPlugin, CommandsShowOwnedDialogsAndAnswerThePage)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, bridge::CommandPlugin& plugin) {
        struct Case {
            std::string command;
            json body;
            DialogResult pressed;
            std::string response;  // JSON text
        };
        // The message command answers with the pressed button as a JSON string, while ask and
        // confirm answer with a JSON boolean. For ask with noButtonLabel "Later", the captions are
        // "Yes" and "Later", so pressing "Later" yields false.
        const Case cases[] = {
            {"message", {{"message", "Saved"}}, ok, R"("Ok")"},
            {"message", {{"message", "Saved"}}, cancel, R"("Cancel")"},  // Escape
            {"message",
             {{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"Save", "Discard", "Back"}}}}},
             custom("Discard"),
             R"("Discard")"},
            {"ask", {{"message", "m"}, {"noButtonLabel", "Later"}}, custom("Yes"), "true"},
            {"ask", {{"message", "m"}, {"noButtonLabel", "Later"}}, custom("Later"), "false"},
            {"confirm", {{"message", "m"}, {"okButtonLabel", "Install"}}, custom("Cancel"), "false"},
            {"confirm", {{"message", "m"}}, ok, "true"},
        };
        // The fake keeps answered dialogs in its list, so a new one is recognised by the size
        // passing this count. The second case waits for size 2; waiting for a non-empty list would
        // pick up the first dialog again.
        std::size_t shown = 0;
        for (const auto& c : cases) {
            auto answer = invoke(app, plugin, c.command, c.body);
            ASSERT_TRUE(pump_until(toolkit, [&] { return toolkit.message_dialogs().size() > shown; }));
            const auto dialog = toolkit.message_dialogs().back();
            ++shown;
            EXPECT_EQ(dialog.parent, "main");
            EXPECT_TRUE(dialog.on_ui_thread);
            EXPECT_FALSE(answer->get()) << "answered before the dialog closed";
            ASSERT_TRUE(toolkit.answer_message_dialog(c.pressed));
            // The response may be delivered by another thread, so it is awaited rather than read
            // straight after the button press.
            ASSERT_TRUE(pump_until(toolkit, [&] { return answer->get().has_value(); }));
            EXPECT_EQ(answer->get()->kind(), bridge::InvokeResponse::Kind::json);
            EXPECT_EQ(answer->get()->data(), c.response) << c.command << " " << c.body.dump();
        }

        // An argument error answers at once and shows nothing.
        auto refused = invoke(app, plugin, "message", {{"title", "t"}});
        // Read without pumping, so the error has to be stored before invoke returns.
        ASSERT_TRUE(refused->get());
        EXPECT_EQ(refused->get()->kind(), bridge::InvokeResponse::Kind::error);
        // Runs whatever was queued before counting, so a dialog posted by mistake would show up in
        // the check below.
        toolkit.run_pending();
        EXPECT_EQ(toolkit.message_dialogs().size(), shown);
    });
}

TEST(DialogPlugin, PickersAnswerPathsOrNull)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, bridge::CommandPlugin& plugin) {
        struct Case {
            std::string command;
            json options;
            platform::FileDialogResult chosen;
            std::string response;
        };
        // One chosen path is answered as a bare string, and with multiple set the answer is an
        // array. Choosing nothing gives null in both forms, so a page that asked for several files
        // gets null and not an empty array.
        const Case cases[] = {
            {"open", json::object(), {"/tmp/a.txt"}, R"("/tmp/a.txt")"},
            {"open", json::object(), {}, "null"},
            {"open", {{"multiple", true}}, {"/tmp/a", "/tmp/b"}, R"(["/tmp/a","/tmp/b"])"},
            {"open", {{"multiple", true}}, {}, "null"},
            {"save", {{"defaultPath", "/tmp/x.txt"}}, {"/tmp/y.txt"}, R"("/tmp/y.txt")"},
            {"save", json::object(), {}, "null"},
        };
        std::size_t shown = 0;
        for (const auto& c : cases) {
            auto answer = invoke(app, plugin, c.command, {{"options", c.options}});
            ASSERT_TRUE(pump_until(toolkit, [&] { return toolkit.file_dialogs().size() > shown; }));
            EXPECT_EQ(toolkit.file_dialogs().back().parent, "main");
            ++shown;
            ASSERT_TRUE(toolkit.answer_file_dialog(c.chosen));
            ASSERT_TRUE(pump_until(toolkit, [&] { return answer->get().has_value(); }));
            EXPECT_EQ(answer->get()->data(), c.response) << c.command << " " << c.options.dump();
        }
    });
}

TEST(DialogThreads, WaitingFormsBlockAWorkerWhileTheDialogRunsOnTheUiThread)
{
    with_app([](shell::App& app, FakeToolkit& toolkit, bridge::CommandPlugin&) {
        // Holds -1 until the worker has an answer, then 1 for confirmed or 0 for declined. It is
        // atomic because the worker writes it while this thread reads it.
        std::atomic<int> answer = -1;
        auto request = message_request("Velquora Desktop App", "Update?");
        request.buttons = b::OkCancelCustom{"Install", "Later"};
        request.parent_window = "main";
        // The waiting call needs its own thread, because this one has to run the dialog and press
        // its button. The worker uses locals by reference, so it is joined before they go out of
        // scope.
        std::thread worker([&] { answer = show_and_confirm(app, request) ? 1 : 0; });
        ASSERT_TRUE(pump_until(toolkit, [&] { return !toolkit.message_dialogs().empty(); }));
        const auto shown = toolkit.message_dialogs().front();
        EXPECT_TRUE(shown.on_ui_thread);
        EXPECT_EQ(shown.parent, "main");
        EXPECT_EQ(shown.request.title, "Velquora Desktop App");
        EXPECT_EQ(answer.load(), -1);
        toolkit.answer_message_dialog(custom("Install"));
        // The button press only releases the worker; the join makes sure its result has been
        // stored before it is checked. "Install" is the first caption, hence 1.
        worker.join();
        EXPECT_EQ(answer.load(), 1);

        // On the UI thread the dialog is shown before the call returns.
        std::optional<bool> notified;
        // Does not wait for an answer, so it can be called on the UI thread. No pumping is needed
        // before the dialog is counted. The total is 2 because the first dialog stays listed, and
        // the parent is empty because this request names no window.
        show_and_notify(app, message_request("P", "Now"), [&](bool value) { notified = value; });
        EXPECT_EQ(toolkit.message_dialogs().size(), 2u);
        EXPECT_EQ(toolkit.message_dialogs().back().parent, "");
        toolkit.answer_message_dialog(custom("Ok"));
        // Checked without pumping: the callback has run by the time the answering call returns.
        EXPECT_EQ(notified, true);
    });
}

// The program ends while a worker waits for a dialog that was never shown: ending
// the program releases the worker, which takes the answer as Cancel.
TEST(DialogThreads, AWaitingWorkerIsReleasedAsCancelWhenTheProgramEnds)
{
    // Shared ownership keeps the value alive for the worker independently of the callbacks that
    // pass it along.
    auto answer = std::make_shared<std::atomic<int>>(-1);
    with_app([answer](shell::App& app, FakeToolkit&, bridge::CommandPlugin&) {
        // The body returns right after spawning and pumps nothing, so exit follows while the
        // worker may still be waiting.
        app.tasks().spawn(
            [&app, answer] { *answer = show_and_confirm(app, message_request("P", "Update?")); });
    });
    // A 0 rather than the initial -1 shows that the worker was released and had stored its answer
    // before with_app returned. Cancel counts as not confirmed.
    EXPECT_EQ(answer->load(), 0);
}

}  // namespace
}  // namespace velquora::desktop
