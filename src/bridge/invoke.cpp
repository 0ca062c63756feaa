/*
 * Builds the answers a command can give, delivers them through a Resolver, and reads numbers and
 * arguments out of a request. Both resolve overloads and the dropped-answer path end in the same
 * delivery callback, which is moved out of the resolver before it runs. The argument templates in
 * invoke_arguments.hpp rest on find_member and invalid_args here.
 */
#include "bridge/invoke.hpp"

#include "base/json.hpp"

namespace velquora::bridge {

InvokeResponse InvokeResponse::json(const nlohmann::json& value)
{
    return {Kind::json, base::dump_json(value)};
}

InvokeResponse InvokeResponse::error(std::string_view text)
{
    return {Kind::error, base::dump_json(nlohmann::json(std::string(text)))};
}

Resolver& Resolver::operator=(Resolver&& other) noexcept
{
    if (this != &other) {
        // The request held so far gets its dropped answer before the new callback takes its place.
        // The self-check keeps an assignment to itself from answering a live request.
        answer_dropped();
        deliver_ = std::exchange(other.deliver_, nullptr);
    }
    return *this;
}

Resolver::~Resolver()
{
    answer_dropped();
}

void Resolver::answer_dropped()
{
    // The exchange leaves a definite null behind, which a plain move would not promise, so a later
    // destructor finds nothing to send.
    if (auto deliver = std::exchange(deliver_, nullptr))
        deliver(InvokeResponse::error(platform::dropped_answer_text));
}

void Resolver::resolve(InvokeResponse response) &&
{
    if (auto deliver = std::exchange(deliver_, nullptr))
        deliver(std::move(response));
}

void Resolver::resolve(base::Result<nlohmann::json> result) &&
{
    if (result)
        std::move(*this).resolve(InvokeResponse::json(*result));
    else
        std::move(*this).resolve(InvokeResponse::error(result.error()));
}

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text)
{
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is:
        // 4294967295 passes, 4294967296 stops here.
        if (value > 0xFFFFFFFFULL)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

namespace detail {

std::unexpected<base::Error> invalid_args(std::string_view key, std::string_view command,
                                          std::string_view why)
{
    return base::fail("invalid args `{}` for command `{}`: {}", key, command, why);
}

base::Result<const nlohmann::json*> find_member(const InvokeRequest& request, std::string_view command,
                                                std::string_view key)
{
    if (std::holds_alternative<Bytes>(request.body))
        return invalid_args(
            key, command,
            base::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         command, key));
    const auto& body = std::get<nlohmann::json>(request.body);
    // A body that is an array, string or number fails here even for an optional argument, instead
    // of reading as an absent member.
    if (!body.is_object())
        return invalid_args(key, command, base::format("command {} missing required key {}", command, key));
    const auto found = body.find(std::string(key));
    return found == body.end() ? nullptr : &*found;
}

}  // namespace detail
}  // namespace velquora::bridge
