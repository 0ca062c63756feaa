// Update packages are Windows installers: on Linux an accepted update is
// downloaded and verified, then refused by the installer step with a line that
// says why.

#include "update_flow_fixture.hpp"

namespace velquora::test {
namespace {

TEST_F(UpdateFlowTest, AWindowsPackageIsRefusedOnLinuxAfterItsDownload)
{
    std::string msi = "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1";
    msi.resize(300, 'm');
    publish("msi.json", "1.2.0", msi, "/chunks/");
    FlowRecord record;
    app::run_update_flow(parts(record, server_->url("/files/msi.json"), accept));
    EXPECT_EQ(record.out, "Starting download of version 1.2.0\n"
                          "Downloaded 100 of 300 bytes\n"
                          "Downloaded 250 of 300 bytes\n"
                          "Downloaded 300 of 300 bytes\n"
                          "Download finished, preparing to install...\n");
    EXPECT_EQ(record.err, "Failed to check for updates: This update is a Windows package (Windows Installer "
                          "package), which cannot be installed on Linux\n");
    EXPECT_EQ(record.before_exit_calls, 0);
}

}  // namespace
}  // namespace velquora::test
