// Page requests into the real bridge on the recording toolkit: `ipc` scheme
// requests (method, URL, headers, body) and message-transport texts, with the
// process's key known to the seeds so that the fuzzer reaches the commands, the
// access checks and the command arguments behind them. A request is never answered
// twice.
//
// Input: a mode byte, then fields cut at zero bytes. Mode even: a scheme request
// "method\0url\0headers\0body" with headers as "Name: value" lines. Mode odd: a
// message "origin\0frame URL\0text" from the top document (mode & 2: a frame).
//
// The fuzz loop runs inside the application's setup step, on its UI thread, so the
// toolkit's task queue can be drained between inputs.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/install.hpp"
#include "fuzz_input.hpp"
#include "platform/fake/fake_toolkit.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*callback)(const std::uint8_t*, std::size_t));

namespace {

// The key the seeds carry (make_seeds.py writes the same one).
constexpr std::string_view fuzz_key = "0123456789abcdefghij";

struct Target {
    platform::fake::FakeToolkit* toolkit = nullptr;
    platform::fake::FakeWebView* view = nullptr;
    std::vector<std::shared_ptr<platform::fake::SchemeExchange>> waiting;
    std::size_t inputs = 0;
};

Target target;

platform::Headers header_lines(std::string_view text)
{
    platform::Headers headers;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto value = line.substr(colon + 1);
        if (value.starts_with(' '))
            value.remove_prefix(1);
        headers.append(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

void check_answers()
{
    target.toolkit->run_pending();
    std::erase_if(target.waiting, [](const auto& exchange) {
        if (exchange->answers() > 1)
            fuzz::finding();
        return exchange->answers() == 1;
    });
}

int one_input(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const auto mode = data[0];
    const auto parts = fuzz::fields(fuzz::as_text(data + 1, size - 1), 4);
    auto part = [&](std::size_t i) { return i < parts.size() ? std::string(parts[i]) : std::string(); };
    if ((mode & 1) == 0) {
        platform::SchemeRequest request;
        request.method = part(0);
        request.url = part(1);
        request.headers = header_lines(parts.size() > 2 ? parts[2] : std::string_view());
        request.body_reader = [body = part(3)] { return base::Result<std::string>(body); };
        target.waiting.push_back(target.view->deliver_scheme_request(std::move(request)));
    } else {
        target.view->deliver_message(platform::WebMessage{
            .text = part(2), .frame_url = part(1), .frame_origin = part(0), .top_frame = (mode & 2) == 0});
    }
    check_answers();
    // A new document now and then, as a page reload does: it drops the page's
    // listeners, which would otherwise make every emit slower than the last.
    if (++target.inputs % 256 == 0) {
        target.view->deliver_page_load(platform::PageLoadPhase::started, "https://localhost:8443/");
        target.view->deliver_page_load(platform::PageLoadPhase::finished, "https://localhost:8443/");
    }
    // Answers still outstanding (commands on worker threads) are checked later; a
    // bounded list keeps a run from growing without end.
    if (target.waiting.size() > 1000)
        target.waiting.erase(target.waiting.begin(), target.waiting.begin() + 500);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    auto record = settings::Record::materialise();
    auto access = settings::AccessTable::compiled();
    if (!record || !access)
        return 1;

    shell::AppBuilder builder;
    bridge::InstallOptions options;
    options.record = *record;
    options.access = std::make_shared<const settings::AccessTable>(std::move(*access));
    options.invoke_key = std::string(fuzz_key);
    options.app_commands = [](bridge::CommandContext&, bridge::InvokeRequest& request,
                              bridge::Resolver& resolver) {
        if (request.command != "echo")
            return false;
        if (const auto* json = std::get_if<nlohmann::json>(&request.body))
            std::move(resolver).resolve(bridge::InvokeResponse::json(*json));
        else
            std::move(resolver).resolve(bridge::InvokeResponse::json(nullptr));
        return true;
    };
    if (!bridge::install(builder, std::move(options)))
        return 1;

    int status = 0;
    builder.setup([&](shell::App& app) -> base::Result<void> {
        target.view = target.toolkit->window("main")->web_views().at(0).get();
        status = LLVMFuzzerRunDriver(&argc, &argv, one_input);
        app.exit(status);
        return {};
    });
    shell::WindowPlan plan;
    plan.window.label = "main";
    plan.url = "https://localhost:8443/";
    auto toolkit = std::make_unique<platform::fake::FakeToolkit>();
    target.toolkit = toolkit.get();
    auto app = std::move(builder).build(std::move(toolkit), {plan}, shell::WebViewEnvironment{});
    if (!app || !(*app)->run())
        return 1;
    return status;
}
