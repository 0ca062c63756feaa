/*
 * Checks writing a file in one go and in pieces, reading it back whole, and the error text when
 * the system refuses. The files live in scratch folders.
 */
#include "base/file_io.hpp"

#include <string>

#include <gtest/gtest.h>

#include "../update/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using velquora::base::FileWriter;
using velquora::base::read_file;
using velquora::base::write_file;

// A view of the text, not a copy, so the string must outlive its use. A temporary made from a
// literal lasts until the end of the full expression, which covers the calls here.
std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(FileIo, WritesAndReadsEveryByteUnderAnyName)
{
    const velquora::test::ScratchDir dir;
    // Outside every ANSI code page at once: only the wide form opens it on Windows.
    const fs::path path = dir.path() / fs::path(u8"donn\u00e9es-\u4e2d\u6587-\U0001F600.bin");
    // The length is given because the literal holds a zero byte, where the constructor without a
    // length would stop after the a. The \r\n must come back unchanged too, so no line-end
    // translation may take place.
    std::string content("a\0b\xFF\r\n", 6);
    content += std::string(200000, 'x');
    ASSERT_TRUE(write_file(path, bytes_of(content)));
    EXPECT_EQ(read_file(path), content);

    // Written again, shorter: nothing of the old content stays.
    auto writer = FileWriter::create(path);
    ASSERT_TRUE(writer) << writer.error().text();
    ASSERT_TRUE(writer->write(std::string_view("first,")));
    ASSERT_TRUE(writer->write(bytes_of("second")));
    // Closed before reading, since written bytes may be held back until then.
    ASSERT_TRUE(writer->close());
    EXPECT_EQ(read_file(path), "first,second");
}

TEST(FileIo, FailuresGiveTheSystemsReason)
{
    const velquora::test::ScratchDir dir;
    const auto missing = read_file(dir.path() / "missing.txt");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text().find("No such file"), std::string::npos) << missing.error().text();

    const auto nowhere = write_file(dir.path() / "no-folder" / "file.txt", bytes_of("x"));
    ASSERT_FALSE(nowhere);
    EXPECT_NE(nowhere.error().text().find("No such file"), std::string::npos) << nowhere.error().text();
}

}  // namespace
