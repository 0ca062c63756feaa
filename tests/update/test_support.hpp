#pragma once
// Small helpers shared by the update tests: scratch folders, files and commands.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "host.hpp"

namespace velquora::test {

// A fresh private folder, removed with everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir()
    {
        // Creating the folder fails on a name taken already, which is then drawn again.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate =
                std::filesystem::temp_directory_path() / ("velquora-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate)) {
                path_ = candidate;
            }
        }
        if (path_.empty()) {
            throw std::runtime_error("cannot create a scratch folder");
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The build machine's Python when there is one: a version manager's shim on the
// search path costs most of a second on every start.
inline std::string python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// A minisign key pair made at test time, with no password.
class MinisignKeys {
  public:
    explicit MinisignKeys(const std::filesystem::path& folder, const std::string& name = "key")
        : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key"))
    {
        must_run_host(
            {"minisign", "-G", "-W", "-f", "-p", host_path(public_key_), "-s", host_path(secret_key_)});
    }

    // The minisign public-key file as it stands.
    [[nodiscard]] std::string public_key_file() const { return read_file(public_key_); }

    // Signs `file` and returns the signature file's text. `legacy` signs the bytes
    // themselves ("Ed"); otherwise their BLAKE2b-512 digest ("ED").
    [[nodiscard]] std::string
    sign(const std::filesystem::path& file, bool legacy = false,
         const std::string& trusted_comment = "timestamp:1700000000\tfile:package") const
    {
        const std::filesystem::path signature = file.string() + ".minisig";
        std::vector<std::string> argv{"minisign", "-S"};
        if (legacy) {
            argv.emplace_back("-l");
        }
        argv.insert(argv.end(), {"-s", host_path(secret_key_), "-m", host_path(file), "-x",
                                 host_path(signature), "-t", trusted_comment});
        must_run_host(argv);
        return read_file(signature);
    }

    [[nodiscard]] const std::filesystem::path& public_key_path() const { return public_key_; }

  private:
    std::filesystem::path public_key_;
    std::filesystem::path secret_key_;
};

}  // namespace velquora::test
