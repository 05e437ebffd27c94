#pragma once
// Every text that reaches a page, written once for every engine: the document-start
// scripts (wrapped for the top document), each transport's post glue, bridge.js with its
// key and the facilities' scripts, the text that hands a message to the bridge's receive
// function, the local origin and the page set with its MIME types. Platforms get them
// through platform::PageSetup; the messages themselves (answers, events) are the wire
// format of bridge_message.hpp. The names in them are the application's (Config::page).
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.hpp"
#include "framework/platform.hpp"

namespace fw::detail {

// The origin the embedded page set is served on for a transport.
std::string local_origin(platform::Transport transport, const PageNames& names);
// Whether `url` is an address of the page set on `origin` (scheme, host and port).
bool is_local_address(std::string_view origin, std::string_view url);

// The page's part of the bridge: bridge.js, then each facility's page script. Pages get
// none of it without the global bridge (`security.globalBridge`).
struct BridgeScripts {
  bool included = true;
  std::vector<std::string_view> facility_scripts;
};

// The page setup of every window: the transport's glue (for WebView2 also the guard that
// keeps the mouse's back and forward buttons from moving the history, in every frame),
// then the bridge's scripts with `bridge_key` in bridge.js.
platform::PageSetup page_setup(platform::Transport transport, const PageNames& names, const BridgeScripts& bridge,
                               const std::vector<EmbeddedFile>& page_set, std::string bridge_key);
// The bridge's document script, before it is kept to the top document: bridge.js with the
// application's names and key put in, then each facility's script in a function of its
// own (it may return early).
std::string bridge_script(const PageNames& names, std::string_view bridge_key,
                          const std::vector<std::string_view>& facility_scripts);
// Adds a window's own initialization script, after the bridge.
void add_initialization_script(platform::PageSetup& page, std::string_view script);

// A script of ours with the application's names put where its placeholders stand:
// @GLOBAL@, @POST@, @RECEIVE@, @BRIDGE_HANDLER@, @POST_EVENT@ and @ANSWER_EVENT@.
std::string with_page_names(std::string_view script, const PageNames& names);
// `text` with every `placeholder` replaced by `value`.
std::string replace_all(std::string text, std::string_view placeholder, std::string_view value);

// A script that runs only in the top-level document (engines add scripts to frames too).
std::string top_document_only(std::string_view script);

// The MIME type and charset the page set serves a path with.
struct MimeType {
  std::string_view mime_type;
  std::string_view charset;
};
MimeType mime_type_for(std::string_view path);

}  // namespace fw::detail
