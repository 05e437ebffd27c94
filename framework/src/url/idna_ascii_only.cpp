// Domain to ASCII for builds without ICU (the Windows build). Plain ASCII domains never get
// here: the host parser lower-cases them itself. What remains needs Unicode IDNA data, which
// this build does not carry, so such domains are refused rather than guessed at.
#include "internal.hpp"

namespace fw::url::detail {

Result<std::string> idna_to_ascii(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return invalid_url("international domain names are not supported in this build");
    }
  }
  return invalid_url("punycode (\"xn--\") labels are not supported in this build");
}

}  // namespace fw::url::detail
