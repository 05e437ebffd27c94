#pragma once
// The page command channel: one call, its arguments and the responder that answers it once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"
#include <functional>

namespace fw {

using Bytes = std::vector<std::uint8_t>;

struct Invoke {
  std::string command;
  std::variant<Json, Bytes> args;  // a JSON object, or raw bytes
  // The label of the calling web view's window. A window has one web view, its content,
  // which goes by the window's label.
  std::string window_label;
  std::string url;  // the calling web view's current address
};

// Answers one call exactly once. Move-only; answering twice is impossible (a moved-from or
// answered responder ignores further answers), and a responder destroyed unanswered
// rejects the call so the page's promise never stays pending. Usable from any thread.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const Json& value)>;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept;
  Responder& operator=(Responder&&) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  void reject(std::string_view text);
  bool answered() const;

 private:
  std::shared_ptr<struct ResponderState> state_;
};

// Argument decoding. Failures carry the channel's own texts:
//   "invalid args `KEY` for command `CMD`: " + reason.
Result<std::optional<std::string>> optional_text_arg(const Invoke& invoke, std::string_view key);
Result<std::string> required_text_arg(const Invoke& invoke, std::string_view key);

// The JSON reader's explanation for a value of the wrong type, e.g.
// "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace fw
