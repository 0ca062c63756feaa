/*
 * Feeds JSON literals to the updater's readers and compares the results with exact values and
 * exact error texts. A manifest goes through two stages: `from_json` reads the whole document,
 * then `entry_for` picks the package for one platform, so a manifest can be read and still have no
 * answer for a given platform. The version table checks the plain comparison and the downgrade
 * rule side by side on the same pairs. Settings are read the same way, with endpoint transport
 * checked during reading, and the last test ties the build's own names to the host.
 */
#include "update/release_manifest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host.hpp"
#include "update/build_target.hpp"
#include "update/update_checker.hpp"
#include "update/updater_settings.hpp"

namespace {

using nlohmann::json;
using velquora::update::ReleaseManifest;
using velquora::update::UpdaterSettings;

TEST(ReleaseManifest, ReadsBothFormsAndStripsLeadingV)
{
    // The doubled prefix shows that more than one leading `v` is dropped: `vv1.2.3` has to come
    // out as `1.2.3`. The unknown member `extra` must not stop the reading.
    const auto dynamic = ReleaseManifest::from_json(json::parse(R"({
        "version": "vv1.2.3", "notes": "Fixes", "pub_date": "2024-05-01T10:00:00+02:00",
        "url": "https://updates.example/app.msi", "signature": "c2ln", "extra": [1, 2]})"));
    ASSERT_TRUE(dynamic.has_value()) << dynamic.error().text();
    EXPECT_EQ(dynamic->version.to_string(), "1.2.3");
    EXPECT_EQ(dynamic->notes, "Fixes");
    ASSERT_TRUE(dynamic->pub_date.has_value());
    // The offset survives as written instead of being folded into UTC: `+02:00` is 2 * 60 = 120
    // minutes.
    EXPECT_EQ(dynamic->pub_date->offset, std::chrono::minutes(120));
    // There is no `platforms` object here, so the top-level `url` and `signature` answer for a
    // platform the manifest never mentions.
    const auto entry = dynamic->entry_for("windows-x86_64");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->url.href(), "https://updates.example/app.msi");
    EXPECT_EQ(entry->signature, "c2ln");

    // `name` can stand in for `version`. Pre-release and build parts are kept, and the lack of any
    // package data does not stop the reading.
    const auto by_name = ReleaseManifest::from_json(json::parse(R"({"name": "v2.0.0-beta.1+7"})"));
    ASSERT_TRUE(by_name.has_value());
    EXPECT_EQ(by_name->version.to_string(), "2.0.0-beta.1+7");

    // The static form never falls back to the top-level values.
    const auto fixed = ReleaseManifest::from_json(json::parse(R"({
        "version": "1.0.10", "url": "https://updates.example/top.msi", "signature": "dG9w",
        "platforms": {"linux-x86_64": {"url": "https://updates.example/l.zip", "signature": "bA=="}}})"));
    ASSERT_TRUE(fixed.has_value()) << fixed.error().text();
    EXPECT_EQ(fixed->entry_for("linux-x86_64")->url.href(), "https://updates.example/l.zip");
    EXPECT_EQ(fixed->entry_for("windows-x86_64").error().text(),
              "the platform `windows-x86_64` was not found on the response `platforms` object");
}

TEST(ReleaseManifest, RefusesManifestsWithTheReadersMessages)
{
    // `version` and `name` fill the same field, so giving both is a duplicate even when their
    // texts agree. A platform entry with half its data refuses the whole manifest at reading time,
    // before anyone asks for that platform.
    const std::pair<const char*, std::string_view> cases[] = {
        {R"({"notes": "no version"})", "missing field `version`"},
        {R"({"version": 5})", "invalid type: integer `5`, expected a string"},
        {R"({"version": "1.2.3", "name": "1.2.3"})", "duplicate field `version`"},
        {R"({"version": "1.2.3", "notes": true})", "invalid type: boolean `true`, expected a string"},
        {R"({"version": "1.2.3", "platforms": {"windows-x86_64": {"signature": "x"}}})",
         "missing field `url`"},
        {R"({"version": "1.2.3", "platforms": {"windows-x86_64": {"url": "https://a/"}}})",
         "missing field `signature`"},
        {R"({"version": "1.2.3", "platforms": []})", "invalid type: sequence, expected a map"},
        {R"([1])", "invalid type: sequence, expected struct RemoteRelease"},
    };
    for (const auto& [text, message] : cases) {
        const auto manifest = ReleaseManifest::from_json(json::parse(text));
        ASSERT_FALSE(manifest.has_value()) << text;
        EXPECT_EQ(manifest.error().text(), message) << text;
    }
    // The version parser and the date reader speak for themselves, the date behind a prefix.
    const auto bad_version = ReleaseManifest::from_json(json::parse(R"({"version": "1.2"})"));
    ASSERT_FALSE(bad_version.has_value());
    // The expected error comes from the parser itself, so this holds when its wording changes; it
    // must arrive with nothing added.
    EXPECT_EQ(bad_version.error(), velquora::base::Version::parse("1.2").error());
    const auto bad_date =
        ReleaseManifest::from_json(json::parse(R"({"version": "1.2.3", "pub_date": "yesterday"})"));
    ASSERT_FALSE(bad_date.has_value());
    EXPECT_EQ(bad_date.error().text(),
              "invalid value for `pub_date`: " + velquora::base::parse_rfc3339("yesterday").error().text());

    // Half a top-level pair is accepted by the reader, unlike half a platform entry. The gap is
    // reported by `entry_for`, which names the field that is absent.
    const auto dynamic =
        ReleaseManifest::from_json(json::parse(R"({"version": "1.2.3", "url": "https://a/p"})"));
    ASSERT_TRUE(dynamic.has_value());
    EXPECT_EQ(dynamic->entry_for("windows-x86_64").error().text(),
              "the `signature` field was not set on the updater response");
    const auto no_url = ReleaseManifest::from_json(json::parse(R"({"version": "1.2.3", "signature": "x"})"));
    EXPECT_EQ(no_url->entry_for("windows-x86_64").error().text(),
              "the `url` field was not set on the updater response");
}

TEST(ReleaseManifest, DecidesUpdatesByVersionOrByTheDowngradeRule)
{
    // `newer` is the expected result of `release > current`; `different` is what the downgrade
    // rule should answer for the same pair.
    struct Case {
        const char* current;
        const char* release;
        bool newer;
        bool different;
    };
    // Parts compare as numbers, so 1.0.10 is above 1.0.9 although its text sorts lower. A
    // pre-release sits below its own release: 1.0.10-beta.1 is newer than 1.0.9 but older than
    // 1.0.10. Build metadata counts too, which Semantic Versioning precedence would ignore:
    // 1.0.9+build.5 is newer than 1.0.9.
    const Case cases[] = {
        {"1.0.9", "1.0.9", false, false},       {"1.0.9", "1.0.10", true, true},
        {"1.0.9", "1.0.10-beta.1", true, true}, {"1.0.10", "1.0.10-beta.1", false, true},
        {"1.0.9", "1.0.8", false, true},        {"1.0.9", "1.0.9+build.5", true, true},
    };
    const auto downgrades = velquora::update::allow_downgrades_comparator();
    for (const auto& c : cases) {
        const auto current = *velquora::base::Version::parse(c.current);
        const auto release = *ReleaseManifest::from_json(json{{"version", c.release}});
        EXPECT_EQ(release.version > current, c.newer) << c.current << " -> " << c.release;
        // The comparator takes the installed version first and the whole manifest second.
        EXPECT_EQ(downgrades(current, release), c.different) << c.current << " -> " << c.release;
    }
}

TEST(UpdaterSettings, ReadsThePluginValueAndGuardsTheTransport)
{
    const auto settings = UpdaterSettings::from_json(json::parse(R"({
        "endpoints": ["https://updates.example/releases/latest.json"], "pubkey": "a2V5",
        "windows": {"installMode": "quiet", "installerArgs": ["/norestart"]}})"));
    ASSERT_TRUE(settings.has_value()) << settings.error().text();
    EXPECT_EQ(settings->endpoints.size(), 1U);
    EXPECT_EQ(settings->pubkey, "a2V5");
    EXPECT_EQ(settings->windows.install_mode, velquora::update::InstallMode::Quiet);
    EXPECT_EQ(settings->windows.installer_args, std::vector<std::string>{"/norestart"});

    // `pubkey` alone is enough to read settings. The empty endpoint list is accepted at this stage
    // and is refused later, when an update check is made.
    const auto defaults = UpdaterSettings::from_json(json::parse(R"({"pubkey": "a2V5"})"));
    ASSERT_TRUE(defaults.has_value());
    EXPECT_TRUE(defaults->endpoints.empty());
    EXPECT_EQ(defaults->windows.install_mode, velquora::update::InstallMode::Passive);

    const std::string insecure = "The configured updater endpoint must use a secure protocol like `https`.";
    // An empty message means the settings must be accepted. One `http` endpoint among `https` ones
    // is enough to refuse the lot, an explicit `false` acts like a missing flag, and the flag
    // works in both camel case and hyphenated spelling.
    const std::pair<const char*, std::string> cases[] = {
        {R"({"endpoints": ["http://updates.example/latest.json"], "pubkey": "k"})", insecure},
        {R"({"endpoints": ["https://a/x", "http://b/y"], "pubkey": "k"})", insecure},
        {R"({"endpoints": ["http://b/y"], "pubkey": "k", "dangerousInsecureTransportProtocol": false})",
         insecure},
        {R"({"endpoints": ["http://b/y"], "pubkey": "k", "dangerousInsecureTransportProtocol": true})", ""},
        {R"({"endpoints": ["http://b/y"], "pubkey": "k", "dangerous-insecure-transport-protocol": true})",
         ""},
        {R"({"endpoints": ["https://a/x"]})", "missing field `pubkey`"},
        {R"({"pubkey": "k", "windows": {"installMode": "silent"}})",
         "unknown variant `silent`, expected one of `basicUi`, `quiet`, `passive`"},
    };
    for (const auto& [text, message] : cases) {
        const auto read = UpdaterSettings::from_json(json::parse(text));
        // Success is mapped to an empty string, so one comparison covers accepted and refused
        // settings and prints the unexpected error text on a mismatch.
        EXPECT_EQ(read.has_value() ? std::string() : read.error().text(), message) << text;
    }
}

TEST(BuildTarget, NamesThisBuildAndRefusesUnknownNames)
{
    EXPECT_EQ(velquora::update::build_os(), velquora::test::on_windows() ? "windows" : "linux");
    EXPECT_TRUE(velquora::update::build_architecture().has_value());
    // The `checked_` functions take the name as an argument, so the refusal can be tried on a host
    // that is itself supported.
    EXPECT_EQ(velquora::update::checked_architecture("mips").error().text(),
              "Unsupported application architecture, expected one of `x86`, `x86_64`, `arm` or `aarch64`.");
    EXPECT_EQ(velquora::update::checked_os("haiku").error().text(),
              "Unsupported OS, expected one of `linux`, `darwin` or `windows`.");
}

}  // namespace
