/*
 * Reads and writes whole files over C streams, turning errno into the text of an Error. write_file
 * chains the FileWriter steps create, write and close and stops at the first failure; on such an
 * early return the writer's destructor closes the stream.
 */
#include "base/file_io.hpp"

#include <cerrno>
#include <system_error>

namespace velquora::base {
namespace {

Error system_reason(int code)
{
    return Error(std::error_code(code, std::generic_category()).message());
}

}  // namespace

Result<std::string> read_file(const Path& path)
{
    // Cleared so that a value left by an earlier call is not reported; ENOENT stands in when the
    // open fails without setting errno.
    errno = 0;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(open_file(path, false), &std::fclose);
    if (!file) {
        return std::unexpected(system_reason(errno != 0 ? errno : ENOENT));
    }
    std::string bytes;
    char buffer[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.append(buffer, n);
    }
    // fread returns 0 both at the end of the file and on an error, so only ferror tells a complete
    // read from a broken one.
    if (std::ferror(file.get()) != 0) {
        return std::unexpected(system_reason(errno != 0 ? errno : EIO));
    }
    return bytes;
}

Result<FileWriter> FileWriter::create(const Path& path)
{
    errno = 0;
    std::FILE* file = open_file(path, true);
    if (file == nullptr) {
        return std::unexpected(system_reason(errno != 0 ? errno : EACCES));
    }
    return FileWriter(file);
}

Result<void> FileWriter::write(std::span<const std::uint8_t> bytes)
{
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        return std::unexpected(system_reason(errno != 0 ? errno : EIO));
    }
    return {};
}

Result<void> FileWriter::write(std::string_view text)
{
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Ownership is released before fclose, so the destructor does not close the stream again. The
// writer then holds no stream: neither write nor close may follow.
Result<void> FileWriter::close()
{
    errno = 0;
    // fclose flushes; a failure there (a full disk) is the file's failure too.
    if (std::fclose(file_.release()) != 0) {
        return std::unexpected(system_reason(errno != 0 ? errno : EIO));
    }
    return {};
}

Result<void> write_file(const Path& path, std::span<const std::uint8_t> bytes)
{
    auto writer = FileWriter::create(path);
    if (!writer) {
        return std::unexpected(writer.error());
    }
    if (auto written = writer->write(bytes); !written) {
        return written;
    }
    return writer->close();
}

}  // namespace velquora::base
