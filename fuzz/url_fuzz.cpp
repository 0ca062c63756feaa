// URL parsing: never crashes, and a parsed URL's serialisation is a fixed point
// (parsing href again gives href), alone and against a base.
#include "base/url.hpp"
#include "fuzz_input.hpp"

using namespace velquora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto parts = fuzz::fields(fuzz::as_text(data, size), 2);
    const auto url = base::Url::parse(parts[0]);
    if (url) {
        const auto again = base::Url::parse(url->href());
        if (!again || again->href() != url->href())
            fuzz::finding();
        (void)url->hostname();
        (void)url->port();
        (void)url->search();
    }
    if (parts.size() == 2 && url) {
        if (const auto joined = url->join(parts[1])) {
            const auto again = base::Url::parse(joined->href());
            if (!again || again->href() != joined->href())
                fuzz::finding();
        }
    }
    return 0;
}
