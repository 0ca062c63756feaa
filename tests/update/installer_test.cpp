/*
 * Checks how a downloaded update package becomes an installer ready to start, without starting
 * one. Table-driven tests cover argument quoting, the parameter lists and recognition by first
 * bytes; fixture tests then pass whole packages to prepare_installer, extract_zip and
 * install_update and look at the results and the files left on disk. Archives come from a Python
 * script that builds them from a JSON description, so a test can ask for a single wrong header
 * field. Scratch archives go to one folder and prepared installers to another, which lets a test
 * tell what a refused package left behind.
 */
#include "update/installer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "folder_access.hpp"
#include "host.hpp"
#include "test_support.hpp"
#include "update/installer_args.hpp"
#include "update/installer_kind.hpp"
#include "update/private_folder.hpp"
#include "update/zip_extract.hpp"

namespace {

using velquora::test::bytes_of;
using velquora::test::read_file;
using velquora::test::ScratchDir;
using velquora::update::InstallerKind;
using velquora::update::InstallMode;

TEST(InstallerArguments, EscapesForTheMsiLaunchArguments)
{
    // These arguments end up inside the quoted LAUNCHAPPARGS value, where a literal quote is
    // written twice. An argument with a space or a quote is wrapped in such doubled quotes, and a
    // quote of its own becomes four, so say "hi" ends in six. After a leading dash only the part
    // behind the first = is wrapped; x=a b has no dash and is wrapped whole. An empty argument
    // still needs quotes, but the empty value in -= does not, and a tab alone does not cause
    // wrapping.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"", R"("""")"},
        {"a b", R"(""a b"")"},
        {"--flag=a b", R"(--flag=""a b"")"},
        {"--flag=x=y z", R"(--flag=""x=y z"")"},
        {"-=", "-="},
        {"say \"hi\"", R"(""say """"hi"""""")"},
        {"--q=\"v\"", R"(--q=""""""v"""""")"},
        {"x=a b", R"(""x=a b"")"},
        {"tab\there", "tab\there"},
    };
    for (const auto& [argument, escaped] : cases) {
        EXPECT_EQ(velquora::update::escape_msi_argument(argument), escaped) << argument;
    }
}

TEST(InstallerArguments, EscapesForTheExecutableInstaller)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},           {"", R"("")"},
        {"/tmp/x", R"("/tmp/x")"},    {"a b", R"("a b")"},
        {"a\tb", "\"a\tb\""},         {"a\"b", R"(a\"b)"},
        {R"(a\"b)", R"(a\\\"b)"},     {R"(a\\"b)", R"(a\\\\\"b)"},
        {R"(C:\dir\)", R"(C:\dir\)"}, {R"(C:\my dir\)", R"("C:\my dir\\")"},
        {R"(a\b c)", R"("a\b c")"},
    };
    for (const auto& [argument, escaped] : cases) {
        EXPECT_EQ(velquora::update::escape_executable_argument(argument), escaped) << argument;
    }
}

TEST(InstallerArguments, BuildsBothParameterListsForEveryMode)
{
    const std::vector<std::string> process_args = {"--flag=a b", "x"};
    const std::vector<std::string> extra = {"/norestart"};
    using List = std::vector<std::string>;
    // The process arguments are joined with spaces into the single last property, which is why
    // they need the doubled quotes.
    EXPECT_EQ(velquora::update::msi_parameters(R"(C:\Temp\V-1.0.10-installer.msi)", InstallMode::Passive, {},
                                               process_args),
              (List{"/i", R"("C:\Temp\V-1.0.10-installer.msi")", "/passive", "/promptrestart",
                    "AUTOLAUNCHAPP=True", R"(LAUNCHAPPARGS="--flag=""a b"" x")"}));
    // Extra installer arguments stand between /promptrestart and the launch properties. Without
    // process arguments LAUNCHAPPARGS is still present, with an empty value.
    EXPECT_EQ(velquora::update::msi_parameters("p.msi", InstallMode::Quiet, extra, {}),
              (List{"/i", "\"p.msi\"", "/quiet", "/promptrestart", "/norestart", "AUTOLAUNCHAPP=True",
                    "LAUNCHAPPARGS=\"\""}));
    // Index 2 is the mode switch, after /i and the package path.
    EXPECT_EQ(velquora::update::msi_parameters("p.msi", InstallMode::BasicUi, {}, {})[2], "/qb+");

    const List exe_args = {"/tmp/x", "a\"b"};
    // The order differs from the MSI list: the process arguments follow /ARGS one by one, and the
    // installer's extra arguments come after them.
    EXPECT_EQ(velquora::update::executable_parameters(InstallMode::Passive, extra, exe_args),
              (List{"/P", "/R", "/UPDATE", "/ARGS", R"("/tmp/x")", R"(a\"b)", "/norestart"}));
    EXPECT_EQ(velquora::update::executable_parameters(InstallMode::Quiet, {}, {}),
              (List{"/S", "/R", "/UPDATE", "/ARGS"}));
    // This mode has no switch of its own and also drops /R, which the other two modes carry.
    EXPECT_EQ(velquora::update::executable_parameters(InstallMode::BasicUi, {}, {}),
              (List{"/UPDATE", "/ARGS"}));

    // Without a system root the bare program name is used; with one, the full path under System32.
    EXPECT_EQ(velquora::update::msiexec_program(std::nullopt), "msiexec.exe");
    EXPECT_EQ(velquora::update::msiexec_program(R"(C:\Windows)"), R"(C:\Windows\System32\msiexec.exe)");
}

TEST(InstallerKinds, RecognisesPackagesByTheirFirstBytes)
{
    using Bytes = std::vector<std::uint8_t>;
    // Each kind is paired with input one byte too short for it. A zip may also begin with PK00,
    // but only when a full PK 03 04 signature follows. Two bytes are enough for MZ, whatever comes
    // after them, while an MSI needs its whole eight-byte signature. Empty input has no kind and
    // must not be read past its end.
    const std::pair<Bytes, std::optional<InstallerKind>> cases[] = {
        {{0x50, 0x4b, 0x03, 0x04}, InstallerKind::Zip},
        {{0x50, 0x4b, 0x05, 0x06, 0, 0}, InstallerKind::Zip},
        {{0x50, 0x4b, 0x07, 0x08}, InstallerKind::Zip},
        {{0x50, 0x4b, 0x30, 0x30, 0x50, 0x4b, 0x03, 0x04}, InstallerKind::Zip},
        {{0x50, 0x4b, 0x30, 0x30, 0x50, 0x4b, 0x03}, std::nullopt},
        {{0x50, 0x4b, 0x03}, std::nullopt},
        {{0x4d, 0x5a}, InstallerKind::Nsis},
        {{0x4d, 0x5a, 0xd0, 0xcf}, InstallerKind::Nsis},
        {{0x4d}, std::nullopt},
        {{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1}, InstallerKind::Msi},
        {{0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a}, std::nullopt},
        {{}, std::nullopt},
        {{'#', '!', '/', 'b'}, std::nullopt},
    };
    for (const auto& [bytes, kind] : cases) {
        EXPECT_EQ(velquora::update::detect_installer_kind(bytes), kind) << bytes.size();
    }
}

// GoogleTest creates a new fixture object for each test, so both folders start empty and the hook
// counter starts at zero.
class InstallerFiles : public ::testing::Test {
  protected:
    // No install mode or installer arguments are set, so tests that use this record see the
    // defaults.
    velquora::update::UpdateRecord record()
    {
        auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
        environment->app_name = "Velquora";
        environment->process_args = {"--flag=a b", "x"};
        // The hook only counts its runs, so a test can show that a refused package never reached
        // the exit step. It captures the fixture, which must outlive the record.
        environment->before_exit = [this] { ++hook_runs_; };
        velquora::update::UpdateRecord r;
        r.version = "1.0.10";
        r.environment = std::move(environment);
        return r;
    }

    // `entries` is either an array of entries or an object with archive-wide options beside its
    // "entries". The bytes are returned rather than the path, so the next call can write to the
    // same file without touching an earlier result.
    std::string zip(const nlohmann::json& entries)
    {
        const auto out = dir_ / "archive.zip";
        velquora::test::must_run_host(
            {velquora::test::python(),
             velquora::test::host_path(std::string(VELQUORA_SOURCE_DIR) + "/tests/update/make_zip.py"),
             velquora::test::host_path(out), entries.dump()});
        return read_file(out);
    }

    // A fixed system root keeps the expected msiexec path the same on each machine; it is only
    // text here, as prepare_installer starts nothing.
    velquora::update::InstallerPlacement placement() { return {temp_.path(), std::string(R"(C:\Windows)")}; }

    std::vector<std::filesystem::path> listing(const std::filesystem::path& folder)
    {
        std::vector<std::filesystem::path> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            names.push_back(std::filesystem::relative(entry.path(), folder));
        }
        // Directory iteration has no fixed order, so the names are sorted before they are
        // compared. Folders are listed as well as files.
        std::ranges::sort(names);
        return names;
    }

    ScratchDir dir_;
    ScratchDir temp_;
    int hook_runs_ = 0;
};

TEST_F(InstallerFiles, WritesMsiAndExecutablePackagesIntoANewPrivateFolder)
{
    // The signature alone decides the kind, so the body need not be a real MSI.
    const std::string msi = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + "msi body";
    const auto launch = velquora::update::prepare_installer(record(), bytes_of(msi), placement());
    ASSERT_TRUE(launch.has_value()) << launch.error().text();
    const std::string folder_name = launch->folder.filename().utf8();
    EXPECT_EQ(launch->folder.parent_path(), temp_.path());
    // Six characters follow the fixed prefix, and they are what tells two folders of the same
    // version apart.
    ASSERT_EQ(folder_name.size(), std::string("Velquora-1.0.10-updater-").size() + 6);
    EXPECT_TRUE(folder_name.starts_with("Velquora-1.0.10-updater-"));
    // Under Wine access lists cannot be seen as written (PrivateFolder below says so).
    if (!velquora::test::under_wine()) {
        EXPECT_TRUE(velquora::test::only_owner_may_enter(launch->folder));
    }
    // The file name is built from the app name and the version, with the extension chosen by the
    // detected kind.
    EXPECT_EQ(launch->installer, launch->folder / "Velquora-1.0.10-installer.msi");
    EXPECT_EQ(read_file(launch->installer), msi);
    EXPECT_EQ(launch->kind, InstallerKind::Msi);
    EXPECT_EQ(launch->program, R"(C:\Windows\System32\msiexec.exe)");
    EXPECT_EQ(launch->parameters.back(), R"(LAUNCHAPPARGS="--flag=""a b"" x")");

    // "MZ" makes an executable installer, whatever the download URL said; and a
    // second package never reuses the first one's folder.
    auto exe_record = record();
    exe_record.download_url = *velquora::base::Url::parse("https://updates.example/setup.msi");
    const auto exe = velquora::update::prepare_installer(exe_record, bytes_of("MZ exe body"), placement());
    ASSERT_TRUE(exe.has_value()) << exe.error().text();
    EXPECT_NE(exe->folder, launch->folder);
    EXPECT_EQ(exe->kind, InstallerKind::Nsis);
    EXPECT_EQ(exe->installer.filename(), "Velquora-1.0.10-installer.exe");
    // An executable installer is itself the program to start, where an MSI needs msiexec.
    EXPECT_EQ(exe->program, exe->installer.utf8());
    // The record leaves the mode unset, so /P and /R show that passive is the default.
    EXPECT_EQ(exe->parameters,
              (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS", R"("--flag=a b")", "x"}));
}

TEST(PrivateFolder, AdmitsItsOwnerAloneAndNeverReusesAName)
{
    if (velquora::test::under_wine()) {
        GTEST_SKIP()
            << "Wine does not keep a folder's access list as written (it adds an entry and drops the "
               "protection), so who may enter cannot be checked here";
    }
    const ScratchDir parent;
    // Both calls use the same parent and prefix, so only the generated part of the name can keep
    // them apart.
    const auto first = velquora::update::create_private_folder(parent.path(), "p-");
    ASSERT_TRUE(first.has_value()) << first.error().text();
    const auto second = velquora::update::create_private_folder(parent.path(), "p-");
    ASSERT_TRUE(second.has_value()) << second.error().text();
    EXPECT_NE(*first, *second);
    for (const auto& folder : {*first, *second}) {
        EXPECT_EQ(folder.parent_path(), parent.path());
        EXPECT_TRUE(folder.filename().utf8().starts_with("p-")) << folder;
        EXPECT_TRUE(velquora::test::only_owner_may_enter(folder)) << folder;
    }
}

TEST_F(InstallerFiles, TakesTheInstallerOutOfAZipArchive)
{
    // The installer comes last, after a text file, an explicit folder entry and a nested file, so
    // it has to be found by its name and not by its place.
    const auto archive = zip({{{"name", "README.txt"}, {"data", "read me"}},
                              {{"name", "docs/"}},
                              {{"name", "docs/notes.txt"}, {"data", "notes"}},
                              {{"name", "Velquora_1.0.10_x64-setup.exe"}, {"data", "MZ installer"}}});
    const auto launch = velquora::update::prepare_installer(record(), bytes_of(archive), placement());
    ASSERT_TRUE(launch.has_value()) << launch.error().text();
    EXPECT_EQ(launch->kind, InstallerKind::Nsis);
    EXPECT_EQ(launch->installer.filename(), "Velquora_1.0.10_x64-setup.exe");
    EXPECT_EQ(read_file(launch->installer), "MZ installer");
    // The whole archive is unpacked, not just the installer, so files beside it are there when it
    // runs.
    EXPECT_EQ(read_file(launch->folder / "docs" / "notes.txt"), "notes");

    const auto msi_zip = zip({{{"name", "Velquora.msi"}, {"data", "msi"}}});
    // The data "msi" carries no MSI signature: inside an archive the kind follows from the file
    // extension.
    EXPECT_EQ(velquora::update::prepare_installer(record(), bytes_of(msi_zip), placement())->kind,
              InstallerKind::Msi);

    // Near misses that do not count as an installer: an upper-case extension, an executable below
    // the top folder, and a name where .exe is not the end.
    for (const auto& entries : {nlohmann::json{{{"name", "SETUP.EXE"}, {"data", "MZ"}}},
                                nlohmann::json{{{"name", "sub/setup.exe"}, {"data", "MZ"}}},
                                nlohmann::json{{{"name", "setup.exe.txt"}, {"data", "MZ"}}}}) {
        const auto missing =
            velquora::update::prepare_installer(record(), bytes_of(zip(entries)), placement());
        ASSERT_FALSE(missing.has_value()) << entries.dump();
        EXPECT_EQ(missing.error().text(), "binary for the current target not found in the archive");
    }
    // Only the two accepted archives keep a folder: the refused ones' folders are
    // gone with what was unpacked into them.
    const auto folders = std::distance(std::filesystem::directory_iterator(temp_.path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(folders, 2);
}

TEST_F(InstallerFiles, RefusesArchivesThatReachOutsideTheirFolder)
{
    // Backslashes count as separators on Linux too, or ..\evil.exe would pass there as an odd file
    // name. The second case goes down one folder and up two, so a check of the first component
    // alone would miss it. A colon is refused both as a drive letter and as a stream name.
    const std::pair<nlohmann::json, std::string_view> cases[] = {
        {{{"name", "../evil.exe"}, {"data", "MZ"}}, "outside its folder"},
        {{{"name", "a/../../evil.exe"}, {"data", "MZ"}}, "outside its folder"},
        {{{"name", "..\\evil.exe"}, {"data", "MZ"}}, "outside its folder"},
        {{{"name", "/tmp/evil.exe"}, {"data", "MZ"}}, "absolute path"},
        {{{"name", "\\evil.exe"}, {"data", "MZ"}}, "absolute path"},
        {{{"name", "C:evil.exe"}, {"data", "MZ"}}, "drive or stream name"},
        {{{"name", "setup.exe:stream"}, {"data", "MZ"}}, "drive or stream name"},
        {{{"name", "link.exe"}, {"data", "/bin/sh"}, {"symlink", true}}, "symbolic link"},
    };
    for (const auto& [entry, message] : cases) {
        // A harmless entry first: nothing at all is written when a later one is hostile.
        const auto archive = zip({{{"name", "first.txt"}, {"data", "x"}}, entry});
        const auto target = dir_ / "unpacked";
        // Each case gets a new empty folder, removed at the end of the loop, so a leftover from
        // one case cannot affect the emptiness check of the next.
        std::filesystem::create_directory(target);
        const auto result = velquora::update::extract_zip(bytes_of(archive), target);
        ASSERT_FALSE(result.has_value()) << entry.dump();
        EXPECT_NE(result.error().text().find(message), std::string::npos) << result.error().text();
        EXPECT_TRUE(std::filesystem::is_empty(target)) << entry.dump();
        std::filesystem::remove_all(target);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.path().parent_path() / "evil.exe"));

    // The limit applies to unpacked bytes: the entry is 1,048,576 zeros, which compress to very
    // little but far exceed the 1000 allowed here.
    const auto big = zip({{{"name", "zeros.bin"}, {"size", 1 << 20}}});
    const auto bounded = velquora::update::extract_zip(bytes_of(big), dir_.path(), {.max_total_bytes = 1000});
    ASSERT_FALSE(bounded.has_value());
    EXPECT_EQ(bounded.error().text(), "The update archive unpacks to more than 1000 bytes");

    // These first four bytes are enough for detect_installer_kind to say zip, but extract_zip also
    // needs a readable archive behind them.
    const auto broken = velquora::update::extract_zip(bytes_of("PK\x03\x04 not really a zip"), dir_.path());
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().text(), "Not a zip archive");
}

TEST_F(InstallerFiles, ReadsZip64ArchivesAndArchivesAfterOtherBytesAndOldNameEncodings)
{
    const nlohmann::json zip64 = {{"zip64", true},
                                  {"prefix", "PK00"},
                                  {"entries",
                                   {{{"name", "a.txt"}, {"data", "hello"}},
                                    {{"name", "d/"}},
                                    {{"name", "d/zeros.bin"}, {"size", 300000}},
                                    {{"name", "d/setup.exe"}, {"data", "MZ stored"}, {"method", "stored"}}}}};
    // The folder does not exist yet; extract_zip creates it, unlike in the test above where it is
    // made beforehand.
    const auto target = dir_ / "zip64";
    const auto unpacked = velquora::update::extract_zip(bytes_of(zip(zip64)), target);
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error().text();
    EXPECT_EQ(read_file(target / "a.txt"), "hello");
    // This entry was described by its size alone, and the script fills such an entry with zeros.
    EXPECT_EQ(read_file(target / "d" / "zeros.bin"), std::string(300000, '\0'));
    // Stored entries are copied without decompression, so this covers a different path from the
    // other files.
    EXPECT_EQ(read_file(target / "d" / "setup.exe"), "MZ stored");

    // Names without the UTF-8 flag: UTF-8 when they are, else code page 437,
    // unless an Info-ZIP Unicode path field gives the name.
    const nlohmann::json names = {
        {{"name", "1"}, {"raw_name", "81612e747874"}, {"data", "1"}},
        {{"name", "2"}, {"raw_name", "c3a92e747874"}, {"data", "2"}},
        {{"name", "3"}, {"raw_name", "e12e747874"}, {"unicode_path", "Straße.txt"}, {"data", "3"}}};
    const auto named = dir_ / "names";
    ASSERT_TRUE(velquora::update::extract_zip(bytes_of(zip(names)), named).has_value());
    // The listing is sorted and does not follow the archive. Plain S comes before the accented
    // letters whether paths are compared as UTF-8 or UTF-16, so this order holds on both systems.
    EXPECT_EQ(listing(named), (std::vector<std::filesystem::path>{std::filesystem::path(u8"Straße.txt"),
                                                                  std::filesystem::path(u8"é.txt"),
                                                                  std::filesystem::path(u8"üa.txt")}));
}

TEST_F(InstallerFiles, RefusesDamagedArchives)
{
    const nlohmann::json hello = {{"name", "a.txt"}, {"data", "hello hello hello hello"}};
    // Adds the common name and data to the one field a case changes. On a clash the values of
    // `hello` win, so "name" and "data" cannot be overridden this way; the other keys stay.
    const auto with = [&](nlohmann::json change) {
        change.update(hello, true);
        return change;
    };
    // The data is 23 characters long, so a stated size of 5 is too small and one of 50 too large.
    // Likewise 3 compressed bytes cut the stream short, while 1,048,576 would run past the end of
    // the archive. The changed name must be noticed by comparing the entry's two headers, since
    // either one alone looks valid.
    const std::pair<nlohmann::json, std::string_view> cases[] = {
        {with({{"central_crc", 1}}), "The update archive is damaged: an entry fails its CRC check: a.txt"},
        {with({{"central_size", 5}}), "larger than it says"},
        {with({{"central_size", 50}}), "smaller than it says"},
        {with({{"central_compressed_size", 3}}), "compressed data is cut short"},
        {with({{"central_compressed_size", 1 << 20}}), "data lies outside the archive"},
        {with({{"central_name", "b.txt"}}), "two headers give different names"},
        {with({{"central_encrypted", true}}), "encrypted entry, which is not supported: a.txt"},
        {with({{"method", "bzip2"}}), "compressed with method 12, which is not supported: a.txt"},
    };
    for (const auto& [entry, message] : cases) {
        // json::array is spelled out because braces around a single json value can be taken as a
        // copy of it instead of a list of one.
        const auto result =
            velquora::update::extract_zip(bytes_of(zip(nlohmann::json::array({entry}))), dir_ / "unpacked");
        ASSERT_FALSE(result.has_value()) << entry.dump();
        EXPECT_NE(result.error().text().find(message), std::string::npos) << result.error().text();
    }
    const auto archive = zip(nlohmann::json::array({hello}));
    // A zip is read from the directory at its end, so losing only the last byte already makes it
    // unreadable, just like keeping only the first 30.
    for (const std::size_t cut : {archive.size() - 1, std::size_t{30}}) {
        const auto result = velquora::update::extract_zip(bytes_of(archive.substr(0, cut)), dir_.path());
        ASSERT_FALSE(result.has_value()) << cut;
        EXPECT_EQ(result.error().text(), "Not a zip archive");
    }
}

TEST_F(InstallerFiles, RefusesUnknownPackagesAndWindowsPackagesOnLinux)
{
    const auto unknown = velquora::update::prepare_installer(record(), bytes_of("#!/bin/sh\n"), placement());
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().text(), "invalid updater binary format");
    // The kind is checked before a folder is created, so a refused package leaves nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));

    // Text is no known package, so this call returns an error on Windows too instead of handing
    // off and ending the test program.
    EXPECT_EQ(velquora::update::install_update(record(), bytes_of("text")).error().text(),
              "invalid updater binary format");
    // On Windows the package would go to the Windows Installer and end this program
    // (the installer hand-off tests cover that).
    if (!velquora::test::on_windows()) {
        const std::string msi = std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);
        const auto installed = velquora::update::install_update(record(), bytes_of(msi));
        ASSERT_FALSE(installed.has_value());
        EXPECT_EQ(installed.error().text(),
                  "This update is a Windows package (Windows Installer package), which "
                  "cannot be installed on Linux");
    }
    // The hook belongs to the exit step, which none of these refused packages may reach.
    EXPECT_EQ(hook_runs_, 0);
}

}  // namespace
