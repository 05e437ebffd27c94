#pragma once
// The core's own page commands, called as "event:<command>": start, stop and send events.
#include "framework/app.hpp"

namespace fw::detail {

CommandTable event_commands();

}  // namespace fw::detail
