#pragma once
// The framework's JSON type: arguments, answers and event payloads.
#include <nlohmann/json.hpp>

namespace fw {
using Json = nlohmann::json;
}  // namespace fw
