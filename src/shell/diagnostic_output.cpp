#include "shell/diagnostic_output.hpp"

namespace quenlix {

void write_text(std::FILE* out, std::string_view text) {
  if (out == nullptr) return;  // no stream handed to a windowed program: dropped
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace quenlix
