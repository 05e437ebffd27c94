#pragma once
// The watcher's diagnostic output: a key line once per run, a line per change of the
// pressed state. Switched on by QUENLIX_PTT_LOG.
#include <optional>
#include <string>
#include <string_view>

namespace quenlix {

// Whether QUENLIX_PTT_LOG is present in the environment (any value, even empty).
bool ptt_logging_requested();

// The lines, each ended by "\n".
std::string ptt_key_line(std::string_view key);
std::string ptt_change_line(bool pressed, std::optional<bool> main_window_focused);
// The key name as it appears quoted in the key line: quotes, backslashes and characters
// that would not print as themselves are escaped.
std::string escape_key_name(std::string_view key);

}  // namespace quenlix
