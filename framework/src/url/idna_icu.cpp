// Domain to ASCII through ICU's UTS #46 implementation, with the URL Standard's options:
// CheckBidi and CheckJoiners on, UseSTD3ASCIIRules off, nontransitional processing,
// CheckHyphens and VerifyDnsLength off.
//
// ICU is loaded the first time a domain needs it, not with the executable: most starts
// (a second start handing over its link, above all) never meet a domain that does, and
// loading ICU and its data costs them about as much as the rest of their work.
#include <dlfcn.h>
#include <unicode/uidna.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal.hpp"

namespace fw::url::detail {

namespace {

// ICU's exported names carry its version ("uidna_openUTS46_72"); its headers' macros make them.
#define FW_ICU_SYMBOL_TEXT(name) #name
#define FW_ICU_SYMBOL(name) FW_ICU_SYMBOL_TEXT(name)

// The three ICU functions used here, from the library the build was made against.
struct Icu {
  decltype(&uidna_openUTS46) open = nullptr;
  decltype(&uidna_nameToASCII_UTF8) to_ascii = nullptr;
  decltype(&uidna_nameToUnicodeUTF8) to_unicode = nullptr;
  const UIDNA* idna = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

const Icu* icu() {
  // A UIDNA object is immutable once opened, so one instance serves every thread.
  static const Icu* instance = []() -> const Icu* {
    void* library = dlopen("libicuuc.so." U_ICU_VERSION_SHORT, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (library == nullptr) return nullptr;
    static Icu loaded;
    if (!find(library, FW_ICU_SYMBOL(uidna_openUTS46), loaded.open) ||
        !find(library, FW_ICU_SYMBOL(uidna_nameToASCII_UTF8), loaded.to_ascii) ||
        !find(library, FW_ICU_SYMBOL(uidna_nameToUnicodeUTF8), loaded.to_unicode)) {
      return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::uint32_t options = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                  UIDNA_NONTRANSITIONAL_TO_UNICODE;
    loaded.idna = loaded.open(options, &status);
    return U_SUCCESS(status) && loaded.idna != nullptr ? &loaded : nullptr;
  }();
  return instance;
}

// ICU always checks hyphens and DNS lengths; the URL Standard turns both checks off.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

using Conversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// Runs one of ICU's UTF-8 conversions of a whole name into a string, growing it once if it
// was too short.
Result<std::string> convert(Conversion conversion, const UIDNA* idna, std::string_view domain, UIDNAInfo& info) {
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return invalid_url("domain too long");
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    const int32_t written = conversion(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                       static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(written) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return invalid_url("invalid domain");
    out.resize(static_cast<std::size_t>(written));
    return out;
  }
  return invalid_url("invalid domain");
}

// With CheckHyphens off, a label must not begin with "xn--" once its punycode is decoded
// ("xn--xn--a--gua" decodes to "xn--a-\u00E4"). ICU's UTS #46 predates that rule (ICU 72
// accepts such labels), so the decoded labels are checked here. The four letters can only
// come from the label's basic code points, so only a label starting "xn--xn--" can break it.
bool has_label_decoding_to_punycode(const Icu& icu, std::string_view ascii_domain) {
  if (ascii_domain.find("xn--xn--") == std::string_view::npos) return false;
  UIDNAInfo info;
  auto unicode = convert(icu.to_unicode, icu.idna, ascii_domain, info);
  if (!unicode) return true;
  const std::string_view decoded = *unicode;
  for (std::size_t start = 0; start <= decoded.size();) {
    const std::size_t end = std::min(decoded.find('.', start), decoded.size());
    if (decoded.substr(start, end - start).starts_with("xn--")) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Result<std::string> idna_to_ascii(std::string_view domain) {
  const Icu* loaded = icu();
  if (loaded == nullptr) return invalid_url("IDNA processing is unavailable");
  UIDNAInfo info;
  auto ascii = convert(loaded->to_ascii, loaded->idna, domain, info);
  if (!ascii || (info.errors & ~ignored_errors) != 0) return invalid_url("invalid domain");
  if (has_label_decoding_to_punycode(*loaded, *ascii)) return invalid_url("invalid domain");
  return ascii;
}

}  // namespace fw::url::detail
