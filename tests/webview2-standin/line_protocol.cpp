// The WebView2 stand-in: the line protocol with relay.js (line_protocol.hpp).
#include "line_protocol.hpp"

#include <ws2tcpip.h>

#include <cstdint>
#include <deque>

#include "text.hpp"

namespace standin {

// Exchanges lines of escaped, space-separated fields with the relay over TCP. connect_relay comes
// first and on the UI thread: it opens the socket, creates the message window and starts
// read_lines. That thread cuts the incoming bytes into lines and posts them; relay_window splits
// each one, and handle_line queues it and calls relay.on_line, from which dispatch_line finds the
// awaited answer. Keys join the same queue through key_arrived. Relay::send writes directly from
// the calling thread.
Relay relay;

// Has no lock, so it may be touched on the UI thread only.
std::map<std::string, std::function<void(const Fields&)>> waiting;
std::string next_id() {
  static unsigned long long next = 1;
  return std::to_string(next++);
}

namespace {

// Keeps a field from breaking the line's framing, since a space ends a field and a line feed ends
// the line. Backslashes are doubled so that split can undo it exactly: the field "a b\c" travels
// as "a\sb\\c".
std::string escape(const std::string& field) {
  std::string out;
  for (char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ' ': out += "\\s"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

Fields split(const std::string& line) {
  // Starting with one empty field means that even an empty line yields a first field, which
  // handle_line and dispatch_line read without a check. Two spaces in a row likewise give an empty
  // field, so empty values survive the trip.
  Fields out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      out.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      // An unknown escape stands for the character itself, which is also how a doubled backslash
      // becomes one.
      out.back() += next == 's' ? ' ' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out.back() += c;
    }
  }
  return out;
}

constexpr UINT line_arrived_message = WM_APP + 1;
constexpr UINT relay_closed_message = WM_APP + 2;

// The runtime's callbacks run one after another: a handler that runs a message loop of
// its own (a dialog, a nested GetMessage loop) gets no other callback until it returns.
// Lines that arrive meanwhile wait, in order, and the loop is reported. So do keys on the
// view's window, which raise AcceleratorKeyPressed.
bool in_callback = false;
std::deque<Fields> held_lines;
// No line of the relay's has a line feed.
const std::string closed_line = "\n closed";
const std::string key_line = "\n key";  // window, message, wparam, lparam

void handle_line(Fields fields) {
  if (in_callback) {
    // Reports only when nothing is waiting yet, so a burst of lines during one nested loop is not
    // reported line by line.
    if (held_lines.empty()) misuse("a handler ran a message loop; the runtime raises nothing until it returns");
    held_lines.push_back(std::move(fields));
    return;
  }
  in_callback = true;
  held_lines.push_back(std::move(fields));
  while (!held_lines.empty()) {
    // Taken off the queue before it is handled, because the handler may run a message loop that
    // appends more; the loop then picks those up in order.
    const Fields next = std::move(held_lines.front());
    held_lines.pop_front();
    if (next[0] == closed_line) {
      if (relay.on_closed) relay.on_closed();
    } else if (next[0] == key_line) {
      key_on_view(reinterpret_cast<HWND>(std::stoull(next[1])), static_cast<UINT>(std::stoul(next[2])),
                  static_cast<WPARAM>(std::stoull(next[3])), static_cast<LPARAM>(std::stoll(next[4])));
    } else if (relay.on_line) {
      relay.on_line(next);
    }
  }
  in_callback = false;
}

LRESULT CALLBACK relay_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == line_arrived_message) {
    // The message carries ownership of a string that read_lines allocated. It is freed before
    // handle_line runs, as split has already copied the fields.
    auto* line = reinterpret_cast<std::string*>(lparam);
    Fields fields = split(*line);
    delete line;
    handle_line(std::move(fields));
    return 0;
  }
  if (message == relay_closed_message) {
    handle_line({closed_line});
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI read_lines(void*) {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    const int n = recv(relay.socket, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    std::size_t end;
    // One read may hold several lines or part of one, so the unfinished tail stays in buffer:
    // "ab\ncd" followed by "e\n" posts "ab" and then "cde".
    while ((end = buffer.find('\n')) != std::string::npos) {
      PostMessageW(relay.window, line_arrived_message, 0,
                   reinterpret_cast<LPARAM>(new std::string(buffer.substr(0, end))));
      buffer.erase(0, end + 1);
    }
  }
  // Posted after the last line, so the UI thread handles every line received before it hears of
  // the close. An error and an orderly close both end up here.
  PostMessageW(relay.window, relay_closed_message, 0, 0);
  return 0;
}

}  // namespace

bool on_ui_thread(const char* what) {
  if (GetCurrentThreadId() == relay.ui_thread) return true;
  misuse(std::string(what) + " was called from a thread other than the UI thread");
  return false;
}

void Relay::send(const Fields& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? " " : "") + escape(fields[i]);
  line += '\n';
  std::size_t sent = 0;
  while (sent < line.size()) {
    // The socket may accept only part of the line, so the rest is sent in further rounds. On
    // failure the rest is given up, and the caller is not told.
    const int n = ::send(socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void key_arrived(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Numbers are turned into text so that keys fit the same queue as lines; handle_line parses them
  // back in this order.
  handle_line({key_line, std::to_string(reinterpret_cast<std::uintptr_t>(window)), std::to_string(message),
               std::to_string(wparam), std::to_string(lparam)});
}

void dispatch_line(const Fields& fields) {
  const std::string& verb = fields[0];
  const std::string key = fields.size() > 1 ? verb + " " + fields[1] : verb;
  // The entry for one id goes before the general one: "done 7" looks for "done 7", then for
  // "done". A line that nobody awaits is ignored.
  for (const auto& candidate : {key, verb}) {
    auto found = waiting.find(candidate);
    if (found != waiting.end()) {
      // Moved out and erased before the call, because the callback may itself change waiting, as
      // the environment's finish does when it erases its two keys.
      auto call = std::move(found->second);
      waiting.erase(found);
      call(fields);
      return;
    }
  }
}

std::string environment_variable(const wchar_t* name) {
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
  // An unset, empty or overlong variable all give an empty string. On success the length excludes
  // the terminator, so 511 characters is the longest value that fits.
  return length > 0 && length < 512 ? utf8(value) : std::string();
}

HRESULT connect_relay() {
  if (relay.socket != INVALID_SOCKET) return S_OK;
  const std::string address = environment_variable(L"QUENLIX_WEBVIEW2_STANDIN");
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return E_FAIL;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<u_short>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr);
  if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    note("cannot reach the relay at " + address);
    closesocket(s);
    return HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);
  }
  // Lines are short and often await an answer; without this the system may hold a small one back
  // to join it with later data.
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
  // Set only after the connection stands, so a failed attempt leaves the socket invalid and a
  // later call can try again.
  relay.socket = s;
  relay.ui_thread = GetCurrentThreadId();
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = relay_window;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"WebView2StandInRelay";
  RegisterClassExW(&window_class);
  relay.window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 window_class.hInstance, nullptr);
  // Started last, since the thread reads relay.socket and relay.window. Closing the handle does
  // not stop the thread.
  CloseHandle(CreateThread(nullptr, 0, read_lines, nullptr, 0, nullptr));
  return S_OK;
}

}  // namespace standin
