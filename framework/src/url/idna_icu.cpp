// Domain to ASCII through ICU's UTS #46 implementation, with the URL Standard's options:
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, nontransitional processing,
// CheckHyphens and VerifyDnsLength off.
#include <unicode/uidna.h>

#include <string>

#include "internal.hpp"

namespace fw::url::detail {

namespace {

const UIDNA* uts46() {
  // A UIDNA object is immutable once opened, so one instance serves every thread.
  static const UIDNA* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                  UIDNA_NONTRANSITIONAL_TO_UNICODE;
    UIDNA* idna = uidna_openUTS46(options, &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// ICU always checks hyphens and DNS lengths; the URL Standard turns both checks off.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

Result<std::string> idna_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return invalid_url("IDNA processing is unavailable");
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return invalid_url("domain too long");
  const auto length = static_cast<int32_t>(domain.size());
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                                                   static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) return invalid_url("invalid domain");
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return invalid_url("invalid domain");
}

}  // namespace fw::url::detail
