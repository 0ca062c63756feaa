#pragma once
// Files read and written whole, through the C runtime (wide paths on Windows).
// Failures carry the system's reason alone ("No such file or directory"); callers
// say which file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace velquora::base {

// Paths from and to UTF-8 text, the same on every platform. (On Windows a path
// made from a plain std::string reads it byte by byte, not as UTF-8.) Ill-formed
// text comes out with U+FFFD in place of what could not be converted. On Windows
// the conversion is our own, never the C++ library's: its converters would bring
// the library's whole locale and stream code into the program.
std::filesystem::path utf8_path(std::string_view text);
std::string path_utf8(const std::filesystem::path& path);

// The file's bytes.
Result<std::string> read_file(const std::filesystem::path& path);

// A file being written: created (or emptied) when made, complete once close()
// has succeeded. Dropped unclosed, it is closed without a check.
class FileWriter {
  public:
    static Result<FileWriter> create(const std::filesystem::path& path);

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
Result<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Platform side (file_io_*.cpp): std::fopen with a path in the system's own form.
std::FILE* open_file(const std::filesystem::path& path, bool for_writing);

}  // namespace velquora::base
