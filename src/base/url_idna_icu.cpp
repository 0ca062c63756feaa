// UTS #46 through the ICU library linked into the program.

#include <cstdint>
#include <memory>

#include <unicode/uidna.h>

#include "base/url.hpp"
#include "base/url_idna_engine.hpp"

namespace velquora::base {

namespace url_detail {
namespace {

// Lets unique_ptr release the handle through ICU's own close function.
struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Built once, never changed after: ICU documents a UIDNA as safe to share between threads.
const UIDNA* uts46()
{
    // Initialisation of a local static is thread-safe and runs once, so a failed open is
    // remembered as null and not tried again.
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

// Shared by the conversion and international_domains_supported, so both report the same text.
constexpr std::string_view kUnavailable = "invalid URL: IDNA processing is unavailable";

// Masked out of ICU's findings in uts46_to_ascii; a domain with only these errors is accepted.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

Result<std::string> uts46_to_ascii(std::string_view domain)
{
    const UIDNA* idna = uts46();
    if (idna == nullptr) {
        return fail(std::string(kUnavailable));
    }
    return uts46_into_buffer(domain, [&](std::string& out) {
        // ICU calls return at once when the status passed in is already a failure, so each pass
        // needs a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
        using enum Uts46Pass::Outcome;
        // Must be tested before U_FAILURE, which is also true for an overflow: the domain would be
        // refused and never retried with the larger buffer.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            return Uts46Pass{Overflow, length};
        }
        return Uts46Pass{U_FAILURE(status) || (info.errors & ~ignored_errors) != 0 ? Refused : Done, length};
    });
}

}  // namespace url_detail

// Only asks whether the engine opened; the first call opens it.
Result<void> international_domains_supported()
{
    if (url_detail::uts46() == nullptr) {
        return fail(std::string(url_detail::kUnavailable));
    }
    return {};
}

}  // namespace velquora::base
