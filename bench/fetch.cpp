// velquora_fetch CA_FILE URL
//
// Downloads URL into memory with the program's HTTP client and the buffer a
// package download uses (reserved from Content-Length), trusting CA_FILE besides
// the system store. Prints the byte count.

#include "base/byte_buffer.hpp"
#include "base/http_client.hpp"
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: velquora_fetch CA_FILE URL\n", stderr);
        return 2;
    }
    auto client =
        velquora::base::HttpClient::create({.user_agent = "velquora-bench", .extra_ca_file = argv[1]});
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().text().c_str());
        return 2;
    }
    velquora::base::ByteBuffer buffer;
    bool failed = false;
    velquora::base::HttpResponseHandler handler;
    handler.on_response = [&](const velquora::base::HttpResponse& response) {
        if (const auto length = response.header("Content-Length")) {
            failed = !buffer.reserve(std::stoull(std::string(*length)));
        }
        return response.status == 200;
    };
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        failed = failed || !buffer.append(chunk);
        return !failed;
    };
    const auto response = client->send({"GET", argv[2], {}}, handler);
    if (!response || response->status != 200 || failed) {
        std::fprintf(stderr, "%s\n",
                     !response ? response.error().text().c_str()
                     : failed  ? "out of memory"
                               : "unexpected status");
        return 1;
    }
    std::printf("%zu\n", buffer.size());
    return 0;
}
