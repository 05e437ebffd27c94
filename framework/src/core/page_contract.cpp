#include "page_contract.hpp"

#include "embedded_scripts.hpp"
#include "framework/url.hpp"

namespace fw {
namespace detail {

namespace {

std::string post_function(const PageNames& names) { return "__" + names.global + "Post"; }
std::string receive_function(const PageNames& names) { return "__" + names.global + "Receive"; }
// The names webkit_relay.js uses.
std::string bridge_world(const PageNames& names) { return names.global + "-bridge"; }
std::string bridge_handler(const PageNames& names) { return names.global + "Bridge"; }
std::string post_event(const PageNames& names) { return names.global + "-bridge-post"; }
std::string answer_event(const PageNames& names) { return names.global + "-bridge-answer"; }

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// WebKitGTK serves a scheme of the application's own; WebView2 serves only http(s)
// addresses, on a host of the reserved ".localhost" domain that never reaches the network.
std::string local_origin(platform::Transport transport, const PageNames& names) {
  return transport == platform::Transport::webkit ? names.local_scheme + "://localhost" : "https://" + names.local_host;
}

std::string replace_all(std::string text, std::string_view placeholder, std::string_view value) {
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

std::string with_page_names(std::string_view script, const PageNames& names) {
  std::string text(script);
  text = replace_all(std::move(text), "@GLOBAL@", names.global);
  text = replace_all(std::move(text), "@POST@", post_function(names));
  text = replace_all(std::move(text), "@RECEIVE@", receive_function(names));
  text = replace_all(std::move(text), "@BRIDGE_HANDLER@", bridge_handler(names));
  text = replace_all(std::move(text), "@POST_EVENT@", post_event(names));
  return replace_all(std::move(text), "@ANSWER_EVENT@", answer_event(names));
}

bool is_local_address(std::string_view origin, std::string_view url) {
  auto local = url::parse(origin);
  auto address = url::parse(url);
  if (!local || !address) return false;
  // The host of a non-special scheme stays as written: compared without case.
  return address->scheme() == local->scheme() && address->port() == local->port() && address->host() &&
         local->host() && ascii_iequal(*address->host(), *local->host());
}

MimeType mime_type_for(std::string_view path) {
  struct Entry {
    std::string_view extension;
    MimeType type;
  };
  static constexpr Entry table[] = {
      {".html", {"text/html", "utf-8"}},      {".htm", {"text/html", "utf-8"}},
      {".js", {"text/javascript", "utf-8"}},  {".mjs", {"text/javascript", "utf-8"}},
      {".css", {"text/css", "utf-8"}},        {".json", {"application/json", ""}},
      {".svg", {"image/svg+xml", ""}},        {".png", {"image/png", ""}},
      {".ico", {"image/x-icon", ""}},         {".woff2", {"font/woff2", ""}},
  };
  for (const auto& entry : table) {
    if (path.ends_with(entry.extension)) return entry.type;
  }
  return {"application/octet-stream", ""};
}

std::string top_document_only(std::string_view script) {
  std::string wrapped = "if (window === window.top) {\n";
  wrapped += script;
  wrapped += "\n}\n";
  return wrapped;
}

std::string bridge_script(const PageNames& names, std::string_view bridge_key,
                          const std::vector<std::string_view>& facility_scripts) {
  // bridge.js alone takes the key, where it has @BRIDGE_KEY@.
  std::string text = replace_all(std::string(bridge_js()), "@BRIDGE_KEY@", bridge_key);
  for (std::string_view script : facility_scripts) {
    // In a function of its own: a facility's script may return early.
    text += "(function () {\n";
    text += script;
    text += "\n})();\n";
  }
  return with_page_names(text, names);
}

platform::PageSetup page_setup(platform::Transport transport, const PageNames& names, const BridgeScripts& bridge,
                               const std::vector<EmbeddedFile>& page_set, std::string bridge_key) {
  using platform::ScriptWorld;
  platform::PageSetup page;
  page.transport = transport;
  page.local_origin = local_origin(transport, names);
  page.bridge_key = std::move(bridge_key);
  auto top_only = [&names](std::string_view script) { return top_document_only(with_page_names(script, names)); };
  if (transport == platform::Transport::webkit) {
    page.bridge_world = bridge_world(names);
    page.bridge_handler = bridge_handler(names);
    page.document_scripts.push_back({top_only(webkit_post_js()), ScriptWorld::page});
    page.document_scripts.push_back({top_only(webkit_relay_js()), ScriptWorld::bridge});
    // Every event goes to this one text as its argument: a fresh script per message
    // would be compiled anew each time. Answers come back on their post's reply.
    const std::string receive = "window." + receive_function(names);
    page.receive_argument = "message";
    page.receive_body = "if (typeof " + receive + " === 'function') " + receive + "(message);";
  } else {
    page.document_scripts.push_back({top_only(webview2_js()), ScriptWorld::page});
    // Every frame: a frame under the pointer would move the top document's history too.
    page.document_scripts.push_back({std::string(webview2_history_buttons_js()), ScriptWorld::page});
  }
  if (bridge.included) {
    page.document_scripts.push_back(
        {top_document_only(bridge_script(names, page.bridge_key, bridge.facility_scripts)), ScriptWorld::page});
  }
  for (const EmbeddedFile& file : page_set) {
    std::string path(file.path);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    const MimeType type = mime_type_for(path);
    page.page_set.push_back({std::move(path), file.content, std::string(type.mime_type), std::string(type.charset)});
  }
  return page;
}

void add_initialization_script(platform::PageSetup& page, std::string_view script) {
  if (script.empty()) return;
  page.document_scripts.push_back({top_document_only(script), platform::ScriptWorld::page});
}

}  // namespace detail
}  // namespace fw
