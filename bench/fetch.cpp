// velquora_fetch CA_FILE URL
//
// Downloads URL into memory with the program's HTTP client, as a package download
// does (the buffer reserved from Content-Length), trusting CA_FILE besides the
// system store. Prints the byte count.

#include <cstdio>
#include <string>
#include <vector>

#include "base/http_client.hpp"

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
    std::vector<std::uint8_t> buffer;
    velquora::base::HttpResponseHandler handler;
    handler.on_response = [&](const velquora::base::HttpResponse& response) {
        if (const auto length = response.header("Content-Length")) {
            buffer.reserve(std::stoull(std::string(*length)));
        }
        return response.status == 200;
    };
    handler.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        return true;
    };
    const auto response = client->send({"GET", argv[2], {}}, handler);
    if (!response || response->status != 200) {
        std::fprintf(stderr, "%s\n", response ? "unexpected status" : response.error().text().c_str());
        return 1;
    }
    std::printf("%zu\n", buffer.size());
    return 0;
}
