// UTS #46 through the ICU library linked into the program.

#include <cstdint>
#include <memory>

#include <unicode/uidna.h>

#include "base/url.hpp"
#include "base/url_idna_engine.hpp"

namespace velquora::base {

namespace url_detail {
namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Built once, never changed after: ICU documents a UIDNA as safe to share between threads.
const UIDNA* uts46()
{
    static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? idna : nullptr);
    }();
    return instance.get();
}

constexpr std::string_view kUnavailable = "invalid URL: IDNA processing is unavailable";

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
    std::string out(domain.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
            return fail(std::string(kInvalidDomain));
        }
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return fail(std::string(kInvalidDomain));
}

}  // namespace url_detail

Result<void> international_domains_supported()
{
    if (url_detail::uts46() == nullptr) {
        return fail(std::string(url_detail::kUnavailable));
    }
    return {};
}

}  // namespace velquora::base
