/*
 * Writes lists of URLs to standard output as one line of text each. Every URL becomes a record in
 * which text parts are quoted and escaped, and parts that may be missing read `Some(...)` or
 * `None`. Both setup steps end in the same writer: one passes it the links held at that moment,
 * the other registers it for later events. Each step needs its state managed on the app beforehand
 * and fails otherwise.
 */
#include "app/deep_links.hpp"

#include <cstdio>

#include "base/text_format.hpp"
#include "bridge/events.hpp"

namespace velquora::app {
namespace {

// A string as a quoted literal: quotes, backslashes and control characters escaped.
std::string literal(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += base::format("\\{}", c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            out += base::format("\\u{{{:x}}}", byte);
        else
            out += c;
    }
    return out + "\"";
}

// An empty part and an absent one look alike: a URL that ends in a bare "?" reports its query as
// None.
std::string optional_text(const std::string& text)
{
    return text.empty() ? "None" : base::format("Some({})", literal(text));
}

std::string url_record(const base::Url& url)
{
    // Search and hash carry their leading mark, which is cut off below: "?a=1" gives Some("a=1").
    // The empty case is tested first because `substr(1)` on an empty string throws.
    const auto search = url.search();
    const auto hash = url.hash();
    const auto password = url.password();
    return base::format("Url {{ scheme: {}, username: {}, password: {}, host: {}, port: {}, path: {}, query: "
                        "{}, fragment: {} }}",
                        literal(url.scheme()), literal(url.username()), optional_text(password),
                        optional_text(url.hostname()),
                        url.port_number() ? base::format("Some({})", *url.port_number()) : "None",
                        literal(url.pathname()), optional_text(search.empty() ? search : search.substr(1)),
                        optional_text(hash.empty() ? hash : hash.substr(1)));
}

void write_report(const desktop::LinkList& links)
{
    const auto line = deep_link_report(links);
    // Without a standard output (the usual case) the line is simply lost.
    std::fputs(line.c_str(), stdout);
    // Output to a pipe or file is usually buffered, so without the flush the line could stay
    // unseen until exit.
    std::fflush(stdout);
}

}  // namespace

std::string deep_link_report(const desktop::LinkList& links)
{
    std::string list;
    for (const auto& link : links) {
        if (!list.empty())
            list += ", ";
        list += url_record(link);
    }
    return base::format("deep link URLs: [{}]\n", list);
}

base::Result<void> report_current_links(shell::App& app)
{
    const auto links = app.state<desktop::DeepLinks>();
    if (!links)
        return base::fail("the deep-link state is not managed");
    if (const auto current = links->current())
        write_report(*current);
    return {};
}

base::Result<void> listen_for_links(shell::App& app)
{
    const auto events = app.state<bridge::Events>();
    if (!events)
        return base::fail("the events are not managed");
    auto listening = desktop::on_open_url(*events, write_report);
    if (!listening)
        return std::unexpected(listening.error());
    return {};
}

void ignore_second_launch(shell::App& /*app*/, std::vector<std::string> /*arguments*/,
                          std::string /*working_directory*/)
{
}

}  // namespace velquora::app
