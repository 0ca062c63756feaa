// The app, path and image plugins, driven as dispatch drives them, in an
// application on the recording toolkit with one window "main".

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "bridge/app_plugin.hpp"
#include "bridge/image_plugin.hpp"
#include "bridge/image_resource.hpp"
#include "bridge/page_scripts.hpp"
#include "bridge/path_plugin.hpp"
#include "platform/fake/fake_toolkit.hpp"
#include "platform/image_decode.hpp"
#include "platform/user_dirs.hpp"
#include "settings/record.hpp"

namespace velquora::bridge {
namespace {

using nlohmann::json;
using platform::fake::FakeToolkit;

// The record is made on the first call and kept in a static, so the plugins and the expected
// values read the same one.
std::shared_ptr<const settings::Record> record()
{
    static const auto made = settings::Record::materialise();
    EXPECT_TRUE(made.has_value());
    return *made;
}

// Runs `body` in the setup step; the loop ends after it unless `ends_itself`.
void with_app(const std::function<void(shell::App&, FakeToolkit&)>& body, bool ends_itself = false)
{
    shell::AppBuilder builder;
    FakeToolkit* toolkit = nullptr;
    // The toolkit pointer is still null when this lambda is made; it is captured by reference and
    // set before build and run.
    builder.setup([&](shell::App& app) -> base::Result<void> {
        body(app, *toolkit);
        // With ends_itself the body has to arrange the exit, usually as its last posted task;
        // otherwise run() would not return.
        if (!ends_itself)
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

// Runs one command; answers given later from a worker are waited for (never call
// this for answers that need the UI thread).
std::optional<InvokeResponse> call(shell::App& app, CommandPlugin& plugin, std::string_view command,
                                   json body = json::object())
{
    InvokeRequest request;
    request.command = fmt::format("plugin:{}|{}", plugin.name(), command);
    request.body = std::move(body);
    request.target = {"main", "main"};
    // The promise is shared with the resolver's callback, so a worker can still reach it when it
    // answers. A second answer to the same request would make set_value throw.
    auto answered = std::make_shared<std::promise<InvokeResponse>>();
    auto answer = answered->get_future();
    Resolver resolver([answered](InvokeResponse response) { answered->set_value(std::move(response)); });
    CommandContext context{app};
    // An unhandled command returns before the wait, which lets tests tell it from a command that
    // answered with an error.
    if (!plugin.handle(context, command, request, resolver))
        return std::nullopt;
    // Blocks the thread that runs the setup step until the answer arrives. The local pointer keeps
    // the promise alive, so a handled command that did not answer would hang here and not throw.
    return answer.get();
}

// The answer as {"ok": value} or {"err": text}; raw answers as {"raw": bytes}.
json outcome(const std::optional<InvokeResponse>& response)
{
    // A bare string cannot be mistaken for an answer, since the three kinds below are wrapped in
    // objects.
    if (!response)
        return "not handled";
    // Raw answers are plain bytes, and parsing them as JSON could throw, so they are left out here
    // and read in the switch.
    const auto value = response->kind() == InvokeResponse::Kind::raw ? json() : json::parse(response->data());
    switch (response->kind()) {
    case InvokeResponse::Kind::json:
        return {{"ok", value}};
    case InvokeResponse::Kind::error:
        return {{"err", value}};
    case InvokeResponse::Kind::raw:
        // Going through uint8_t turns the bytes into numbers from 0 to 255, so they compare equal
        // to a vector of pixels whether or not char is signed.
        return {{"raw", std::vector<std::uint8_t>(response->data().begin(), response->data().end())}};
    }
    return nullptr;
}

std::vector<std::uint8_t> fixture(std::string_view name)
{
    auto bytes =
        base::read_file(base::Path(fmt::format("{}/tests/platform/images/{}", VELQUORA_SOURCE_DIR, name)));
    // A file that cannot be read gives an empty vector and no failure here, so it shows up only in
    // the checks of the calling test.
    return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>();
}

TEST(AppPlugin, TellsTheProgramAndKeepsTheRefusedCommandsPlain)
{
    with_app([](shell::App& app, FakeToolkit&) {
        // The two plugins differ only in the bundle type: without one the answer is null, with
        // "msi" it is that text.
        auto plugin = make_app_plugin(record(), std::nullopt);
        auto packaged = make_app_plugin(record(), "msi");
        const std::vector<std::pair<std::string, json>> answers{
            {"version", {{"ok", "1.0.9"}}},
            {"name", {{"ok", record()->package().name}}},
            {"identifier", {{"ok", record()->identifier()}}},
            {"shell_version", {{"ok", "2.9.5"}}},
            {"bundle_type", {{"ok", nullptr}}},
            {"fetch_data_store_identifiers", {{"ok", json::array()}}},
            // No plugin of this program answers these, though pages are granted them.
            {"register_listener", "not handled"},
            {"remove_listener", "not handled"},
        };
        for (const auto& [command, expected] : answers)
            EXPECT_EQ(outcome(call(app, *plugin, command)), expected) << command;
        EXPECT_EQ(outcome(call(app, *packaged, "bundle_type")), json({{"ok", "msi"}}));

        // The argument is read before the command is refused: with a uuid the answer is the
        // refusal, without one it names the missing key.
        EXPECT_EQ(outcome(call(app, *plugin, "remove_data_store", {{"uuid", json::array({1, 2})}})),
                  json({{"err", no_data_stores_text}}));
        EXPECT_EQ(
            outcome(call(app, *plugin, "remove_data_store")),
            json({{"err", "invalid args `uuid` for command `remove_data_store`: command remove_data_store "
                          "missing required key uuid"}}));
        EXPECT_EQ(outcome(call(app, *plugin, "set_app_theme", {{"theme", "dark"}})),
                  json({{"err", no_app_theme_text}}));
        // Set against the call above, an unknown theme is reported as a bad argument, while the
        // known "dark" gets as far as the refusal.
        EXPECT_EQ(outcome(call(app, *plugin, "set_app_theme", {{"theme", "blue"}})),
                  json({{"err", "invalid args `theme` for command `set_app_theme`: unknown variant `blue`, "
                                "expected `light` or `dark`"}}));
        EXPECT_EQ(outcome(call(app, *plugin, "set_dock_visibility", {{"visible", false}})),
                  json({{"ok", nullptr}}));

        // The default window icon becomes an image of the calling web view.
        const auto rid = outcome(call(app, *plugin, "default_window_icon"))["ok"];
        // Had the command failed, looking up "ok" would have given null, and the body stops here
        // before the rid is used.
        ASSERT_TRUE(rid.is_number_unsigned()) << rid;
        // The request came from "main", so the image has to be in that web view's table and be of
        // the image type.
        auto image = app.web_view_resources("main").get<ImageResource>(rid.get<shell::ResourceId>());
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ((*image)->width(), record()->default_icon().width);
        // Compares the number of bytes only, not the pixels themselves.
        EXPECT_EQ((*image)->rgba().size(), record()->default_icon().rgba.size());
    });
}

// Builds its requests by hand, because the effect shows only once the loop runs, after the setup
// step has returned. The plugin and both vectors are declared outside with_app so that they
// outlive that step.
TEST(AppPlugin, HidesAndShowsEveryWindow)
{
    std::unique_ptr<CommandPlugin> plugin = make_app_plugin(record(), std::nullopt);
    std::vector<json> answers;
    std::vector<bool> visible;
    with_app(
        [&](shell::App& app, FakeToolkit& toolkit) {
            const auto run = [&](std::string_view command) {
                InvokeRequest request;
                request.target = {"main", "main"};
                Resolver resolver(
                    [&answers](InvokeResponse response) { answers.push_back(json::parse(response.data())); });
                CommandContext context{app};
                EXPECT_TRUE(plugin->handle(context, command, request, resolver));
                // Windows change on the UI thread, after this step: look after them.
                app.post([&] { visible.push_back(toolkit.window("main")->is_visible()); });
            };
            run("app_hide");
            run("app_show");
            // Posted last so that both looks at the window come before the loop ends.
            app.post([&app] { app.exit(0); });
        },
        true);
    EXPECT_EQ(answers, (std::vector<json>{nullptr, nullptr}));
    // The first look must fall between the two changes. If both came after the show, the result
    // would be true, true.
    EXPECT_EQ(visible, (std::vector<bool>{false, true}));
}

TEST(PathPlugin, BaseDirectoriesAndTheAppFoldersBelowThem)
{
    with_app([](shell::App& app, FakeToolkit&) {
        const auto id = record()->identifier();
        auto plugin = make_path_plugin({.identifier = id,
                                        .resource_folder = base::Path("/opt/velquora"),
                                        .page_script = render_path_script(script_platform())});
        // The separator comes from the platform, so the expected paths are right wherever the test
        // runs.
        const auto sep = std::string(script_platform().path_separator);
        const auto local = platform::user_dir(platform::UserDir::local_data);
        // The expected values are built on this folder, so the body cannot go on without it.
        ASSERT_TRUE(local.has_value());
        const auto app_local = base::Path(*local / base::Path(id)).utf8();

        // Number 15 gives the identifier's folder under the local data folder, and 17 gives "logs"
        // inside it.
        EXPECT_EQ(outcome(call(app, *plugin, "resolve_directory", {{"directory", 15}})),
                  json({{"ok", app_local}}));
        EXPECT_EQ(outcome(call(app, *plugin, "resolve_directory", {{"directory", 17}})),
                  json({{"ok", app_local + sep + "logs"}}));
        // "db" and ".." cancel out, so the file lands directly in the app's folder.
        EXPECT_EQ(
            outcome(call(app, *plugin, "resolve_directory", {{"directory", 15}, {"path", "db/../x.db"}})),
            json({{"ok", app_local + sep + "x.db"}}));
        EXPECT_EQ(outcome(call(app, *plugin, "resolve_directory", {{"directory", 11}})),
                  json({{"ok", base::Path(base::Path("/opt/velquora")).utf8()}}));
        // 0 and 24 lie just outside the range 1 to 23. The negative number gets the same message
        // and is not treated as a bad argument.
        for (const int number : {0, 24, -1})
            EXPECT_EQ(outcome(call(app, *plugin, "resolve_directory", {{"directory", number}})),
                      json({{"err", fmt::format("unknown base directory {}: expected a number from 1 to 23",
                                                number)}}));
        // A fraction fails earlier than a number out of range: it is refused as an argument,
        // before a folder is looked up.
        EXPECT_EQ(outcome(call(app, *plugin, "resolve_directory", {{"directory", 1.5}})),
                  json({{"err", "invalid args `directory` for command `resolve_directory`: expected a base "
                                "directory number, found 1.5"}}));
        // Every number names a folder or says plainly that there is none.
        for (int number = 1; number <= 23; ++number) {
            const auto answer = outcome(call(app, *plugin, "resolve_directory", {{"directory", number}}));
            // Which folders exist depends on the machine, so only the form is checked: a path that
            // is not empty, or a message beginning with "no ".
            if (answer.contains("err"))
                EXPECT_TRUE(answer["err"].get<std::string>().starts_with("no ")) << number << answer;
            else
                EXPECT_FALSE(answer["ok"].get<std::string>().empty()) << number;
        }
    });
}

TEST(PathPlugin, OperationsFollowThePlatformsRules)
{
    with_app([](shell::App& app, FakeToolkit&) {
        // The identifier and folders are fillers, since the commands below work on the paths they
        // are given.
        auto plugin = make_path_plugin({.identifier = "x", .resource_folder = {}, .page_script = {}});
        const auto sep = std::string(script_platform().path_separator);
        // "b/" already ends in a separator, and the result must still have just one between b and
        // c, in the platform's own style.
        EXPECT_EQ(outcome(call(app, *plugin, "join", {{"paths", {"a", "b/", "c"}}})),
                  json({{"ok", "a" + sep + "b" + sep + "c"}}));
        // "." is dropped and ".." takes b away, which leaves a.
        EXPECT_EQ(outcome(call(app, *plugin, "normalize", {{"path", "a/./b/.."}})), json({{"ok", "a"}}));
        EXPECT_EQ(outcome(call(app, *plugin, "basename", {{"path", "a/b.txt"}, {"ext", ".txt"}})),
                  json({{"ok", "b"}}));
        // A missing extension is an error, not an empty string.
        EXPECT_EQ(outcome(call(app, *plugin, "extname", {{"path", "a/b"}})),
                  json({{"err", "the path a/b has no extension"}}));
        EXPECT_EQ(outcome(call(app, *plugin, "is_absolute", {{"path", "a"}})), json({{"ok", false}}));
        const auto resolved = outcome(call(app, *plugin, "resolve", {{"paths", {"a"}}}));
        // The folder that a relative path is resolved against varies, so only the end of the path
        // and its being absolute are checked.
        EXPECT_TRUE(resolved["ok"].get<std::string>().ends_with(sep + "a")) << resolved;
        EXPECT_EQ(outcome(call(app, *plugin, "is_absolute", {{"path", resolved["ok"]}})),
                  json({{"ok", true}}));
        // rfind with position 0 finds the text only at the start, so this pins the beginning of
        // the message and leaves its ending open.
        EXPECT_EQ(outcome(call(app, *plugin, "dirname", {{"path", 7}}))
                      .at("err")
                      .get<std::string>()
                      .rfind("invalid args `path` for command `dirname`: ", 0),
                  0U);
    });
}

TEST(ImagePlugin, MakesDecodesAndReadsBackImagesByRid)
{
    with_app([](shell::App& app, FakeToolkit&) {
        auto plugin = make_image_plugin();
        // Two pixels of four bytes each, enough for an image 2 wide and 1 high.
        const std::vector<std::uint8_t> pixels{1, 2, 3, 4, 5, 6, 7, 8};
        const auto made = outcome(call(app, *plugin, "new", {{"rgba", pixels}, {"width", 2}, {"height", 1}}));
        ASSERT_TRUE(made["ok"].is_number_unsigned()) << made;
        // The pixels come back unchanged and as raw bytes, not as a JSON array.
        EXPECT_EQ(outcome(call(app, *plugin, "rgba", {{"rid", made["ok"]}})), json({{"raw", pixels}}));
        EXPECT_EQ(outcome(call(app, *plugin, "size", {{"rid", made["ok"]}})),
                  json({{"ok", {{"width", 2}, {"height", 1}}}}));

        // The size checked below comes from decoding the PNG, as the request gives no width or
        // height.
        const auto decoded = outcome(call(app, *plugin, "from_bytes", {{"bytes", fixture("rgba_3x2.png")}}));
        ASSERT_TRUE(decoded["ok"].is_number_unsigned()) << decoded;
        EXPECT_EQ(outcome(call(app, *plugin, "size", {{"rid", decoded["ok"]}})),
                  json({{"ok", {{"width", 3}, {"height", 2}}}}));
        const auto icon_path = fmt::format("{}/tests/platform/images/two_sizes.ico", VELQUORA_SOURCE_DIR);
        const auto from_file = outcome(call(app, *plugin, "from_path", {{"path", icon_path}}));
        ASSERT_TRUE(from_file["ok"].is_number_unsigned()) << from_file;
        // The command makes one image from the icon file, and its size is 4 by 4.
        EXPECT_EQ(outcome(call(app, *plugin, "size", {{"rid", from_file["ok"]}})),
                  json({{"ok", {{"width", 4}, {"height", 4}}}}));
        // Each image is an entry of the calling web view's table.
        EXPECT_EQ(app.web_view_resources("main").size(), 3U);
    });
}

TEST(ImagePlugin, RefusesBadInputWithItsReason)
{
    with_app([](shell::App& app, FakeToolkit&) {
        auto plugin = make_image_plugin();
        // Gives the last row of the table a rid that exists but holds something else. It must be
        // refused with the same text as an unknown rid.
        app.web_view_resources("main").add(std::make_shared<shell::Resource>());  // rid 1, not an image
        const auto folder = fmt::format("{}/tests/platform/images", VELQUORA_SOURCE_DIR);
        struct Case {
            std::string command;
            json body;
            std::string error;
        };
        // A 1x1 image takes 1 * 1 * 4 = 4 bytes, so 3 are too few. A width of 0 needs 0 bytes and
        // the empty array has just that many, so the empty image is refused by a rule of its own.
        // A string is not accepted in place of the number array. from_path gives a folder and a
        // missing file the same message.
        const std::vector<Case> cases{
            {"new",
             {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
             "a 1x1 image needs 4 bytes of RGBA, not 3"},
            {"new", {{"rgba", json::array()}, {"width", 0}, {"height", 5}}, std::string(image_empty_text)},
            {"new",
             {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}},
             "invalid args `rgba` for command `new`: expected an array of numbers from 0 to 255"},
            {"new",
             {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
             "invalid args `rgba` for command `new`: expected an array of numbers from 0 to 255"},
            {"from_bytes", {{"bytes", {71, 73, 70, 56}}}, std::string(platform::unsupported_image_text)},
            {"from_path", {{"path", folder}}, folder + " is not a file"},
            {"from_path", {{"path", folder + "/missing.png"}}, folder + "/missing.png is not a file"},
            {"rgba", {{"rid", 99}}, "The resource id 99 is invalid."},
            {"size", {{"rid", 1}}, "The resource id 1 is invalid."},
        };
        for (const auto& c : cases)
            EXPECT_EQ(outcome(call(app, *plugin, c.command, c.body)), json({{"err", c.error}}))
                << c.command << c.body;
        // Only the resource added at the start is left, so no refused command put an entry in the
        // table.
        EXPECT_EQ(app.web_view_resources("main").size(), 1U);
    });
}

}  // namespace
}  // namespace velquora::bridge
