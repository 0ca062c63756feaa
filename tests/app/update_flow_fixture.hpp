/*
 * One server and one key pair serve a whole test suite, while each test brings a FlowRecord of its
 * own. A test publishes a manifest with its package, hands the result of parts() to the flow and
 * then reads the record. The published files and the server's request log are shared across the
 * suite, so tests should use different manifest names and expect the log to hold requests of
 * earlier tests.
 */
#pragma once
// The update flow against the loopback HTTPS update server: a release manifest and
// signed packages published on it, and a flow whose dialogs, lines and progress
// are recorded; the dialog answers are scripted.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../update/https_test_server.hpp"
#include "app/update_flow.hpp"
#include "base/base64.hpp"
#include "update/build_target.hpp"

namespace velquora::test {

// What one flow showed and wrote.
struct FlowRecord {
    // Guards the fields below. The callbacks made by parts() lock it for each entry, and a test
    // that reads while the flow is still running must do the same.
    std::mutex mutex;
    std::vector<platform::DialogRequest> dialogs;
    std::string out;
    std::string err;
    // Kept as passed, so calls without a known fraction appear as empty entries.
    std::vector<std::optional<double>> progress;
    int before_exit_calls = 0;
};

class UpdateFlowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The server comes first because the keys are made in the folder that holds its root.
        server_ = new HttpsTestServer();
        keys_ = new MinisignKeys(server_->root().parent_path());
    }
    static void TearDownTestSuite()
    {
        delete keys_;
        delete server_;
    }

    // Publishes `manifest` name with one release of `version` whose package
    // `package` is fetched from `download_path` and signed over `signed_bytes`.
    static void publish(const std::string& manifest_name, const std::string& version,
                        const std::string& package, const std::string& download_path,
                        std::optional<std::string> signed_bytes = std::nullopt)
    {
        // Derived from the manifest's name, so that manifests with different names never share a
        // package.
        const std::string package_name = manifest_name + ".pkg";
        server_->put(package_name, package);
        // Lies beside the server's root and not in it, so the signed copy is not among the
        // published files.
        const auto signed_file = server_->root().parent_path() / ("signed-" + package_name);
        // Given `signed_bytes`, the signature covers other bytes than the ones served, which makes
        // a package whose signature does not match.
        write_file(signed_file, signed_bytes.value_or(package));
        // A download path of `/chunks/` adds the sizes 100, 150 and 50, which sum to the 300 bytes
        // of plain_package(). A package of another length would not fit them.
        const nlohmann::json manifest{
            {"version", version},
            {"notes", "Faster start"},
            {"pub_date", "2024-05-01T10:00:00Z"},
            {"platforms",
             {{*update::build_os() + "-x86_64",
               {{"url", server_->url(download_path + package_name +
                                     (download_path == "/chunks/" ? "?sizes=100,150,50" : ""))},
                {"signature", base::base64::encode(keys_->sign(signed_file))}}}}}};
        server_->put(manifest_name, manifest.dump());
    }

    // A flow reading `manifest_url`, answering each dialog with the next of `answers`.
    static app::UpdateFlowParts parts(FlowRecord& record, const std::string& manifest_url,
                                      std::function<bool(const platform::DialogRequest&)> answer)
    {
        // The closures outlive this call, so they hold the URL and the answer by value. The record
        // is held by reference and must live until the flow has finished.
        return {
            .environment = [&record, manifest_url]() -> base::Result<update::UpdaterEnvironmentPtr> {
                auto settings = update::UpdaterSettings::from_json(
                    {{"pubkey", base::base64::encode(keys_->public_key_file())},
                     {"endpoints", {manifest_url}}});
                if (!settings) {
                    // Handed to the flow and not asserted here, so a test can also pass a URL that
                    // the settings refuse.
                    return std::unexpected(settings.error());
                }
                auto environment = std::make_shared<update::UpdaterEnvironment>();
                environment->settings = *settings;
                // Fixed, so a test picks the version it publishes in relation to 1.0.9.
                environment->current_version = *base::Version::parse("1.0.9");
                environment->app_name = "Velquora";
                // The server's certificate comes from a test CA, which the client would not accept
                // without this file.
                environment->extra_ca_file = server_->ca_file();
                environment->before_exit = [&record] {
                    const std::lock_guard lock(record.mutex);
                    ++record.before_exit_calls;
                };
                return environment;
            },
            .show_and_confirm =
                [&record, answer = std::move(answer)](platform::DialogRequest request) {
                    {
                        // The lock ends before `answer` runs, because an answer may want to read
                        // the record itself and one thread cannot lock a std::mutex twice.
                        const std::lock_guard lock(record.mutex);
                        record.dialogs.push_back(request);
                    }
                    return answer(request);
                },
            .write_out =
                [&record](std::string_view text) {
                    const std::lock_guard lock(record.mutex);
                    record.out += text;
                },
            .write_err =
                [&record](std::string_view text) {
                    const std::lock_guard lock(record.mutex);
                    record.err += text;
                },
            .show_progress =
                [&record](std::optional<double> fraction) {
                    const std::lock_guard lock(record.mutex);
                    record.progress.push_back(fraction);
                },
        };
    }

    // Paths of the requests the server has seen.
    static std::vector<std::string> requested_paths()
    {
        auto client = base::HttpClient::create({.extra_ca_file = server_->ca_file()});
        std::string body;
        (void)client->send({"GET", server_->url("/log"), {}},
                           {.on_chunk = [&](std::span<const std::uint8_t> c) {
                               // The body can arrive in several pieces, so each is appended; the
                               // comma expression then yields true as the callback's result.
                               return body.append(c.begin(), c.end()), true;
                           }});
        std::vector<std::string> paths;
        // The result of the request is not checked above: if nothing arrived, the empty body makes
        // parse() throw, and the test fails here.
        for (const auto& request : nlohmann::json::parse(body)) {
            paths.push_back(request["path"]);
        }
        return paths;
    }

    // 300 bytes of no installer kind.
    static std::string plain_package() { return std::string(300, 'p'); }

    // Valid only between the suite's set-up and tear-down, which own both objects.
    static HttpsTestServer* server_;
    static MinisignKeys* keys_;
};

// Being inline, these definitions may sit in a header that several test sources include.
inline HttpsTestServer* UpdateFlowTest::server_ = nullptr;
inline MinisignKeys* UpdateFlowTest::keys_ = nullptr;

// An answer for parts() that confirms each dialog, so the flow goes on past it.
inline bool accept(const platform::DialogRequest&)
{
    return true;
}
inline bool decline(const platform::DialogRequest&)
{
    return false;
}

}  // namespace velquora::test
