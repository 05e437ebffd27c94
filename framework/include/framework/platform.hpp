#pragma once
// What a platform provides to the framework. Exactly one platform is linked into a binary;
// it defines `fw::platform::make_default()`.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.hpp"
#include "framework/key_state.hpp"
#include "framework/monitors.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

namespace fw::platform {

// A failure reported by the operating system.
struct OsError {
  std::int64_t code = 0;
  std::string description;  // without a trailing line break
};

// The engine's way back to the post that carried a bridge message (WebKit: the script
// message's reply). Sent on the main thread; it may be dropped on any thread (the last
// holder of a worker's answer), and dropped unanswered it gives the post nothing.
class MessageReply {
 public:
  virtual ~MessageReply() = default;
  virtual void send(std::string_view text) = 0;
};

// The framework's side of one web view, given to the platform when the window is made.
// Called on the main thread.
class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // A bridge message posted by the top-level document (never by a frame). With a `reply`
  // (null where the engine has none), the answer to the call goes back through it instead
  // of NativeWindow::deliver.
  virtual void on_message(std::string_view text, std::unique_ptr<MessageReply> reply) = 0;
  // A new top-level document started: its page listeners are gone.
  virtual void on_document_started() = 0;
  // The window was closed by the user; the host drops it.
  virtual void on_closed() = 0;
  // The web view can show nothing any more (its engine has gone): the window closes next,
  // and the run ends with this error.
  virtual void on_failed(const Error& error) = 0;
};

// How the page's bridge and the engine carry bridge messages. The core writes every text
// that reaches a page for its transport; a platform only hands those texts to its engine.
enum class Transport {
  // WebKit: the page posts to a script message handler that lives in an isolated world
  // (the page's main world reaches it through CustomEvents on the document). A call's
  // answer goes back on that post's reply (MessageReply), handed back to the main world
  // the same way; events are delivered by calling one constant function body
  // (PageSetup::receive_body) in the top document's main world with the message as its
  // argument.
  webkit,
  // WebView2: the page posts with `chrome.webview.postMessage`; the application delivers
  // with PostWebMessageAsString, heard by a "message" listener on `chrome.webview`.
  webview2,
};

// The world a document-start script runs in.
enum class ScriptWorld {
  page,    // the page's own (main) world
  bridge,  // the bridge's isolated world (WebKit), where the message handler is reachable
};

struct DocumentScript {
  // Added to every document, frames included; the core wraps those meant for the top
  // document alone, which do nothing elsewhere.
  std::string source;
  ScriptWorld world = ScriptWorld::page;
};

// A file of the embedded page set, as the engine serves it.
struct PageFile {
  std::string path;  // "/index.html"
  std::string_view content;
  std::string mime_type;  // "text/html"
  std::string charset;    // "utf-8" for text, empty otherwise
  // "text/html; charset=utf-8": the Content-Type header.
  std::string content_type() const { return charset.empty() ? mime_type : mime_type + "; charset=" + charset; }
};

// Everything a web view needs to show pages with the bridge, made by the core for the
// platform's transport: the scripts to add at the start of every document (in this
// order), the local origin with the page set served on it, and the names the WebKit
// glue uses.
struct PageSetup {
  Transport transport = Transport::webview2;
  std::vector<DocumentScript> document_scripts;
  // The origin the embedded page set is served on (Config::page: "<local_scheme>://localhost"
  // for WebKit, "https://<local_host>" for WebView2); a window's address that is a path
  // ("/index.html") is a page of the set on it.
  std::string local_origin;
  std::vector<PageFile> page_set;
  std::string bridge_world;    // WebKit: the isolated world of the bridge's message handler
  std::string bridge_handler;  // WebKit: the message handler's name in that world
  std::string bridge_key;      // the key bridge.js puts on every message (for a simulated page)
  // WebKit: the body of the function every delivered message is handed to, as its one
  // argument named `receive_argument`. The text never changes, so the engine compiles it once.
  std::string receive_body;
  std::string receive_argument;

  // The file served for a path of the local origin ("/" is "/index.html"); null when none.
  const PageFile* find(std::string_view path) const {
    if (path.empty() || path == "/") path = "/index.html";
    for (const PageFile& file : page_set) {
      if (file.path == path) return &file;
    }
    return nullptr;
  }
  // A window's address as the engine loads it: a path becomes a page of the local origin.
  std::string address(std::string_view url) const {
    return !url.empty() && url.front() == '/' ? local_origin + std::string(url) : std::string(url);
  }
};

// A window with its web view. Main thread only.
class NativeWindow {
 public:
  virtual ~NativeWindow() = default;
  virtual std::optional<bool> is_focused() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> set_focus() = 0;
  // The top-level document's current address.
  virtual std::string current_url() = 0;
  // Hands a bridge message (JSON text the core made) to the top-level document: WebKit
  // calls PageSetup::receive_body in the page's main world with it as the argument,
  // WebView2 posts it as a web message string.
  virtual void deliver(std::string_view message) = 0;
};

// What every single-instance road shares, so that each gives the same result for the same
// start. A start whose encoded form (below) is larger than `max_second_start_size` goes
// over as its executable path alone: the running instance still comes forward, and such a
// list is never a link.
inline constexpr std::size_t max_second_start_size = std::size_t{1} << 20;
// How long a second start waits, all in all, for the running instance to take its start.
// A start written whole by then has been handed over, answered or not.
inline constexpr std::chrono::milliseconds hand_over_wait{5000};

// The wire form of a list of texts: each a 4-byte little-endian length, then its bytes.
std::string encode_texts(const std::vector<std::string>& texts);
// That length: appended to `out`, and read from the first 4 bytes of `bytes` (at least 4).
void append_length(std::string& out, std::size_t length);
std::size_t read_length(std::string_view bytes);
// The texts of `data`; nothing when it is not exactly such a list.
std::optional<std::vector<std::string>> decode_texts(std::string_view data);
// The size of a start's encoded form: its arguments, then its working directory.
std::size_t second_start_size(const std::vector<std::string>& argv, const std::string& cwd);
// A start over the limit, cut to its executable path; any other left as it is.
void keep_within_limit(std::vector<std::string>& argv, const std::string& cwd);

// Hands a second start's command line to the running instance.
class SingleInstanceTransport {
 public:
  virtual ~SingleInstanceTransport() = default;
  enum class Role { primary, handed_over };
  // Claims the instance named `identifier`. As the primary, `on_second_start` is called on
  // the main thread for every second start. Otherwise argv and cwd have been handed over,
  // exactly as given: written whole within `hand_over_wait`, and taken by the running
  // instance at once or, when it does not answer in that time (stopped, busy), when it runs
  // again. A start that could not be written whole within the wait, or that the running
  // instance let go of without answering, is not handed over.
  virtual Result<Role> claim(
      const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
      std::function<void(std::vector<std::string> argv, std::string cwd)> on_second_start) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // Called first when the application is built (display, toolkit, identity).
  virtual Result<void> initialize(const Config& config) = 0;
  // How its web views carry bridge messages; the core makes the page texts for it.
  virtual Transport transport() = 0;
  virtual std::vector<std::string> argv() = 0;  // executable path first
  virtual std::string cwd() = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window(const WindowSettings& settings,
                                                              const PageSetup& page,
                                                              std::shared_ptr<WebViewHost> host) = 0;
  // Runs the event loop until the last window has closed.
  virtual void run() = 0;
  // Runs `task` on the main thread, later. Any thread.
  virtual void dispatch(std::function<void()> task) = 0;
  virtual bool on_main_thread() = 0;
  virtual KeyStateReader& key_state() = 0;
  virtual std::optional<OsError> open_url(std::string_view url) = 0;
  virtual SingleInstanceTransport& single_instance() = 0;
  // The monitors with their work areas, for the core to fit a new window in; empty when
  // the platform does not say, or fits its windows itself (Win32: to the work area of the
  // monitor the window opens on, at that monitor's DPI).
  virtual std::vector<Monitor> monitors() { return {}; }
};

std::shared_ptr<Platform> make_default();

}  // namespace fw::platform
