/*
 * Runs the update checker over real HTTPS against a local test server. A test puts manifests on
 * the server, and `check` builds an environment, creates a checker and returns the outcome of
 * either step as one result. The server and its growing request log are shared by the whole suite,
 * and `requests` hands out what was logged since its previous call. A test that looks at its own
 * traffic must therefore call it once beforehand to drop what earlier tests left.
 */
#include "update/update_checker.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/http_client.hpp"
#include "https_test_server.hpp"
#include "update/build_target.hpp"

namespace {

using nlohmann::json;
using velquora::test::HttpsTestServer;
using velquora::update::UpdateChecker;
using velquora::update::UpdateCheckOptions;
using velquora::update::UpdaterEnvironment;

// The members are static because GoogleTest makes a new fixture object for each test, while the
// server and the log position have to last for the whole suite. Files put by one test stay there
// for later ones.
class UpdateCheck : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = new HttpsTestServer(); }
    static void TearDownTestSuite() { delete server_; }

    static std::shared_ptr<const UpdaterEnvironment> environment(const std::vector<std::string>& endpoints,
                                                                 const std::string& current = "1.0.9")
    {
        // The tests here stop at the check and download no package, so this key does not have to
        // match the signatures in the manifests.
        json settings{{"pubkey", "cHVia2V5"}, {"endpoints", endpoints}};
        auto env = std::make_shared<UpdaterEnvironment>();
        // The dereference needs valid settings, so callers have to pass `https` endpoints: plain
        // `http` is refused by `from_json`. An empty list is fine here.
        env->settings = *velquora::update::UpdaterSettings::from_json(settings);
        env->current_version = *velquora::base::Version::parse(current);
        env->app_name = "Velquora";
        env->process_args = {"--flag"};
        env->extra_ca_file = server_->ca_file();
        return env;
    }

    static velquora::base::Result<std::optional<velquora::update::UpdateRecord>>
    check(const std::vector<std::string>& endpoints, UpdateCheckOptions options = {},
          const std::string& current = "1.0.9")
    {
        // Options the checker refuses at creation and failures during the check come back through
        // the same result, so a test need not know which step objected.
        auto checker = UpdateChecker::create(environment(endpoints, current), std::move(options));
        if (!checker) {
            return std::unexpected(checker.error());
        }
        return checker->check();
    }

    // Paths and headers of the requests the server has seen since the last call.
    static json requests()
    {
        auto client = velquora::base::HttpClient::create({.extra_ca_file = server_->ca_file()});
        std::string body;
        // The body may arrive in several pieces. The comma expression appends the piece and then
        // yields the `true` that the callback returns.
        client->send({"GET", server_->url("/log"), {}}, {.on_chunk = [&](std::span<const std::uint8_t> c) {
                         return body.append(c.begin(), c.end()), true;
                     }});
        json all = json::parse(body);
        json fresh(json::value_t::array);
        // With 5 entries in the log and `seen_` at 3, entries 3 and 4 are returned and `seen_`
        // moves to 5. The tests count on the `/log` request itself not being listed, since they
        // expect exactly one entry after one check.
        for (std::size_t i = seen_; i < all.size(); ++i) {
            fresh.push_back(all[i]);
        }
        seen_ = all.size();
        return fresh;
    }

    // Headers are logged as name and value pairs. The first exact match wins, letter case
    // included, and a missing header gives an empty string, the same as an empty value.
    static std::string header(const json& request, const std::string& name)
    {
        for (const auto& pair : request["headers"]) {
            if (pair[0] == name) {
                return pair[1];
            }
        }
        return {};
    }

    // The platform key and target of the system this test program was built for.
    static std::string os() { return *velquora::update::build_os(); }

    // The default platform is worked out at each call from the host system, with the architecture
    // fixed as x86_64. The suite therefore expects a build for that architecture.
    static std::string manifest(const std::string& version, const std::string& platform = os() + "-x86_64")
    {
        return json{
            {"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2024-05-01T10:00:00Z"},
            {"platforms",
             {{platform, {{"url", server_->url("/files/package.zip")}, {"signature", "c2lnbmF0dXJl"}}}}}}
            .dump();
    }

    static HttpsTestServer* server_;
    static std::size_t seen_;
};
HttpsTestServer* UpdateCheck::server_ = nullptr;
std::size_t UpdateCheck::seen_ = 0;

TEST_F(UpdateCheck, FindsANewerReleaseInTheStaticManifest)
{
    server_->put("static.json", manifest("v1.0.10"));
    // Drops whatever was logged before, so that `sent` below holds this check alone.
    requests();
    const auto update = check({server_->url("/files/static.json")});
    ASSERT_TRUE(update.has_value()) << update.error().text();
    ASSERT_TRUE(update->has_value());
    const auto& record = **update;
    EXPECT_EQ(record.current_version, "1.0.9");
    EXPECT_EQ(record.version, "1.0.10");
    EXPECT_EQ(record.body, "Faster start");
    EXPECT_EQ(record.download_url.href(), server_->url("/files/package.zip"));
    EXPECT_EQ(record.signature, "c2lnbmF0dXJl");
    // With no target from the caller, the record holds the bare system name, without the
    // architecture that the platform key has.
    EXPECT_EQ(record.target, os());
    // The raw JSON keeps the version as published, `v1.0.10`, while the record's own field has the
    // prefix removed.
    EXPECT_EQ(record.raw_json, json::parse(manifest("v1.0.10")));
    EXPECT_EQ(record.environment->process_args, std::vector<std::string>{"--flag"});

    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(header(sent[0], "Accept"), "application/json");
    EXPECT_EQ(header(sent[0], "User-Agent"), "shell-plugin-updater/2.9.0");

    // The number passed in comes back as `rid`. The whole object is compared, so a further member,
    // such as the signature or the download URL, would fail the test.
    const auto answer = velquora::update::update_to_json(record, 7);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, json({{"rid", 7},
                             {"currentVersion", "1.0.9"},
                             {"version", "1.0.10"},
                             {"date", "2024-05-01T10:00:00Z"},
                             {"body", "Faster start"},
                             {"rawJson", json::parse(manifest("v1.0.10"))}}));
}

TEST_F(UpdateCheck, ReadsTheDynamicFormAndHonoursTheCallersTargetAndHeaders)
{
    server_->put(
        "dynamic.json",
        json{{"version", "2.0.0"}, {"url", server_->url("/files/p.msi")}, {"signature", "cw=="}}.dump());
    // A platform other than this one, named by the caller.
    const std::string other = (os() == "windows" ? "linux" : "windows") + std::string("-x86_64");
    // Lists the other platform alone, so the same file succeeds with the caller's target and fails
    // without it.
    server_->put("static-win.json", manifest("2.0.0", other));
    requests();
    UpdateCheckOptions options;
    options.target = other;
    options.headers = {{"Accept", "application/vnd.velquora+json"}, {"X-Channel", "beta"}};
    // `check` takes the options by value, so this call leaves them intact for the static manifest
    // below.
    const auto dynamic = check({server_->url("/files/dynamic.json")}, options);
    ASSERT_TRUE(dynamic.has_value() && dynamic->has_value()) << (dynamic ? "" : dynamic.error().text());
    EXPECT_EQ((*dynamic)->download_url.href(), server_->url("/files/p.msi"));
    EXPECT_EQ((*dynamic)->target, other);
    const auto sent = requests();
    // The caller's `Accept` has to take the place of the default `application/json`; `header`
    // returns the first match, so a default sent ahead of it would show here.
    EXPECT_EQ(header(sent[0], "Accept"), "application/vnd.velquora+json");
    EXPECT_EQ(header(sent[0], "X-Channel"), "beta");

    // The caller's target is the platform key as it stands.
    const auto fixed = check({server_->url("/files/static-win.json")}, options);
    ASSERT_TRUE(fixed.has_value() && fixed->has_value());

    // Without a target the lookup falls back to the host's own key, which this file does not have.
    const auto missing = check({server_->url("/files/static-win.json")});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(),
              "the platform `" + os() + "-x86_64` was not found on the response `platforms` object");
}

TEST_F(UpdateCheck, WalksTheEndpointsKeepingTheLastError)
{
    server_->put("good.json", manifest("1.0.10"));
    server_->put("versionless.json", R"({"notes": "no version"})");
    server_->put("not-json.txt", "<html>");
    // Nothing listens on this port, so the endpoint fails in the transport, before there is any
    // HTTP status.
    const std::string refused =
        "https://127.0.0.1:" + std::to_string(velquora::test::closed_port()) + "/latest.json";
    const std::string s404 = server_->url("/status/404");
    const std::string s500 = server_->url("/status/500");
    const std::string good = server_->url("/files/good.json");
    const std::string versionless = server_->url("/files/versionless.json");
    // The transport's own words (libcurl, WinHTTP).
    const std::string refused_text =
        velquora::test::on_windows() ? "could not connect to the server" : "Couldn't connect to server";

    struct Case {
        std::vector<std::string> endpoints;
        std::string error;  // empty: an update is found
    };
    // A transport failure or an unreadable manifest is remembered and the walk goes on, the later
    // error replacing the earlier. An HTTP error status is passed over without replacing it:
    // refused then 404 still reports the refusal, and 404 then 500 leaves just the general
    // message. A later good endpoint wins over remembered errors. A body that is not JSON ends the
    // walk at once, even with a good endpoint behind it.
    const Case cases[] = {
        {{refused, s404}, refused_text},
        {{s404, s500}, "Could not fetch a valid release JSON from the remote"},
        {{refused, versionless}, "missing field `version`"},
        {{versionless, refused}, refused_text},
        {{versionless, s404}, "missing field `version`"},
        {{refused, versionless, good}, ""},
        {{server_->url("/files/not-json.txt"), good}, "parse error"},
        {{}, "Updater does not have any endpoints set."},
    };
    for (const auto& c : cases) {
        const auto result = check(c.endpoints);
        // The empty case needs its own branch, because searching for an empty string succeeds in
        // any text.
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << result.error().text();
            EXPECT_TRUE(result->has_value());
        } else {
            ASSERT_FALSE(result.has_value()) << c.error;
            EXPECT_NE(result.error().text().find(c.error), std::string::npos) << result.error().text();
        }
    }
}

TEST_F(UpdateCheck, NoContentEndsTheCheckAtOnce)
{
    server_->put("good.json", manifest("1.0.10"));
    requests();
    // The second endpoint would offer 1.0.10, so an empty answer and a single logged request show
    // that it was not asked. A 204 means no update, while a 404 would have moved the walk on.
    const auto result = check({server_->url("/status/204"), server_->url("/files/good.json")});
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(requests().size(), 1U);
}

TEST_F(UpdateCheck, PutsVersionTargetAndArchitectureIntoTheUrl)
{
    // `{{target}}` becomes the system name alone and `{{arch}}` is a separate part, hence the two
    // folder levels.
    std::filesystem::create_directories(server_->root() / os() / "x86_64");
    server_->put(os() + "/x86_64/1.0.9+build.5", manifest("1.0.10"));
    requests();
    const auto result =
        check({server_->url("/files/{{target}}/{{arch}}/{{current_version}}?from={{current_version}}")}, {},
              "1.0.9+build.5");
    ASSERT_TRUE(result.has_value()) << result.error().text();
    EXPECT_TRUE(result->has_value());
    // The plus sign of the build metadata must be sent as `%2B` in both the path and the query,
    // where a bare plus is commonly read as a space. On disk the file name keeps the plain plus.
    EXPECT_EQ(requests()[0]["path"], "/files/" + os() + "/x86_64/1.0.9%2Bbuild.5?from=1.0.9%2Bbuild.5");
}

TEST_F(UpdateCheck, ComparesVersionsOrAppliesTheCallersRule)
{
    server_->put("same.json", manifest("1.0.9"));
    server_->put("older.json", manifest("1.0.8"));
    EXPECT_FALSE(check({server_->url("/files/same.json")})->has_value());
    EXPECT_FALSE(check({server_->url("/files/older.json")})->has_value());

    auto downgrades = velquora::update::check_options_from_json(json{{"allowDowngrades", true}});
    ASSERT_TRUE(downgrades.has_value());
    // The rule asks whether the versions differ, not which is higher: 1.0.8 is offered to 1.0.9
    // here, while the equal 1.0.9 below still is not.
    EXPECT_TRUE(check({server_->url("/files/older.json")}, *downgrades)->has_value());
    downgrades = velquora::update::check_options_from_json(json{{"allowDowngrades", true}});
    EXPECT_FALSE(check({server_->url("/files/same.json")}, *downgrades)->has_value());
}

TEST_F(UpdateCheck, RefusesBadOptions)
{
    EXPECT_FALSE(velquora::update::check_options_from_json(json{{"proxy", "not a url"}}).has_value());
    EXPECT_FALSE(
        velquora::update::check_options_from_json(json{{"headers", json{{"a", "b", "c"}}}}).has_value());
    // The inner arrays are spelled out because plain braces around two strings would be taken as
    // an object with the member `X-A`. Three strings, as in the refused case above, do not form a
    // name and value pair.
    const auto options =
        velquora::update::check_options_from_json(json{{"headers", json::array({json::array({"X-A", "1"})})},
                                                       {"timeout", 2500},
                                                       {"proxy", "http://proxy:3128"},
                                                       {"target", "t"}});
    ASSERT_TRUE(options.has_value()) << options.error().text();
    // The JSON number counts milliseconds, so 2500 is two and a half seconds.
    EXPECT_EQ(options->timeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(options->target, "t");

    // These options are filled in directly, past the JSON reader, so the refusal has to come from
    // the checker. A space is not allowed in an HTTP header name.
    UpdateCheckOptions bad_header;
    bad_header.headers = {{"Bad Name", "x"}};
    EXPECT_FALSE(check({server_->url("/files/good.json")}, bad_header).has_value());
    UpdateCheckOptions bad_proxy;
    // This is a well-formed URL, unlike the proxy text at the top of the test, so it is the scheme
    // that gets refused, and the message has to mention the proxy.
    bad_proxy.proxy = "ftp://proxy.example/";
    const auto refused = check({server_->url("/files/good.json")}, bad_proxy);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().text().find("proxy"), std::string::npos);
}

}  // namespace
