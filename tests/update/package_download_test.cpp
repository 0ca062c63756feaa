/*
 * Downloads packages from a local HTTPS server and checks the bytes, the reported events and the
 * error texts. A test publishes content under a name, which yields a record with URL, signature,
 * public key and the server's certificate authority; downloading that record returns the result
 * along with the events as JSON. The path in the URL selects how the server behaves, such as fixed
 * chunk sizes, a missing length or a cut connection. Two further tests cover the parsing of
 * content lengths and of the command's arguments without a server.
 */
#include "update/package_download.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "https_test_server.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using velquora::base::base64::encode;
using velquora::test::HttpsTestServer;
using velquora::test::MinisignKeys;
using velquora::update::DownloadOptions;
using velquora::update::UpdateRecord;

// Server and keys are shared by the tests of the suite, so served files and the request log carry
// over from one test to the next.
class PackageDownload : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The server must exist first: the keys are stored beside its root folder, outside what it
        // serves.
        server_ = new HttpsTestServer();
        keys_ = new MinisignKeys(server_->root().parent_path());
    }
    static void TearDownTestSuite()
    {
        // The keys go first, as their folder is derived from the server's.
        delete keys_;
        delete server_;
    }

    // Serves `content` as `name` and returns a record for it, signed as `signed_content`.
    static UpdateRecord publish(const std::string& name, const std::string& content, const std::string& path,
                                std::optional<std::string> signed_content = std::nullopt)
    {
        // The signed copy is a separate file next to the served root, so signing other content
        // than is served leaves the download itself unchanged.
        const auto signed_file = server_->root().parent_path() / ("signed-" + name);
        // Without signed_content both copies are equal and the signature fits. A test passes
        // different text to get a well-formed signature that does not match the body.
        velquora::test::write_file(signed_file, signed_content.value_or(content));
        server_->put(name, content);
        UpdateRecord record;
        record.download_url = *velquora::base::Url::parse(server_->url(path));
        record.signature = encode(keys_->sign(signed_file));
        auto environment = std::make_shared<velquora::update::UpdaterEnvironment>();
        environment->settings.pubkey = encode(keys_->public_key_file());
        // The server's own certificate authority has to be added, or the TLS connection would be
        // refused.
        environment->extra_ca_file = server_->ca_file();
        record.environment = std::move(environment);
        return record;
    }

    // Keeps the events next to the result, so a failed download can still be checked for what it
    // had reported up to then.
    struct Outcome {
        velquora::base::Result<velquora::base::ByteBuffer> bytes;
        json events;
    };

    // Runs one download to its end. The callbacks write into a local array by reference, so the
    // events are moved out only after download_package has returned.
    static Outcome download(const UpdateRecord& record, const DownloadOptions& options = {})
    {
        json events = json::array();
        auto callbacks =
            velquora::update::download_event_callbacks([&](const velquora::update::PackageDownloadEvent& e) {
                events.push_back(velquora::update::to_json(e));
            });
        auto bytes =
            velquora::update::download_package(record, options, callbacks.on_chunk, callbacks.on_finished);
        return {std::move(bytes), std::move(events)};
    }

    static std::string body_300()
    {
        std::string body(300, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) {
            // As 7 shares no factor with 256, the first 256 bytes are all different: 0, 7, 14, and
            // at index 37 the value 3 (259 - 256). The body thus holds each byte value, zero and
            // line feed included, and would show any text conversion on the way.
            body[i] = static_cast<char>(i * 7 % 256);
        }
        return body;
    }

    static HttpsTestServer* server_;
    static MinisignKeys* keys_;
};
HttpsTestServer* PackageDownload::server_ = nullptr;
MinisignKeys* PackageDownload::keys_ = nullptr;

// Takes JSON and not a number, so that nullptr can stand for a length the server did not send.
json started(json length)
{
    return {{"event", "Started"}, {"data", {{"contentLength", length}}}};
}
json progress(std::size_t length)
{
    return {{"event", "Progress"}, {"data", {{"chunkLength", length}}}};
}
// Has no "data" member, unlike the other two events. Comparisons are exact, so an added empty one
// would fail the tests.
const json finished = {{"event", "Finished"}};

TEST_F(PackageDownload, StreamsVerifiesAndReportsEveryChunk)
{
    const std::string body = body_300();
    // The sizes add up to the 300 bytes of the body, and each must come back as one progress event
    // of its own.
    const auto record = publish("p300.bin", body, "/chunks/p300.bin?sizes=100,150,50");
    const auto outcome = download(record);
    ASSERT_TRUE(outcome.bytes.has_value()) << outcome.bytes.error().text();
    EXPECT_EQ(std::string(outcome.bytes->bytes().begin(), outcome.bytes->bytes().end()), body);
    EXPECT_EQ(outcome.events,
              json::array({started(300), progress(100), progress(150), progress(50), finished}));

    // The same file without a length. How it splits into chunks is not fixed here, so just the
    // first and last event are compared.
    const auto unsized = download(publish("p300.bin", body, "/nolength/p300.bin"));
    ASSERT_TRUE(unsized.bytes.has_value()) << unsized.bytes.error().text();
    EXPECT_EQ(unsized.events.front(), started(nullptr));
    EXPECT_EQ(unsized.events.back(), finished);
}

TEST_F(PackageDownload, SendsTheRecordsHeadersWithItsOwnAcceptDefault)
{
    // One record serves both downloads, which shows the record's headers being combined with those
    // of the call.
    auto record = publish("small.bin", "abc", "/files/small.bin");
    record.headers = {{"X-Record", "1"}};
    ASSERT_TRUE(download(record, {.headers = {{"X-Call", "2"}}, .timeout = {}}).bytes.has_value());
    ASSERT_TRUE(
        download(record, {.headers = {{"Accept", "application/x-msi"}}, .timeout = {}}).bytes.has_value());

    // The log is fetched with a plain client, which needs the same extra certificate authority as
    // the download.
    auto client = velquora::base::HttpClient::create({.extra_ca_file = server_->ca_file()});
    std::string log;
    client->send({"GET", server_->url("/log"), {}}, {.on_chunk = [&](std::span<const std::uint8_t> c) {
                     // The comma operator appends the chunk and then makes true the callback's
                     // return value.
                     return log.append(c.begin(), c.end()), true;
                 }});
    const auto requests = json::parse(log);
    const auto headers_of = [](const json& request) {
        std::map<std::string, std::string> map;
        for (const auto& pair : request["headers"]) {
            // Names are stored as the server logged them and looked up with exact case; a repeated
            // name would keep its last value.
            map[pair[0]] = pair[1];
        }
        return map;
    };
    // The log may begin with requests of earlier tests, so the two downloads are counted from the
    // end: second to last is the first one, last is the second.
    const auto first = headers_of(requests[requests.size() - 2]);
    EXPECT_EQ(first.at("Accept"), "application/octet-stream");
    EXPECT_EQ(first.at("User-Agent"), "shell-plugin-updater/2.9.0");
    EXPECT_EQ(first.at("X-Record"), "1");
    EXPECT_EQ(first.at("X-Call"), "2");
    // An Accept header given by the caller replaces the default instead of being sent beside it.
    EXPECT_EQ(headers_of(requests.back()).at("Accept"), "application/x-msi");
}

TEST_F(PackageDownload, FailsOnStatusTransportSizeAndSignature)
{
    const std::string body = body_300();
    // For the events, null means that they are not compared, while an empty array demands that
    // none were reported.
    struct Case {
        std::string name;
        UpdateRecord record;
        DownloadOptions options;
        std::string error;
        json events;
    };
    // All rows are published before the first download runs. They share the name p.bin, which
    // works because each serves the same body and each record already holds its own signature. In
    // the row cut short, 100 of 300 bytes arrive, so both error texts name 200 missing. The slow
    // and the oversized transfer leave their events open, as null.
    const Case cases[] = {
        {"not found",
         publish("p.bin", body, "/status/404"),
         {},
         "`Download request failed with status: 404 Not Found`",
         json::array()},
        {"server error",
         publish("p.bin", body, "/status/503"),
         {},
         "`Download request failed with status: 503 Service Unavailable`",
         json::array()},
        {"wrong signature",
         publish("p.bin", body, "/files/p.bin", body + "!"),
         {},
         "The signature verification failed",
         json::array({started(300), progress(300), finished})},
        {"cut short",
         publish("p.bin", body, "/cut/p.bin?after=100"),
         {},
         velquora::test::on_windows() ? "closed with 200 bytes of the body missing"
                                      : "transfer closed with 200 bytes remaining",
         json::array({started(300), progress(100)})},
        {"slow drip",
         publish("p.bin", body, "/drip/p.bin?interval=0.1"),
         {.headers = {}, .timeout = 400ms},
         "timed out",
         nullptr},
        {"more than declared",
         publish("p.bin", body, "/lying/p.bin?declare=100"),
         {},
         "The server sent more than the 100 bytes it declared",
         nullptr},
        {"bad header",
         publish("p.bin", body, "/files/p.bin"),
         {.headers = {{"Bad Name", "x"}}, .timeout = {}},
         "invalid HTTP header name",
         json::array()},
    };
    for (const auto& c : cases) {
        const auto outcome = download(c.record, c.options);
        ASSERT_FALSE(outcome.bytes.has_value()) << c.name;
        // A part of the text is enough, since the transport's wording around it differs between
        // platforms.
        EXPECT_NE(outcome.bytes.error().text().find(c.error), std::string::npos)
            << c.name << ": " << outcome.bytes.error().text();
        if (!c.events.is_null()) {
            EXPECT_EQ(outcome.events, c.events) << c.name;
        }
        // A failed transfer must not end with the finished event. The wrong signature is the
        // exception: the body is complete by then and is verified afterwards, so finished does not
        // mean that the package was accepted.
        EXPECT_FALSE(!outcome.events.empty() && outcome.events.back() == finished &&
                     c.name != "wrong signature")
            << c.name;
    }
}

TEST_F(PackageDownload, AnEmptyBodyOnlyFinishes)
{
    const auto outcome = download(publish("empty.bin", "", "/files/empty.bin"));
    ASSERT_TRUE(outcome.bytes.has_value()) << outcome.bytes.error().text();
    EXPECT_TRUE(outcome.bytes->empty());
    // No chunk arrives, so there is neither a started nor a progress event, even though the
    // download succeeds.
    EXPECT_EQ(outcome.events, json::array({finished}));

    // An empty body is still verified: the signature was made over "something", so the download
    // fails after it has reported its end.
    const auto unsigned_empty = download(publish("empty.bin", "", "/files/empty.bin", "something"));
    ASSERT_FALSE(unsigned_empty.bytes.has_value());
    EXPECT_EQ(unsigned_empty.bytes.error().text(), "The signature verification failed");
    EXPECT_EQ(unsigned_empty.events, json::array({finished}));
}

TEST(ContentLength, ReadsOnlyPlainDecimalNumbers)
{
    // The largest 64-bit value, 18446744073709551615, is still read; one more gives no value
    // instead of wrapping round to 0. A leading plus is allowed if digits follow. The last row is
    // a full-width 3, a digit in Unicode but not in ASCII.
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"300", 300},
        {"+300", 300},
        {"0", 0},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"30 0", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"３", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(velquora::update::parse_content_length(text), value) << text;
    }
}

TEST(DownloadOptions, ReadsTheCommandArguments)
{
    // Headers come as an array of name and value pairs, and the timeout as a number of
    // milliseconds.
    const auto options = velquora::update::download_options_from_json(
        json{{"rid", 3}, {"headers", json::array({json::array({"X-A", "1"})})}, {"timeout", 1500}});
    ASSERT_TRUE(options.has_value()) << options.error().text();
    EXPECT_EQ(options->headers, (std::vector<velquora::base::HttpHeader>{{"X-A", "1"}}));
    EXPECT_EQ(options->timeout, 1500ms);
    // A timeout of the wrong type is an error and not silently dropped, which would let the
    // download run without the limit the caller asked for.
    const auto bad = velquora::update::download_options_from_json(json{{"timeout", "soon"}});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text(),
              "invalid args `timeout` for command `download`: expected a number of milliseconds");
}

}  // namespace
