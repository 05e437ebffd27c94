#include "bridge_message.hpp"

#include <algorithm>
#include <random>

#include "json_read.hpp"

namespace fw::detail {

namespace {

std::optional<std::uint64_t> message_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<Bytes> read_bytes(const Json& list) {
  if (!list.is_array()) return std::nullopt;
  Bytes bytes;
  bytes.reserve(list.size());
  for (const Json& item : list) {
    if (!item.is_number_unsigned()) return std::nullopt;
    const auto value = item.get<std::uint64_t>();
    if (value > 255) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(value));
  }
  return bytes;
}

// How deeply the brackets of a JSON text nest, outside its strings; an upper bound of the
// depth of any value in it whether or not the text is well formed.
int bracket_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      deepest = std::max(deepest, ++depth);
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

PageMessage read_page_message(std::string_view text, std::string_view key) {
  if (text.size() > max_message_size) return {};
  // Values nested too deeply are left out while parsing, and the call is refused below. A
  // parse that watches every value's depth costs a good part of a call, so it is only
  // used when the brackets nest deep enough to need it.
  bool too_deep = false;
  Json message = bracket_depth(text) < max_message_depth
                     ? Json::parse(text, nullptr, /*allow_exceptions=*/false)
                     : Json::parse(
                           text,
                           [&too_deep](int depth, Json::parse_event_t, Json&) {
                             if (depth > max_message_depth) too_deep = true;
                             return depth <= max_message_depth;
                           },
                           /*allow_exceptions=*/false);
  if (!message.is_object()) return {};
  auto sent_key = message.find("key");
  if (sent_key == message.end() || !sent_key->is_string() || sent_key->get_ref<const std::string&>() != key) {
    return {};
  }
  auto id = message_id(message);
  if (!id) return {};

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return MalformedCall{*id, "", "malformed call: no command name"};
  PageCall call{*id, cmd->get<std::string>(), Json::object()};
  auto malformed = [&call](std::string reason) { return MalformedCall{call.id, call.command, std::move(reason)}; };
  if (too_deep) return malformed("malformed call: nested deeper than " + std::to_string(max_message_depth) + " levels");

  auto args = message.find("args");
  auto bytes = message.find("bytes");
  if (args != message.end() && bytes != message.end()) return malformed("malformed call: both arguments and bytes");
  if (bytes != message.end()) {
    auto read = read_bytes(*bytes);
    if (!read) return malformed("malformed call: bytes must be a list of numbers from 0 to 255");
    call.args = std::move(*read);
  } else if (args != message.end()) {
    if (!args->is_object()) return malformed("malformed call: arguments must be a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

std::string answer_message(std::uint64_t id, bool ok, const Json& value) {
  // Written out rather than built as an object first: one answer per call.
  std::string text = R"({"id":)" + std::to_string(id) + (ok ? R"(,"ok":true,"value":)" : R"(,"ok":false,"value":)");
  text += to_json_text(value);
  text += '}';
  return text;
}

std::string event_message(std::string_view event, const std::vector<std::uint64_t>& listeners,
                          std::string_view payload_json) {
  std::string text = R"({"event":)" + to_json_text(Json(event)) + R"(,"listeners":)" +
                     to_json_text(Json(listeners)) + R"(,"payload":)";
  text += payload_json;
  text += '}';
  return text;
}

std::string new_bridge_key() {
  std::random_device random;
  std::string key;
  constexpr std::string_view hex = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) key += hex[random() % 16];
  return key;
}

}  // namespace fw::detail
