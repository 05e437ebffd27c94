#pragma once
// The glue between the page-side bridge and the framework.
//
// A script message handler of WebKitGTK is reachable from every frame and says nothing of
// the sender, so ours lives in an isolated script world whose only script runs in the top
// frame. The page's main world gets `window.__quenlixPost(text)`, which dispatches the text
// as a CustomEvent on the top document; the isolated-world script hears it and posts it to
// the handler. Frames cannot reach the handler: no script of that world runs in them.
// Answers and events go back by evaluating `window.__quenlixReceive(text)` in the top
// document's main world.
#include <string>
#include <string_view>

namespace fw::gtk {

inline constexpr const char* kBridgeWorld = "quenlix-bridge";
inline constexpr const char* kBridgeHandler = "quenlixBridge";

// Main world, top frame, document start, before the bridge script.
const char* main_world_glue_script();
// Isolated world, top frame, document start.
const char* isolated_world_script();
// The script that hands one message (JSON text) to the page's bridge.
std::string receive_script(std::string_view message);
// `text` as a JavaScript string literal (double-quoted, JSON-compatible escapes).
std::string js_string_literal(std::string_view text);

}  // namespace fw::gtk
