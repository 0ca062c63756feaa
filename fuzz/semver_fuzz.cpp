// Semantic versions: a parsed version prints as text that parses back to an equal
// version, and the order agrees with equality.
#include "base/semver.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 2);
    const auto first = base::Version::parse(parts[0]);
    if (!first)
        return 0;
    const auto again = base::Version::parse(first->to_string());
    if (!again || !(*again == *first) || (*again <=> *first) != 0)
        fuzz::finding();
    if (parts.size() == 2) {
        if (const auto second = base::Version::parse(parts[1])) {
            const auto forward = *first <=> *second;
            const auto backward = *second <=> *first;
            if ((forward == 0) != (*first == *second) || (forward < 0) != (backward > 0))
                fuzz::finding();
        }
    }
    return 0;
}
