#pragma once
// Argument decoding with the channel's failure texts, shared by the public decoding helpers
// and the core's own commands.
#include <string>
#include <string_view>

#include "framework/command.hpp"

namespace fw::detail {

// "invalid args `KEY` for command `CMD`: " + reason.
Error invalid_args(const Invoke& invoke, std::string_view key, const std::string& reason);

// The member `key` that the command requires; fails when the call carries raw bytes or
// the member is absent.
Result<const Json*> required_member(const Invoke& invoke, std::string_view key);

}  // namespace fw::detail
