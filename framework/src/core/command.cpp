// The command channel's call objects: the responder that answers once, and the
// argument decoding with the channel's own failure texts.
#include <atomic>

#include "arguments.hpp"
#include "framework/command.hpp"
#include "json_read.hpp"

namespace fw {

struct ResponderState {
  std::atomic<bool> answered{false};
  Responder::Sink sink;
};

namespace {

// What the page gets when a command lets go of its call without answering.
constexpr std::string_view dropped_text = "the command ended without an answer";

void answer(const std::shared_ptr<ResponderState>& state, bool ok, const Json& value) {
  if (!state || state->answered.exchange(true)) return;
  if (state->sink) state->sink(ok, value);
}

}  // namespace

Responder::Responder(Sink sink) : state_(std::make_shared<ResponderState>()) {
  state_->sink = std::move(sink);
}

Responder::Responder(Responder&&) noexcept = default;

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    answer(state_, false, Json(dropped_text));
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() { answer(state_, false, Json(dropped_text)); }

void Responder::resolve(const Json& value) { answer(state_, true, value); }

void Responder::reject(std::string_view text) { answer(state_, false, Json(text)); }

bool Responder::answered() const { return !state_ || state_->answered.load(); }

std::string invalid_type(const Json& value, std::string_view expected) {
  std::string unexpected;
  switch (value.type()) {
    case Json::value_t::null: unexpected = "null"; break;
    case Json::value_t::boolean: unexpected = "boolean `" + value.dump() + "`"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: unexpected = "integer `" + value.dump() + "`"; break;
    case Json::value_t::number_float: unexpected = "floating point `" + value.dump() + "`"; break;
    case Json::value_t::string: unexpected = "string " + detail::to_json_text(value); break;
    case Json::value_t::array: unexpected = "sequence"; break;
    case Json::value_t::object: unexpected = "map"; break;
    case Json::value_t::binary: unexpected = "byte array"; break;
    case Json::value_t::discarded: unexpected = "unit value"; break;
  }
  return "invalid type: " + unexpected + ", expected " + std::string(expected);
}

namespace {

std::string bytes_payload_reason(const Invoke& invoke, std::string_view key) {
  return "command " + invoke.command + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

// The member named `key`, or null when absent (arguments that are not an object have none).
const Json* member(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

}  // namespace

namespace detail {

Error invalid_args(const Invoke& invoke, std::string_view key, const std::string& reason) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + invoke.command + "`: " + reason};
}

Result<const Json*> required_member(const Invoke& invoke, std::string_view key) {
  const Json* args = std::get_if<Json>(&invoke.args);
  if (args == nullptr) return invalid_args(invoke, key, bytes_payload_reason(invoke, key));
  const Json* value = member(*args, key);
  if (value == nullptr) {
    return invalid_args(invoke, key, "command " + invoke.command + " missing required key " + std::string(key));
  }
  return value;
}

}  // namespace detail

Result<std::optional<std::string>> optional_text_arg(const Invoke& invoke, std::string_view key) {
  const Json* args = std::get_if<Json>(&invoke.args);
  if (args == nullptr) return detail::invalid_args(invoke, key, bytes_payload_reason(invoke, key));
  const Json* value = member(*args, key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return detail::invalid_args(invoke, key, invalid_type(*value, "a string"));
  return std::optional<std::string>{value->get<std::string>()};
}

Result<std::string> required_text_arg(const Invoke& invoke, std::string_view key) {
  auto value = detail::required_member(invoke, key);
  if (!value) return value.error();
  if (!(*value)->is_string()) return detail::invalid_args(invoke, key, invalid_type(**value, "a string"));
  return (*value)->get<std::string>();
}

}  // namespace fw
