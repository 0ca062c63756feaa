#pragma once
// Files read and written whole, through the C runtime (wide paths on Windows).
// Failures carry the system's reason alone ("No such file or directory"); callers
// say which file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/path.hpp"

namespace velquora::base {

// The file's bytes.
Result<std::string> read_file(const Path& path);

// A file being written: created (or emptied) when made, complete once close()
// has succeeded. Dropped unclosed, it is closed without a check.
class FileWriter {
  public:
    static Result<FileWriter> create(const Path& path);

    Result<void> write(std::span<const std::uint8_t> bytes);
    Result<void> write(std::string_view text);
    Result<void> close();

  private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    explicit FileWriter(std::FILE* file) : file_(file) {}
    std::unique_ptr<std::FILE, Closer> file_;
};

// Creates (or empties) the file and writes the bytes.
Result<void> write_file(const Path& path, std::span<const std::uint8_t> bytes);

// Platform side (file_io_*.cpp): std::fopen with a path in the system's own form.
std::FILE* open_file(const Path& path, bool for_writing);

}  // namespace velquora::base
