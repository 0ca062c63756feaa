// Parsing cost of typical URLs: the service and update URLs, a relative reference, an
// IDN host (the one path into the IDNA engine) and an IPv6 literal.

#include <benchmark/benchmark.h>

#include "base/url.hpp"

namespace {

using velquora::base::Url;

void parse(benchmark::State& state, const char* input)
{
    for (auto _ : state) {
        auto url = Url::parse(input);
        benchmark::DoNotOptimize(url);
    }
}

void join(benchmark::State& state)
{
    auto base = Url::parse("https://app.velquora.example/releases/latest.json");
    for (auto _ : state) {
        auto url = base->join("../downloads/velquora-1.0.9-x64.msi?sig=1#top");
        benchmark::DoNotOptimize(url);
    }
}

BENCHMARK_CAPTURE(parse, service, "https://app.velquora.example/");
BENCHMARK_CAPTURE(parse, update_manifest,
                  "https://updates.velquora.example/releases/latest.json?target=windows");
BENCHMARK_CAPTURE(parse, deep_link, "velquora://open/project/42?tab=files#readme");
BENCHMARK_CAPTURE(parse, idn_host, "https://bücher.example/straße");
BENCHMARK_CAPTURE(parse, ipv6_host, "http://[2001:db8::1]:8080/a/b/../c");
BENCHMARK(join);

}  // namespace
