#pragma once
// Scripts kept as real .js files and built into fw_core (see CMakeLists.txt).
#include <string_view>

namespace fw::detail {
std::string_view bridge_js();          // framework/src/bridge.js
std::string_view opener_click_js();    // framework/src/core/opener_click.js
}  // namespace fw::detail
