#pragma once
// The wire format between bridge.js and the framework (documented at the top of
// bridge.js): reading what the page posts, writing answers and events, and the key that
// marks a message as ours.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/command.hpp"

namespace fw::detail {

// Longer messages are dropped unread (bridge.js never sends one). Generous for command
// arguments, and it bounds what one message can make us parse.
inline constexpr std::size_t max_message_size = std::size_t{1} << 20;
// Deeper values are not kept: later walks over them (a dump, a copy) recurse.
inline constexpr int max_message_depth = 64;

struct PageCall {
  std::uint64_t id = 0;
  std::string command;
  std::variant<Json, Bytes> args;
};

// A message that carries our key and an id, but whose command or arguments are
// malformed: it is answered with `reason`, so the page's promise still settles.
// `command` is the command name when there is one, for the access check to see first.
struct MalformedCall {
  std::uint64_t id = 0;
  std::string command;
  std::string reason;
};

// Nothing (dropped: too long, not JSON, not ours, no usable id), a malformed call, or a call.
using PageMessage = std::variant<std::monostate, MalformedCall, PageCall>;
PageMessage read_page_message(std::string_view text, std::string_view key);

std::string answer_message(std::uint64_t id, bool ok, const Json& value);
// `payload_json` is spliced in as it is: it was made into JSON text once, by the sender.
std::string event_message(std::string_view event, const std::vector<std::uint64_t>& listeners,
                          std::string_view payload_json);

// A fresh random key for one application; bridge.js puts it on every message
// (page_contract.cpp writes it into the script).
std::string new_bridge_key();

}  // namespace fw::detail
