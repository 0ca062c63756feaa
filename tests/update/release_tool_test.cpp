// tools/release, as a publisher runs it, read by the program's own updater: the
// manifest it writes is found, its package downloaded and verified over HTTPS,
// and a package changed after signing is refused.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "https_test_server.hpp"
#include "update/build_target.hpp"
#include "update/minisign.hpp"
#include "update/package_download.hpp"
#include "update/update_checker.hpp"

namespace {

using nlohmann::json;
using velquora::test::HttpsTestServer;
using velquora::test::MinisignKeys;

// Appends 4000 filler bytes to the given magic. The filler is the same on each run and repeats
// after 251 bytes: it starts 0, 13, 26, and at i = 20 the product 260 wraps to 9.
std::string package_bytes(std::string_view magic)
{
    std::string bytes(magic);
    for (int i = 0; i < 4000; ++i) {
        bytes.push_back(static_cast<char>(i * 13 % 251));
    }
    return bytes;
}

TEST(ReleaseTool, ItsReleaseIsFoundDownloadedAndVerifiedAndATamperedPackageRefused)
{
    HttpsTestServer server;
    // Keys and source packages go beside the served folder, not into it. The later download
    // therefore relies on the tool placing the packages under `--out`.
    const auto folder = server.root().parent_path();
    const MinisignKeys keys(folder, "release");
    // One package of each kind the tool knows, each under the platform key it gives.
    const std::string msi = package_bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    const std::string deb = package_bytes("!<arch>\ndebian-binary   ");
    velquora::test::write_file(folder / "velquora-1.0.10-x64.msi", msi);
    velquora::test::write_file(folder / "velquora_1.0.10_amd64.deb", deb);

    using velquora::test::host_path;
    const std::string tool = std::string(VELQUORA_SOURCE_DIR) + "/tools/release";
    velquora::test::must_run_host(
        {velquora::test::python(), host_path(tool), "--version", "1.0.10", "--notes", "Faster start",
         "--secret-key", host_path(folder / "release.key"), "--base-url", server.url("/files/"), "--out",
         host_path(server.root()), host_path(folder / "velquora-1.0.10-x64.msi"),
         host_path(folder / "velquora_1.0.10_amd64.deb")});

    // The platform keys follow from the file names, `x64.msi` giving `windows-x86_64` and
    // `amd64.deb` giving `linux-x86_64`. Each URL is the base URL plus the file name.
    const auto manifest = json::parse(velquora::test::read_file(server.root() / "latest.json"));
    EXPECT_EQ(manifest["platforms"]["windows-x86_64"]["url"], server.url("/files/velquora-1.0.10-x64.msi"));
    EXPECT_EQ(manifest["platforms"]["linux-x86_64"]["url"], server.url("/files/velquora_1.0.10_amd64.deb"));

    // `pubkey` carries the whole public-key file in base64, not just the key line inside it.
    json settings{{"pubkey", velquora::base::base64::encode(keys.public_key_file())},
                  {"endpoints", {server.url("/files/latest.json")}}};
    auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
    environment->settings = *velquora::update::UpdaterSettings::from_json(settings);
    // One patch step below the published 1.0.10, so the check has something to offer.
    environment->current_version = *velquora::base::Version::parse("1.0.9");
    environment->app_name = "Velquora";
    environment->extra_ca_file = server.ca_file();
    auto checker = velquora::update::UpdateChecker::create(environment, {});
    ASSERT_TRUE(checker.has_value()) << checker.error().text();
    const auto update = checker->check();
    ASSERT_TRUE(update.has_value()) << update.error().text();
    // The outer result tells whether the check worked, the inner optional whether an update was
    // found; the double dereference below needs both.
    ASSERT_TRUE(update->has_value());
    const auto& record = **update;
    EXPECT_EQ(record.version, "1.0.10");
    EXPECT_EQ(record.body, "Faster start");

    const auto ignore_chunk = [](std::size_t, std::optional<std::uint64_t>) {};
    const auto ignore_end = [] {};
    // The package of the platform this program runs on.
    const bool windows = *velquora::update::build_os() == "windows";
    const std::string& expected = windows ? msi : deb;
    const std::string name = windows ? "velquora-1.0.10-x64.msi" : "velquora_1.0.10_amd64.deb";
    const auto bytes = velquora::update::download_package(record, {}, ignore_chunk, ignore_end);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), expected);

    std::string tampered = expected;
    // Flips the lowest bit of the middle byte. For the 4024-byte deb that is index 2012, well
    // inside the filler, so the size and the magic stay the same and the signature has to catch
    // the change.
    tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 1);
    server.put(name, tampered);
    // The record from the earlier check is reused, so its signature still belongs to the untouched
    // bytes while the same URL now serves the changed ones.
    const auto refused = velquora::update::download_package(record, {}, ignore_chunk, ignore_end);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(), velquora::update::kMinisignVerificationError);
}

}  // namespace
