// velquora_verify_file FILE SIGNATURE_FILE PUBLIC_KEY_FILE
//
// Verifies FILE with the package verifier's streaming form, as minisign -V reads a
// file: the signature and key files are encoded as the manifest and the settings
// carry them, and the file passes through one reused buffer, each piece hashed as
// it is read. (Holding a whole package in memory is measured by
// velquora_update_bench.) Exit status 0 when it verifies, 1 otherwise.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "update/minisign.hpp"

namespace {

std::string slurp(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: velquora_verify_file FILE SIGNATURE_FILE PUBLIC_KEY_FILE\n", stderr);
        return 2;
    }
    const auto verifier = velquora::update::PackageVerifier::create(
        velquora::base::base64::encode(slurp(argv[2])), velquora::base::base64::encode(slurp(argv[3])));
    if (!verifier) {
        std::fprintf(stderr, "%s\n", verifier.error().text().c_str());
        return 1;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 2;
    }
    if (!verifier->prehashed()) {
        std::fputs("only prehashed signatures can be verified piece by piece\n", stderr);
        return 2;
    }
    std::vector<std::uint8_t> buffer(std::size_t{256} << 10);
    auto stream = verifier->stream();
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            std::perror(argv[1]);
            return 2;
        }
        if (n == 0) {
            break;
        }
        stream.update(std::span(buffer.data(), static_cast<std::size_t>(n)));
    }
    close(fd);
    const auto result = stream.finish({});
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().text().c_str());
        return 1;
    }
    return 0;
}
