#pragma once
// The shell's only output: whole lines on the standard error stream.
#include <cstdio>
#include <string_view>

namespace quenlix {

// Writes `text` (lines already ended by "\n") in one write and flushes, so lines from
// different threads never interleave.
void write_text(std::FILE* out, std::string_view text);

}  // namespace quenlix
