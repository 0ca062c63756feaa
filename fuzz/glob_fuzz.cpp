// Glob patterns: any pattern against any text, never a crash; a pattern without
// special characters matches exactly itself.
#include "base/glob.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 2);
    const auto pattern = parts[0];
    const auto text = parts.size() == 2 ? parts[1] : pattern;
    const bool matched = base::glob_match(pattern, text);
    if (pattern.find_first_of("*?[\\{") == std::string_view::npos && matched != (pattern == text))
        fuzz::finding();
    return 0;
}
