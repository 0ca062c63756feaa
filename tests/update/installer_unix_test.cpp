// A disk that fills while the package is written: the write fails with the system's
// reason and nothing is left behind. Once made by a file-size limit on this process,
// once on a small file system that really fills (the test update.full_disk mounts
// it).

#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "test_support.hpp"
#include "update/installer.hpp"

namespace {

velquora::update::UpdateRecord update_record()
{
    auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
    environment->app_name = "Velquora";
    velquora::update::UpdateRecord record;
    record.version = "1.0.10";
    record.environment = std::move(environment);
    return record;
}

// 1 MiB of a Windows Installer package by its first bytes.
std::string large_msi()
{
    std::string msi(1 << 20, 'x');
    msi.replace(0, 8, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8);
    return msi;
}

TEST(InstallerFullDisk, AFailedWriteLeavesNoFolderAndSaysWhy)
{
    const velquora::test::ScratchDir temp;
    const auto record = update_record();
    const std::string msi = large_msi();

    // Past the limit a write fails (EFBIG) instead of raising SIGXFSZ, as a full disk's does (ENOSPC).
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto launch = velquora::update::prepare_installer(
        record, std::span(reinterpret_cast<const std::uint8_t*>(msi.data()), msi.size()),
        {temp.path(), std::string(R"(C:\Windows)")});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(launch.has_value());
    EXPECT_TRUE(launch.error().text().starts_with("File too large")) << launch.error().text();
    EXPECT_NE(launch.error().text().find("Velquora-1.0.10-installer.msi"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

TEST(InstallerFullDisk, ADiskThatFillsUpSaysSoAndKeepsNothing)
{
    const char* tiny = std::getenv("VELQUORA_TINY_FILESYSTEM");
    if (tiny == nullptr)
        GTEST_SKIP() << "needs a small file system of its own, which the test update.full_disk mounts";
    const std::string msi = large_msi();
    const auto launch = velquora::update::prepare_installer(
        update_record(), std::span(reinterpret_cast<const std::uint8_t*>(msi.data()), msi.size()),
        {tiny, std::string(R"(C:\Windows)")});
    ASSERT_FALSE(launch.has_value());
    EXPECT_TRUE(launch.error().text().starts_with("No space left on device")) << launch.error().text();
    EXPECT_NE(launch.error().text().find("Velquora-1.0.10-installer.msi"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(tiny));
}

}  // namespace
