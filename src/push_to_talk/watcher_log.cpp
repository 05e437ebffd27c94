#include "push_to_talk/watcher_log.hpp"

#include <cstdio>
#include <cstdlib>

#include "framework/utf8.hpp"
#include "texts.hpp"

namespace quenlix {

bool ptt_logging_requested() { return std::getenv("QUENLIX_PTT_LOG") != nullptr; }

std::string ptt_key_line(std::string_view key) {
  std::string line(texts::ptt_key_before);
  line += escape_key_name(key);
  line += texts::ptt_key_after;
  return line;
}

std::string ptt_change_line(bool pressed, std::optional<bool> main_window_focused) {
  std::string line(pressed ? texts::ptt_pressed : texts::ptt_released);
  line += texts::ptt_focus;
  if (!main_window_focused) {
    line += texts::ptt_focus_unknown;
  } else {
    line += *main_window_focused ? texts::ptt_focused : texts::ptt_not_focused;
  }
  line += '\n';
  return line;
}

namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Control characters, invisible formatting and separators, private use and noncharacters
// would not show in a terminal as what they are.
bool is_printable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
  if (cp == 0xAD || cp == 0x061C || cp == 0x180E || cp == 0xFEFF) return false;
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F))
    return false;
  if ((cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000) return false;
  if ((cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE || (cp >= 0xFFF9 && cp <= 0xFFFB)) return false;
  return true;
}

void append_hex_escape(std::string& out, char32_t cp) {
  char buffer[16];
  const int n = std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(cp));
  out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

std::string escape_key_name(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size();) {
    const std::size_t start = i;
    const char32_t cp = fw::next_code_point(key, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (cp == replacement_character && key.substr(start, i - start) != "\xEF\xBF\xBD") {
          append_hex_escape(out, cp);  // a malformed byte, not a written U+FFFD
        } else if (is_printable(cp)) {
          out.append(key.substr(start, i - start));
        } else {
          append_hex_escape(out, cp);
        }
    }
  }
  return out;
}

}  // namespace quenlix
