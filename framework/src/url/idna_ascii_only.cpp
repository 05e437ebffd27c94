// Domain to ASCII for builds without ICU (the Windows build). ASCII domains never get here:
// the host parser lower-cases them itself. What remains has a non-ASCII code point and needs
// Unicode IDNA data, which this build does not carry, so such domains are refused rather
// than guessed at.
#include "internal.hpp"

namespace fw::url::detail {

Result<std::string> idna_to_ascii(std::string_view) {
  return invalid_url("international domain names are not supported in this build");
}

}  // namespace fw::url::detail
