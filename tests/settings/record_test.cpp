/*
 * Checks what Record::materialise() makes of the values compiled into the program, and what it
 * refuses. All but the refusal test get their record from record(), which reports a failure and
 * returns null, so each of them asserts the pointer before using it. Expected values come partly
 * from literals and partly from build_inputs: a changed build value moves along with the record,
 * while a changed window setting, plugin entry or icon name fails here. The refusal test feeds
 * altered copies of the compiled inputs through the same function, and the icon test compares the
 * record with files in the source tree's resources folder.
 */
#include "settings/record.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "settings/build_inputs.hpp"

namespace velquora::settings {
namespace {

std::shared_ptr<const Record> record()
{
    auto r = Record::materialise();
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and so cannot stand
    // in a function that has a result.
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : nullptr;
}

std::string read_file(const std::filesystem::path& path)
{
    // Binary mode keeps Windows from translating line ends inside image data. A file that cannot
    // be opened gives an empty string, which the size and signature checks of the callers then
    // report.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

base::Url url(std::string_view text)
{
    auto u = base::Url::parse(text);
    EXPECT_TRUE(u) << text;
    return *u;
}

TEST(Record, IdentityAndFrontEndComeFromTheBuild)
{
    auto r = record();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->package().name, "Velquora");
    EXPECT_EQ(r->package().version.to_string(), "1.0.9");
    EXPECT_EQ(r->package().version, *base::Version::parse("1.0.9"));
    EXPECT_EQ(r->identifier(), build_inputs::app_id);
    EXPECT_EQ(r->build_code(), build_inputs::build_code);
    EXPECT_EQ(r->extra_ca_pem(), build_inputs::extra_ca_pem);

    ASSERT_TRUE(r->front_end().url);
    // Both sides have been through the URL parser, so a difference in spelling that parsing evens
    // out, such as a missing final slash, does not count.
    EXPECT_EQ(r->front_end().url->href(), url(build_inputs::service_url).href());
    EXPECT_EQ(r->front_end().url->pathname(), "/");
    EXPECT_EQ(r->front_end().dev_url, r->front_end().url);
    EXPECT_FALSE(r->front_end().packaged_assets);
}

TEST(Record, MainWindowRecord)
{
    auto r = record();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->windows().size(), 1u);
    const WindowSettings* w = r->window("main");
    // Comparing addresses shows that the lookup returns the stored element and not a copy. It also
    // rules out null, so w can be dereferenced from here on.
    ASSERT_EQ(w, &r->windows().front());
    EXPECT_TRUE(w->create);
    ASSERT_TRUE(std::holds_alternative<AppUrl>(w->url));
    EXPECT_EQ(std::get<AppUrl>(w->url).path, "index.html");
    EXPECT_EQ(w->title, "Velquora Desktop App");
    EXPECT_EQ(w->width, 1024.0);
    EXPECT_EQ(w->height, 900.0);

    // Each row pairs a text for the failure message with a condition that must be true. Settings
    // expected to be off or unset are negated, and related ones share a row, so a failing row
    // names the group and not the single member.
    const std::pair<const char*, bool> switches[] = {
        {"maximized", w->maximized},
        {"contentProtected", w->content_protected},
        {"zoomHotkeysEnabled", w->zoom_hotkeys_enabled},
        {"resizable", w->resizable && w->maximizable && w->minimizable && w->closable},
        {"decorations", w->decorations},
        {"visible", w->visible},
        {"focus", w->focus && w->focusable},
        {"shadow", w->shadow},
        {"dragDropEnabled", w->drag_drop_enabled},
        {"allowLinkPreview", w->allow_link_preview},
        {"center", !w->center},
        {"fullscreen etc.", !(w->fullscreen || w->transparent || w->always_on_top || w->always_on_bottom ||
                              w->visible_on_all_workspaces || w->skip_taskbar)},
        {"hiddenTitle etc.",
         !(w->hidden_title || w->accept_first_mouse || w->incognito || w->browser_extensions_enabled ||
           w->use_https_scheme || w->javascript_disabled || w->disable_input_accessory_view)},
        {"positions and limits not set", !(w->x || w->y || w->min_width || w->min_height || w->max_width ||
                                           w->max_height || w->prevent_overflow)},
        {"web view options not set",
         !(w->user_agent || w->theme || w->proxy_url || w->additional_browser_args || w->data_directory ||
           w->data_store_identifier || w->devtools || w->background_color || w->background_throttling)},
        {"platform extras not set", !(w->traffic_light_position || w->tabbing_identifier ||
                                      w->window_classname || w->parent || w->window_effects)},
        {"default styles",
         w->title_bar_style == TitleBarStyle::Visible && w->scroll_bar_style == ScrollBarStyle::Default},
    };
    // EXPECT lets the loop go on, so one run lists every row that is wrong.
    for (const auto& [what, ok] : switches)
        EXPECT_TRUE(ok) << what;
}

TEST(Record, PluginSettingsHoldOnlyTheirEntries)
{
    auto r = record();
    ASSERT_TRUE(r);
    ASSERT_NE(r->plugin("deep-link"), nullptr);
    EXPECT_EQ(*r->plugin("deep-link"), nlohmann::json::parse(R"({"desktop":{"schemes":["velquora"]}})"));

    const nlohmann::json* updater = r->plugin("updater");
    ASSERT_NE(updater, nullptr);
    // The outer pairs become a JSON object and the inner braces a one-element array. The endpoint
    // is written as the parsed URL's href, the form the record is expected to hold.
    const nlohmann::json expected = {{"endpoints", {std::string(url(build_inputs::update_url).href())}},
                                     {"pubkey", std::string(build_inputs::update_pubkey)}};
    EXPECT_EQ(*updater, expected);
    // The comparison above already excludes extra keys; these two checks name the particular keys
    // that must stay out of the plugin's entry.
    EXPECT_FALSE(updater->contains("windows"));
    EXPECT_FALSE(updater->contains("dangerousInsecureTransportProtocol"));
    EXPECT_TRUE(updater->at("endpoints").at(0).get<std::string>().ends_with("/releases/latest.json"));

    // The key is a whole minisign public-key file: comment line, key line, both ended.
    auto file = base::base64::decode_to_string(updater->at("pubkey").get<std::string>());
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->starts_with("untrusted comment: "));
    EXPECT_TRUE(file->ends_with("\n"));
    EXPECT_EQ(std::count(file->begin(), file->end(), '\n'), 2);

    // Names without an entry give null and not an empty object, and that includes the empty name.
    for (std::string_view none : {"dialog", "opener", "single-instance", "windows", ""})
        EXPECT_EQ(r->plugin(none), nullptr) << none;
    // Together with the two entries found above, this count leaves no room for a third one under
    // an unexpected name.
    EXPECT_EQ(r->plugins().size(), 2u);
}

TEST(Record, WindowUrlResolution)
{
    const auto service = url("https://app.example.com/");
    const auto asset = url("http://shell.localhost/");
    struct Case {
        WindowUrl window;
        std::optional<base::Url> front_end;
        const char* expected;
    };
    // Only the exact path "index.html" stands for the root of the base: "sub/index.html" keeps its
    // file name. Without a front end URL the asset URL becomes the base, and a window that carries
    // a full URL ignores both.
    const Case cases[] = {
        {AppUrl{"index.html"}, service, "https://app.example.com/"},
        {AppUrl{"other.html"}, service, "https://app.example.com/other.html"},
        {AppUrl{"sub/index.html"}, service, "https://app.example.com/sub/index.html"},
        {AppUrl{"index.html"}, std::nullopt, "http://shell.localhost/"},
        {AppUrl{"a.html"}, std::nullopt, "http://shell.localhost/a.html"},
        {url("https://elsewhere.example/x"), service, "https://elsewhere.example/x"},
    };
    for (const auto& c : cases) {
        auto resolved = resolve_window_url(c.window, c.front_end, asset);
        ASSERT_TRUE(resolved) << c.expected;
        EXPECT_EQ(resolved->href(), c.expected);
    }
    // The main window opens the service URL itself, with no "index.html" appended.
    auto r = record();
    ASSERT_TRUE(r);
    auto main = r->window_url(*r->window("main"), asset);
    ASSERT_TRUE(main);
    EXPECT_EQ(*main, *r->front_end().url);
}

TEST(Record, MaterialiseRefusesValuesThatDoNotParse)
{
    const BuildInputs good = compiled_inputs();
    struct Case {
        BuildInputs inputs;
        const char* starts;
    };
    // Returns a fresh copy of the good inputs with one member replaced, so each case fails for
    // that member alone. The member is a generic parameter and is given as a pointer to member.
    auto with = [&](auto member, std::string_view value) {
        BuildInputs in = good;
        in.*member = value;
        return in;
    };
    // The cases are a version with two parts, a host with a space, a URL without a scheme, and an
    // IPv6 host whose bracket is never closed. Only the start of each message is fixed; the
    // parser's own reason follows it.
    const Case cases[] = {
        {with(&BuildInputs::version, "1.0"), "invalid package version \"1.0\": "},
        {with(&BuildInputs::service_url, "https://exa mple.com/"),
         "invalid service URL \"https://exa mple.com/\": "},
        {with(&BuildInputs::service_url, "/relative"), "invalid service URL \"/relative\": "},
        {with(&BuildInputs::update_url, "https://[::1/releases/latest.json"), "invalid update manifest URL "},
    };
    for (const auto& c : cases) {
        auto r = Record::materialise(c.inputs);
        ASSERT_FALSE(r) << c.starts;
        EXPECT_TRUE(r.error().text().starts_with(c.starts)) << r.error().text();
    }
}

TEST(Record, IconsNameThePackagedFilesAndTheDefaultIconIsTheRawImage)
{
    auto r = record();
    ASSERT_TRUE(r);
    const std::vector<std::string> expected = {"icons/32x32.png",      "icons/64x64.png", "icons/128x128.png",
                                               "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    // The order of the icons is compared as well as their names.
    EXPECT_EQ(std::vector<std::string>(r->icons().begin(), r->icons().end()), expected);

    const std::filesystem::path resources = std::filesystem::path(VELQUORA_SOURCE_DIR) / "resources";
    // PNG width and height sit big-endian at bytes 16..23.
    const std::pair<const char*, unsigned> pngs[] = {{"icons/32x32.png", 32},
                                                     {"icons/64x64.png", 64},
                                                     {"icons/128x128.png", 128},
                                                     {"icons/128x128@2x.png", 256}};
    for (const auto& [name, side] : pngs) {
        const std::string png = read_file(resources / name);
        ASSERT_GE(png.size(), 24u) << name;
        // Byte 0 of a PNG signature is not ASCII, so the readable letters start at byte 1.
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        // Each char goes through uint8_t first, since a signed char would spread its sign bit over
        // the upper bytes. A side of 128 is stored as 00 00 00 80 and gives 128; 256 is stored as
        // 00 00 01 00 and gives 1 << 8.
        const auto be32 = [&](std::size_t at) {
            return unsigned(std::uint8_t(png[at])) << 24 | unsigned(std::uint8_t(png[at + 1])) << 16 |
                   unsigned(std::uint8_t(png[at + 2])) << 8 | unsigned(std::uint8_t(png[at + 3]));
        };
        EXPECT_EQ(be32(16), side) << name;
        EXPECT_EQ(be32(20), side) << name;
    }
    const std::string icns = read_file(resources / "icons/icon.icns");
    EXPECT_EQ(icns.substr(0, 4), "icns");
    const std::string ico = read_file(resources / "icons/icon.ico");
    // The explicit length is needed because the literal starts with a zero byte, where the plain
    // constructor would stop and give an empty string.
    EXPECT_EQ(ico.substr(0, 4), std::string("\0\0\1\0", 4));

    const RgbaIcon& icon = r->default_icon();
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    const std::string raw = read_file(resources / "icons/32x32.rgba");
    // 32 x 32 pixels of 4 bytes make 4096. Both sizes are asserted before std::equal, which takes
    // its length from the first range only and would read past a shorter file.
    ASSERT_EQ(raw.size(), 4096u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), raw.begin(),
                           [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

}  // namespace
}  // namespace velquora::settings
