#include "bridge_glue.hpp"

#include <cstdio>

namespace fw::gtk {

// The event name is private to the glue; the page's own scripts never need it.
const char* main_world_glue_script() {
  return R"js((() => {
  if (window !== window.top) return;
  const doc = document;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Event = CustomEvent;
  Object.defineProperty(window, '__quenlixPost', {
    value: (text) => { dispatch.call(doc, new Event('quenlix-bridge-post', { detail: String(text) })); },
    writable: false, enumerable: false, configurable: false,
  });
})();)js";
}

const char* isolated_world_script() {
  return R"js((() => {
  if (window !== window.top) return;
  const handler = window.webkit.messageHandlers.quenlixBridge;
  document.addEventListener('quenlix-bridge-post', (event) => {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
})();)js";
}

std::string js_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line in older script engines.
          out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string receive_script(std::string_view message) {
  return "window.__quenlixReceive && window.__quenlixReceive(" + js_string_literal(message) + ");";
}

}  // namespace fw::gtk
