#pragma once
// Small helpers shared by the update tests: scratch folders, files and commands.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace velquora::test {

// A fresh private folder, removed with everything in it when the object goes.
class ScratchDir {
  public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velquora-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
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

// The system's Python when there is one: a version manager's shim on the search
// path costs most of a second on every start.
inline std::string python()
{
    return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Runs a shell command line; throws when it fails, so that a broken fixture
// shows as such rather than as a wrong result.
inline void run(const std::string& command)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// A minisign key pair made at test time, with no password.
class MinisignKeys {
  public:
    explicit MinisignKeys(const std::filesystem::path& folder, const std::string& name = "key")
        : public_key_(folder / (name + ".pub")), secret_key_(folder / (name + ".key"))
    {
        run("minisign -G -W -f -p " + quoted(public_key_) + " -s " + quoted(secret_key_));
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
        run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + quoted(secret_key_) + " -m " +
            quoted(file) + " -x " + quoted(signature) + " -t '" + trusted_comment + "'");
        return read_file(signature);
    }

    [[nodiscard]] const std::filesystem::path& public_key_path() const { return public_key_; }

  private:
    std::filesystem::path public_key_;
    std::filesystem::path secret_key_;
};

}  // namespace velquora::test
