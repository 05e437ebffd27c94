// A WebView2Loader.dll for tests whose web view is a page in Chromium. It implements the
// COM objects of the WebView2 SDK's own WebView2.h (its C form: each object fills its
// vtable, every slot it does not implement logs and answers E_NOTIMPL) and speaks the line
// protocol of protocol.md with relay.js, which drives Chromium over the DevTools protocol.
// A reader thread posts each line to a message-only window, so every handler of the host
// runs on the UI thread, from the host's own message loop, as with the real runtime.
//
// QUENLIX_WEBVIEW2_STANDIN names the relay ("127.0.0.1:PORT"); without it no runtime is
// installed. QUENLIX_WEBVIEW2_STANDIN_VERSION is the browser version it reports.
#define CINTERFACE
#define COBJMACROS
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WebView2.h"

namespace {

// --- text ------------------------------------------------------------------------------

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

HRESULT copy_out(const std::string& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::wstring wide = utf16(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, wide.c_str(), bytes);
  return S_OK;
}

void note(const std::string& text) {
  std::fprintf(stderr, "webview2-standin: %s\n", text.c_str());
  std::fflush(stderr);
}

// A use of WebView2 that the runtime does not allow: the end-to-end tests fail on it.
void misuse(const std::string& text) { note("misuse: " + text); }

std::string base64(const std::string& bytes) {
  static const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += base64_alphabet[(n >> shift) & 63];
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += base64_alphabet[(n >> 18) & 63];
    out += base64_alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? base64_alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// --- the line protocol ------------------------------------------------------------------

using Fields = std::vector<std::string>;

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
  Fields out(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ') {
      out.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      const char next = line[++i];
      out.back() += next == 's' ? ' ' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    } else {
      out.back() += c;
    }
  }
  return out;
}

constexpr UINT line_arrived_message = WM_APP + 1;
constexpr UINT relay_closed_message = WM_APP + 2;

// The connection to the relay and the UI thread it reports to.
struct Relay {
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  DWORD ui_thread = 0;
  std::function<void(const Fields&)> on_line;
  std::function<void()> on_closed;

  void send(const Fields& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? " " : "") + escape(fields[i]);
    line += '\n';
    std::size_t sent = 0;
    while (sent < line.size()) {
      const int n = ::send(socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
};
Relay relay;

// Every method the host calls, and every handler we raise, belongs on the UI thread.
bool on_ui_thread(const char* what) {
  if (GetCurrentThreadId() == relay.ui_thread) return true;
  misuse(std::string(what) + " was called from a thread other than the UI thread");
  return false;
}
#define UI_THREAD_ONLY() \
  if (!on_ui_thread(__func__)) return RPC_E_WRONG_THREAD

// The runtime's callbacks run one after another: a handler that runs a message loop of
// its own (a dialog, a nested GetMessage loop) gets no other callback until it returns.
// Lines that arrive meanwhile wait, in order, and the loop is reported. So do keys on the
// view's window, which raise AcceleratorKeyPressed.
bool in_callback = false;
std::deque<Fields> held_lines;
// No line of the relay's has a line feed.
const std::string closed_line = "\n closed";
const std::string key_line = "\n key";  // window, message, wparam, lparam

void key_on_view(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void handle_line(Fields fields) {
  if (in_callback) {
    if (held_lines.empty()) misuse("a handler ran a message loop; the runtime raises nothing until it returns");
    held_lines.push_back(std::move(fields));
    return;
  }
  in_callback = true;
  held_lines.push_back(std::move(fields));
  while (!held_lines.empty()) {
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
    while ((end = buffer.find('\n')) != std::string::npos) {
      PostMessageW(relay.window, line_arrived_message, 0,
                   reinterpret_cast<LPARAM>(new std::string(buffer.substr(0, end))));
      buffer.erase(0, end + 1);
    }
  }
  PostMessageW(relay.window, relay_closed_message, 0, 0);
  return 0;
}

std::string environment_variable(const wchar_t* name) {
  wchar_t value[512];
  const DWORD length = GetEnvironmentVariableW(name, value, 512);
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
  BOOL no_delay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof no_delay);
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
  CloseHandle(CreateThread(nullptr, 0, read_lines, nullptr, 0, nullptr));
  return S_OK;
}

// --- COM objects ------------------------------------------------------------------------

// The head of every object of ours; an interface pointer points at it (at its vtable).
struct Object {
  const void* vtable;
  const char* name;
  std::vector<const IID*> interfaces;
  std::atomic<ULONG> references{1};
  void (*destroy)(Object*) = nullptr;
  bool expired = false;  // event arguments whose handlers are done with them
};

// Event arguments belong to the handler while it runs, or until the deferral it took is
// complete; the runtime keeps no promise for them after that. A use after it is reported
// and refused.
bool in_handler(void* self, const char* method) {
  auto* object = reinterpret_cast<Object*>(self);
  if (!object->expired) return true;
  misuse(std::string(object->name) + "::" + method + " was called after its handler returned");
  return false;
}
#define ARGS_IN_HANDLER(method) \
  if (!in_handler(self, method)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

using Slot = void (*)();
constexpr std::size_t max_slots = 256;

template <std::size_t N>
HRESULT STDMETHODCALLTYPE unimplemented(Object* self) {
  note(std::string(self->name) + ": vtable slot " + std::to_string(N) + " is not implemented (E_NOTIMPL)");
  return E_NOTIMPL;
}

template <std::size_t... N>
std::array<Slot, sizeof...(N)> stubs(std::index_sequence<N...>) {
  return {reinterpret_cast<Slot>(&unimplemented<N>)...};
}

HRESULT query(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* candidate : self->interfaces) known = known || IsEqualIID(iid, *candidate);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ++self->references;
  *out = self;
  return S_OK;
}

ULONG release(Object* self) {
  const ULONG left = --self->references;
  if (left == 0 && self->destroy) self->destroy(self);
  return left;
}

// A vtable of type Vtbl whose every slot logs, with IUnknown filled in; the object's own
// methods then replace their slots.
template <class Vtbl, class Interface>
Vtbl make_vtable() {
  static const auto all = stubs(std::make_index_sequence<max_slots>());
  static_assert(sizeof(Vtbl) <= sizeof(all));
  Vtbl vtable;
  std::memcpy(static_cast<void*>(&vtable), all.data(), sizeof(Vtbl));
  vtable.QueryInterface = [](Interface* self, REFIID iid, void** out) -> HRESULT {
    return query(reinterpret_cast<Object*>(self), iid, out);
  };
  vtable.AddRef = [](Interface* self) -> ULONG { return ++reinterpret_cast<Object*>(self)->references; };
  vtable.Release = [](Interface* self) -> ULONG { return release(reinterpret_cast<Object*>(self)); };
  return vtable;
}

template <class T>
T* self_of(void* pointer) {
  return reinterpret_cast<T*>(pointer);
}

template <class T>
void destroy_as(Object* object) {
  delete reinterpret_cast<T*>(object);
}

// An object with a vtable of `Vtbl`, answering QueryInterface for `iids`.
template <class T>
T* make(const void* vtable, const char* name, std::vector<const IID*> iids) {
  T* object = new T();
  object->vtable = vtable;
  object->name = name;
  object->interfaces = std::move(iids);
  object->destroy = &destroy_as<T>;
  return object;
}

template <class I>
void add_ref(I* pointer) {
  if (pointer) pointer->lpVtbl->AddRef(pointer);
}
template <class I>
void drop(I*& pointer) {
  if (pointer) pointer->lpVtbl->Release(pointer);
  pointer = nullptr;
}

// The handlers added for one event.
template <class Handler>
struct Event {
  std::vector<std::pair<INT64, Handler*>> handlers;

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    UI_THREAD_ONLY();
    if (handler == nullptr || token == nullptr) return E_POINTER;
    static INT64 next = 1;
    add_ref(handler);
    token->value = next++;
    handlers.emplace_back(token->value, handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    UI_THREAD_ONLY();
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
      if (it->first == token.value) {
        drop(it->second);
        handlers.erase(it);
        break;
      }
    }
    return S_OK;
  }
  template <class Sender, class Args>
  void raise(Sender* sender, Args* args) {
    auto copy = handlers;
    for (auto& entry : copy) add_ref(entry.second);
    for (auto& entry : copy) {
      entry.second->lpVtbl->Invoke(entry.second, sender, args);
      drop(entry.second);
    }
  }
  void clear() {
    for (auto& entry : handlers) drop(entry.second);
    handlers.clear();
  }
};

// Pending answers of the relay, by id.
std::map<std::string, std::function<void(const Fields&)>> waiting;
std::string next_id() {
  static unsigned long long next = 1;
  return std::to_string(next++);
}

// --- deferrals ---------------------------------------------------------------------------

// An event's arguments that may be deferred: `done` runs once the handlers have returned
// and every deferral they took is complete.
struct Deferrable : Object {
  int deferrals = 0;
  bool raised = false;
  std::function<void()> done;
  void settle() {
    if (raised && deferrals == 0 && done) {
      auto call = std::move(done);
      done = nullptr;
      call();
      expired = true;
    }
  }
};

struct Deferral : Object {
  Deferrable* owner = nullptr;
  bool completed = false;
};

const ICoreWebView2DeferralVtbl deferral_vtable = [] {
  auto v = make_vtable<ICoreWebView2DeferralVtbl, ICoreWebView2Deferral>();
  v.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
    UI_THREAD_ONLY();
    auto* deferral = self_of<Deferral>(self);
    if (deferral->completed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    deferral->completed = true;
    --deferral->owner->deferrals;
    deferral->owner->settle();
    release(deferral->owner);
    return S_OK;
  };
  return v;
}();

HRESULT take_deferral(Deferrable* owner, ICoreWebView2Deferral** out) {
  UI_THREAD_ONLY();
  if (out == nullptr) return E_POINTER;
  auto* deferral = make<Deferral>(&deferral_vtable, "ICoreWebView2Deferral", {&IID_ICoreWebView2Deferral});
  deferral->owner = owner;
  ++owner->references;
  ++owner->deferrals;
  *out = reinterpret_cast<ICoreWebView2Deferral*>(deferral);
  return S_OK;
}

// Raises `event` with `args`, then runs `done` when the args are settled.
template <class Handler, class Sender, class Args>
void raise(Event<Handler>& event, Sender* sender, Deferrable* args, std::function<void()> done) {
  args->done = std::move(done);
  event.raise(sender, reinterpret_cast<Args*>(args));
  args->raised = true;
  args->settle();
}

// --- event arguments ---------------------------------------------------------------------

struct NavigationStarting : Object {
  std::string uri;
  bool user_initiated = false;
  bool redirected = false;
  BOOL cancel = FALSE;
  UINT64 navigation = 0;
};

const ICoreWebView2NavigationStartingEventArgs3Vtbl navigation_starting_vtable = [] {
  using I = ICoreWebView2NavigationStartingEventArgs3;
  auto v = make_vtable<ICoreWebView2NavigationStartingEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<NavigationStarting>(self)->uri, out);
  };
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = self_of<NavigationStarting>(self)->user_initiated;
    return S_OK;
  };
  v.get_IsRedirected = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsRedirected");
    *out = self_of<NavigationStarting>(self)->redirected;
    return S_OK;
  };
  v.get_Cancel = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Cancel");
    *out = self_of<NavigationStarting>(self)->cancel;
    return S_OK;
  };
  v.put_Cancel = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Cancel");
    UI_THREAD_ONLY();
    self_of<NavigationStarting>(self)->cancel = value;
    return S_OK;
  };
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<NavigationStarting>(self)->navigation;
    return S_OK;
  };
  return v;
}();

struct ContentLoading : Object {
  UINT64 navigation = 0;
};

const ICoreWebView2ContentLoadingEventArgsVtbl content_loading_vtable = [] {
  using I = ICoreWebView2ContentLoadingEventArgs;
  auto v = make_vtable<ICoreWebView2ContentLoadingEventArgsVtbl, I>();
  v.get_IsErrorPage = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsErrorPage");
    *out = FALSE;
    return S_OK;
  };
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<ContentLoading>(self)->navigation;
    return S_OK;
  };
  return v;
}();

struct NavigationCompleted : Object {
  UINT64 navigation = 0;
  bool success = true;
};

const ICoreWebView2NavigationCompletedEventArgsVtbl navigation_completed_vtable = [] {
  using I = ICoreWebView2NavigationCompletedEventArgs;
  auto v = make_vtable<ICoreWebView2NavigationCompletedEventArgsVtbl, I>();
  v.get_IsSuccess = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsSuccess");
    *out = self_of<NavigationCompleted>(self)->success;
    return S_OK;
  };
  v.get_WebErrorStatus = [](I* self, COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
    ARGS_IN_HANDLER("get_WebErrorStatus");
    *out = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  };
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<NavigationCompleted>(self)->navigation;
    return S_OK;
  };
  return v;
}();

struct WebMessage : Object {
  std::string source;
  std::string json;
  bool is_string = false;
  std::string text;
};

const ICoreWebView2WebMessageReceivedEventArgs2Vtbl web_message_vtable = [] {
  using I = ICoreWebView2WebMessageReceivedEventArgs2;
  auto v = make_vtable<ICoreWebView2WebMessageReceivedEventArgs2Vtbl, I>();
  v.get_Source = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Source");
    return copy_out(self_of<WebMessage>(self)->source, out);
  };
  v.get_WebMessageAsJson = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_WebMessageAsJson");
    return copy_out(self_of<WebMessage>(self)->json, out);
  };
  v.TryGetWebMessageAsString = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("TryGetWebMessageAsString");
    auto* message = self_of<WebMessage>(self);
    if (!message->is_string) {
      if (out) *out = nullptr;
      return E_INVALIDARG;
    }
    return copy_out(message->text, out);
  };
  return v;
}();

struct PermissionRequest : Deferrable {
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled = FALSE;
  BOOL saves = TRUE;
};

const ICoreWebView2PermissionRequestedEventArgs3Vtbl permission_vtable = [] {
  using I = ICoreWebView2PermissionRequestedEventArgs3;
  auto v = make_vtable<ICoreWebView2PermissionRequestedEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<PermissionRequest>(self)->uri, out);
  };
  v.get_PermissionKind = [](I* self, COREWEBVIEW2_PERMISSION_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_PermissionKind");
    *out = self_of<PermissionRequest>(self)->kind;
    return S_OK;
  };
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = TRUE;
    return S_OK;
  };
  v.get_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE* out) -> HRESULT {
    ARGS_IN_HANDLER("get_State");
    *out = self_of<PermissionRequest>(self)->state;
    return S_OK;
  };
  v.put_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE value) -> HRESULT {
    ARGS_IN_HANDLER("put_State");
    UI_THREAD_ONLY();
    self_of<PermissionRequest>(self)->state = value;
    return S_OK;
  };
  v.GetDeferral = [](I* self, ICoreWebView2Deferral** out) -> HRESULT {
    ARGS_IN_HANDLER("GetDeferral");
    return take_deferral(self_of<PermissionRequest>(self), out);
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<PermissionRequest>(self)->handled;
    return S_OK;
  };
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    self_of<PermissionRequest>(self)->handled = value;
    return S_OK;
  };
  v.get_SavesInProfile = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_SavesInProfile");
    *out = self_of<PermissionRequest>(self)->saves;
    return S_OK;
  };
  v.put_SavesInProfile = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_SavesInProfile");
    self_of<PermissionRequest>(self)->saves = value;
    return S_OK;
  };
  return v;
}();

struct NewWindowRequest : Deferrable {
  std::string uri;
  bool user_initiated = false;
  BOOL handled = FALSE;
  ICoreWebView2* new_window = nullptr;
};

const ICoreWebView2NewWindowRequestedEventArgs3Vtbl new_window_vtable = [] {
  using I = ICoreWebView2NewWindowRequestedEventArgs3;
  auto v = make_vtable<ICoreWebView2NewWindowRequestedEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<NewWindowRequest>(self)->uri, out);
  };
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    UI_THREAD_ONLY();
    self_of<NewWindowRequest>(self)->handled = value;
    return S_OK;
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<NewWindowRequest>(self)->handled;
    return S_OK;
  };
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = self_of<NewWindowRequest>(self)->user_initiated;
    return S_OK;
  };
  v.GetDeferral = [](I* self, ICoreWebView2Deferral** out) -> HRESULT {
    ARGS_IN_HANDLER("GetDeferral");
    return take_deferral(self_of<NewWindowRequest>(self), out);
  };
  v.get_NewWindow = [](I* self, ICoreWebView2** out) -> HRESULT {
    ARGS_IN_HANDLER("get_NewWindow");
    *out = self_of<NewWindowRequest>(self)->new_window;
    add_ref(*out);
    return S_OK;
  };
  // A web view of the host's as the new window is not offered: the page would need a
  // second Chromium target wired to it.
  return v;
}();

struct ProcessFailure : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
};

const ICoreWebView2ProcessFailedEventArgsVtbl process_failed_vtable = [] {
  using I = ICoreWebView2ProcessFailedEventArgs;
  auto v = make_vtable<ICoreWebView2ProcessFailedEventArgsVtbl, I>();
  v.get_ProcessFailedKind = [](I* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_ProcessFailedKind");
    *out = self_of<ProcessFailure>(self)->kind;
    return S_OK;
  };
  return v;
}();

struct AcceleratorKey : Object {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtual_key = 0;
  INT lparam = 0;
  BOOL handled = FALSE;
  BOOL browser_key_enabled = TRUE;  // from AreBrowserAcceleratorKeysEnabled
};

const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl accelerator_key_vtable = [] {
  using I = ICoreWebView2AcceleratorKeyPressedEventArgs2;
  auto v = make_vtable<ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl, I>();
  v.get_KeyEventKind = [](I* self, COREWEBVIEW2_KEY_EVENT_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_KeyEventKind");
    *out = self_of<AcceleratorKey>(self)->kind;
    return S_OK;
  };
  v.get_VirtualKey = [](I* self, UINT* out) -> HRESULT {
    ARGS_IN_HANDLER("get_VirtualKey");
    *out = self_of<AcceleratorKey>(self)->virtual_key;
    return S_OK;
  };
  v.get_KeyEventLParam = [](I* self, INT* out) -> HRESULT {
    ARGS_IN_HANDLER("get_KeyEventLParam");
    *out = self_of<AcceleratorKey>(self)->lparam;
    return S_OK;
  };
  v.get_PhysicalKeyStatus = [](I* self, COREWEBVIEW2_PHYSICAL_KEY_STATUS* out) -> HRESULT {
    ARGS_IN_HANDLER("get_PhysicalKeyStatus");
    const auto lparam = static_cast<UINT32>(self_of<AcceleratorKey>(self)->lparam);
    const auto bit = [lparam](int n) { return static_cast<BOOL>((lparam >> n) & 1); };
    *out = {lparam & 0xFFFF, (lparam >> 16) & 0xFF, bit(24), bit(29), bit(30), bit(31)};
    return S_OK;
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<AcceleratorKey>(self)->handled;
    return S_OK;
  };
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    UI_THREAD_ONLY();
    self_of<AcceleratorKey>(self)->handled = value;
    return S_OK;
  };
  v.get_IsBrowserAcceleratorKeyEnabled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsBrowserAcceleratorKeyEnabled");
    *out = self_of<AcceleratorKey>(self)->browser_key_enabled;
    return S_OK;
  };
  v.put_IsBrowserAcceleratorKeyEnabled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_IsBrowserAcceleratorKeyEnabled");
    UI_THREAD_ONLY();
    self_of<AcceleratorKey>(self)->browser_key_enabled = value;
    return S_OK;
  };
  return v;
}();

// --- web resources -------------------------------------------------------------------------

struct Headers : Object {
  std::vector<std::pair<std::string, std::string>> items;
};

const ICoreWebView2HttpResponseHeadersVtbl response_headers_vtable = [] {
  using I = ICoreWebView2HttpResponseHeaders;
  auto v = make_vtable<ICoreWebView2HttpResponseHeadersVtbl, I>();
  v.AppendHeader = [](I* self, LPCWSTR name, LPCWSTR value) -> HRESULT {
    self_of<Headers>(self)->items.emplace_back(utf8(name), utf8(value));
    return S_OK;
  };
  v.Contains = [](I* self, LPCWSTR name, BOOL* out) -> HRESULT {
    *out = FALSE;
    for (auto& [key, value] : self_of<Headers>(self)->items) *out = *out || _stricmp(key.c_str(), utf8(name).c_str()) == 0;
    return S_OK;
  };
  v.GetHeader = [](I* self, LPCWSTR name, LPWSTR* out) -> HRESULT {
    for (auto& [key, value] : self_of<Headers>(self)->items) {
      if (_stricmp(key.c_str(), utf8(name).c_str()) == 0) return copy_out(value, out);
    }
    *out = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  };
  return v;
}();

Headers* make_response_headers(const std::string& text) {
  auto* headers = make<Headers>(&response_headers_vtable, "ICoreWebView2HttpResponseHeaders",
                                {&IID_ICoreWebView2HttpResponseHeaders});
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string header = text.substr(start, end - start);
    if (!header.empty() && header.back() == '\r') header.pop_back();
    const std::size_t colon = header.find(':');
    if (colon != std::string::npos) {
      std::size_t value = colon + 1;
      while (value < header.size() && header[value] == ' ') ++value;
      headers->items.emplace_back(header.substr(0, colon), header.substr(value));
    }
    start = end + 1;
  }
  return headers;
}

struct Response : Object {
  IStream* content = nullptr;
  Headers* headers = nullptr;
  int status = 200;
  std::string reason;
  ~Response() {
    drop(content);
    if (headers) release(headers);
  }
};

const ICoreWebView2WebResourceResponseVtbl response_vtable = [] {
  using I = ICoreWebView2WebResourceResponse;
  auto v = make_vtable<ICoreWebView2WebResourceResponseVtbl, I>();
  v.get_Content = [](I* self, IStream** out) -> HRESULT {
    *out = self_of<Response>(self)->content;
    add_ref(*out);
    return S_OK;
  };
  v.put_Content = [](I* self, IStream* content) -> HRESULT {
    auto* response = self_of<Response>(self);
    add_ref(content);
    drop(response->content);
    response->content = content;
    return S_OK;
  };
  v.get_Headers = [](I* self, ICoreWebView2HttpResponseHeaders** out) -> HRESULT {
    auto* headers = self_of<Response>(self)->headers;
    ++headers->references;
    *out = reinterpret_cast<ICoreWebView2HttpResponseHeaders*>(headers);
    return S_OK;
  };
  v.get_StatusCode = [](I* self, int* out) -> HRESULT {
    *out = self_of<Response>(self)->status;
    return S_OK;
  };
  v.put_StatusCode = [](I* self, int value) -> HRESULT {
    self_of<Response>(self)->status = value;
    return S_OK;
  };
  v.get_ReasonPhrase = [](I* self, LPWSTR* out) -> HRESULT { return copy_out(self_of<Response>(self)->reason, out); };
  v.put_ReasonPhrase = [](I* self, LPCWSTR value) -> HRESULT {
    self_of<Response>(self)->reason = utf8(value);
    return S_OK;
  };
  return v;
}();

struct Request : Object {
  std::string uri;
  std::string method;
  Headers* headers = nullptr;
  ~Request() {
    if (headers) release(headers);
  }
};

const ICoreWebView2WebResourceRequestVtbl request_vtable = [] {
  using I = ICoreWebView2WebResourceRequest;
  auto v = make_vtable<ICoreWebView2WebResourceRequestVtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT { return copy_out(self_of<Request>(self)->uri, out); };
  v.get_Method = [](I* self, LPWSTR* out) -> HRESULT { return copy_out(self_of<Request>(self)->method, out); };
  v.get_Content = [](I*, IStream** out) -> HRESULT {
    *out = nullptr;  // bodies of requests are not carried
    return S_OK;
  };
  return v;
}();

struct ResourceRequested : Deferrable {
  Request* request = nullptr;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  ~ResourceRequested() {
    if (request) release(request);
    if (response) release(response);
  }
};

const ICoreWebView2WebResourceRequestedEventArgsVtbl resource_requested_vtable = [] {
  using I = ICoreWebView2WebResourceRequestedEventArgs;
  auto v = make_vtable<ICoreWebView2WebResourceRequestedEventArgsVtbl, I>();
  v.get_Request = [](I* self, ICoreWebView2WebResourceRequest** out) -> HRESULT {
    ARGS_IN_HANDLER("get_Request");
    auto* request = self_of<ResourceRequested>(self)->request;
    ++request->references;
    *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(request);
    return S_OK;
  };
  v.get_Response = [](I* self, ICoreWebView2WebResourceResponse** out) -> HRESULT {
    ARGS_IN_HANDLER("get_Response");
    auto* response = self_of<ResourceRequested>(self)->response;
    if (response) ++response->references;
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  v.put_Response = [](I* self, ICoreWebView2WebResourceResponse* value) -> HRESULT {
    ARGS_IN_HANDLER("put_Response");
    UI_THREAD_ONLY();
    auto* args = self_of<ResourceRequested>(self);
    if (value) value->lpVtbl->AddRef(value);
    if (args->response) release(args->response);
    args->response = reinterpret_cast<Response*>(value);
    return S_OK;
  };
  v.GetDeferral = [](I* self, ICoreWebView2Deferral** out) -> HRESULT {
    ARGS_IN_HANDLER("GetDeferral");
    return take_deferral(self_of<ResourceRequested>(self), out);
  };
  v.get_ResourceContext = [](I* self, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) -> HRESULT {
    ARGS_IN_HANDLER("get_ResourceContext");
    *out = self_of<ResourceRequested>(self)->context;
    return S_OK;
  };
  return v;
}();

std::string read_all(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  LARGE_INTEGER zero{};
  stream->lpVtbl->Seek(stream, zero, STREAM_SEEK_SET, nullptr);
  char buffer[65536];
  ULONG read = 0;
  while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read)) && read > 0) {
    out.append(buffer, read);
  }
  return out;
}

// --- settings and profile ------------------------------------------------------------------

struct Settings : Object {
  std::map<std::string, BOOL> values{
      {"IsScriptEnabled", TRUE},          {"IsWebMessageEnabled", TRUE},
      {"AreDefaultScriptDialogsEnabled", TRUE}, {"IsStatusBarEnabled", TRUE},
      {"AreDevToolsEnabled", TRUE},       {"AreDefaultContextMenusEnabled", TRUE},
      {"AreHostObjectsAllowed", TRUE},    {"IsZoomControlEnabled", TRUE},
      {"IsBuiltInErrorPageEnabled", TRUE}, {"AreBrowserAcceleratorKeysEnabled", TRUE},
  };
  HRESULT get(const char* setting, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = values[setting];
    return S_OK;
  }
  HRESULT put(const char* setting, BOOL value) {
    UI_THREAD_ONLY();
    values[setting] = value ? TRUE : FALSE;
    relay.send({"setting", setting, value ? "1" : "0"});
    return S_OK;
  }
};

#define SETTING(Name)                                                                     \
  v.get_##Name = [](I* self, BOOL* out) -> HRESULT {                    \
    return self_of<Settings>(self)->get(#Name, out);                                      \
  };                                                                                      \
  v.put_##Name = [](I* self, BOOL value) -> HRESULT {                   \
    return self_of<Settings>(self)->put(#Name, value);                                    \
  }

const ICoreWebView2Settings9Vtbl settings_vtable = [] {
  using I = ICoreWebView2Settings9;
  auto v = make_vtable<ICoreWebView2Settings9Vtbl, I>();
  SETTING(IsScriptEnabled);
  SETTING(IsWebMessageEnabled);
  SETTING(AreDefaultScriptDialogsEnabled);
  SETTING(IsStatusBarEnabled);
  SETTING(AreDevToolsEnabled);
  SETTING(AreDefaultContextMenusEnabled);
  SETTING(AreHostObjectsAllowed);
  SETTING(IsZoomControlEnabled);
  SETTING(IsBuiltInErrorPageEnabled);
  SETTING(AreBrowserAcceleratorKeysEnabled);
  return v;
}();

struct Profile : Object {
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

const ICoreWebView2Profile8Vtbl profile_vtable = [] {
  using I = ICoreWebView2Profile8;
  auto v = make_vtable<ICoreWebView2Profile8Vtbl, I>();
  v.get_PreferredColorScheme = [](I* self, COREWEBVIEW2_PREFERRED_COLOR_SCHEME* out) -> HRESULT {
    *out = self_of<Profile>(self)->scheme;
    return S_OK;
  };
  v.put_PreferredColorScheme = [](I* self, COREWEBVIEW2_PREFERRED_COLOR_SCHEME value) -> HRESULT {
    UI_THREAD_ONLY();
    self_of<Profile>(self)->scheme = value;
    relay.send({"color-scheme", value == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK    ? "dark"
                                : value == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT ? "light"
                                                                                     : ""});
    return S_OK;
  };
  v.get_ProfileName = [](I*, LPWSTR* out) -> HRESULT { return copy_out("Default", out); };
  v.get_IsInPrivateModeEnabled = [](I*, BOOL* out) -> HRESULT {
    *out = FALSE;
    return S_OK;
  };
  return v;
}();

// --- the web view ----------------------------------------------------------------------------

struct Environment;

struct WebView : Object {
  Environment* environment = nullptr;
  Settings* settings = nullptr;
  Profile* profile = nullptr;
  std::string source = "about:blank";
  bool closed = false;
  Event<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  Event<ICoreWebView2ContentLoadingEventHandler> content_loading;
  Event<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  Event<ICoreWebView2SourceChangedEventHandler> source_changed;
  Event<ICoreWebView2WebMessageReceivedEventHandler> web_message_received;
  Event<ICoreWebView2PermissionRequestedEventHandler> permission_requested;
  Event<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;
  Event<ICoreWebView2ProcessFailedEventHandler> process_failed;
  Event<ICoreWebView2WebResourceRequestedEventHandler> web_resource_requested;
  Event<ICoreWebView2DocumentTitleChangedEventHandler> document_title_changed;
  std::vector<std::pair<std::string, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;

  ICoreWebView2* as_interface() { return reinterpret_cast<ICoreWebView2*>(this); }
  void on_line(const Fields& fields);
  void clear() {
    navigation_starting.clear();
    content_loading.clear();
    navigation_completed.clear();
    source_changed.clear();
    web_message_received.clear();
    permission_requested.clear();
    new_window_requested.clear();
    process_failed.clear();
    web_resource_requested.clear();
    document_title_changed.clear();
  }
  ~WebView() {
    clear();
    if (settings) release(settings);
    if (profile) release(profile);
  }
};

#define EVENT(Name, member, Handler)                                                                    \
  v.add_##Name = [](I* self, Handler* handler, EventRegistrationToken* token) -> HRESULT { \
    return self_of<WebView>(self)->member.add(handler, token);                                         \
  };                                                                                                   \
  v.remove_##Name = [](I* self, EventRegistrationToken token) -> HRESULT {           \
    return self_of<WebView>(self)->member.remove(token);                                               \
  }

const ICoreWebView2_27Vtbl webview_vtable = [] {
  using I = ICoreWebView2_27;
  auto v = make_vtable<ICoreWebView2_27Vtbl, I>();
  EVENT(NavigationStarting, navigation_starting, ICoreWebView2NavigationStartingEventHandler);
  EVENT(ContentLoading, content_loading, ICoreWebView2ContentLoadingEventHandler);
  EVENT(NavigationCompleted, navigation_completed, ICoreWebView2NavigationCompletedEventHandler);
  EVENT(SourceChanged, source_changed, ICoreWebView2SourceChangedEventHandler);
  EVENT(WebMessageReceived, web_message_received, ICoreWebView2WebMessageReceivedEventHandler);
  EVENT(PermissionRequested, permission_requested, ICoreWebView2PermissionRequestedEventHandler);
  EVENT(NewWindowRequested, new_window_requested, ICoreWebView2NewWindowRequestedEventHandler);
  EVENT(ProcessFailed, process_failed, ICoreWebView2ProcessFailedEventHandler);
  EVENT(WebResourceRequested, web_resource_requested, ICoreWebView2WebResourceRequestedEventHandler);
  EVENT(DocumentTitleChanged, document_title_changed, ICoreWebView2DocumentTitleChangedEventHandler);
  v.get_Settings = [](I* self, ICoreWebView2Settings** out) -> HRESULT {
    UI_THREAD_ONLY();
    auto* settings = self_of<WebView>(self)->settings;
    ++settings->references;
    *out = reinterpret_cast<ICoreWebView2Settings*>(settings);
    return S_OK;
  };
  v.get_Profile = [](I* self, ICoreWebView2Profile** out) -> HRESULT {
    UI_THREAD_ONLY();
    auto* profile = self_of<WebView>(self)->profile;
    ++profile->references;
    *out = reinterpret_cast<ICoreWebView2Profile*>(profile);
    return S_OK;
  };
  v.get_Source = [](I* self, LPWSTR* out) -> HRESULT {
    UI_THREAD_ONLY();
    return copy_out(self_of<WebView>(self)->source, out);
  };
  v.Navigate = [](I* self, LPCWSTR uri) -> HRESULT {
    UI_THREAD_ONLY();
    if (self_of<WebView>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (uri == nullptr || uri[0] == L'\0') return E_INVALIDARG;
    relay.send({"navigate", utf8(uri)});
    return S_OK;
  };
  v.Reload = [](I*) -> HRESULT {
    UI_THREAD_ONLY();
    relay.send({"reload"});
    return S_OK;
  };
  v.AddScriptToExecuteOnDocumentCreated =
      [](I*, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done)
      -> HRESULT {
    UI_THREAD_ONLY();
    if (script == nullptr) return E_INVALIDARG;
    const std::string id = next_id();
    add_ref(done);
    waiting["script-added " + id] = [done](const Fields& fields) mutable {
      if (done == nullptr) return;
      const HRESULT result = fields[2] == "S_OK" ? S_OK : E_FAIL;
      const std::wstring identifier = utf16(fields.size() > 3 ? fields[3] : "");
      done->lpVtbl->Invoke(done, result, identifier.c_str());
      drop(done);
    };
    relay.send({"script", id, utf8(script)});
    return S_OK;
  };
  v.RemoveScriptToExecuteOnDocumentCreated = [](I*, LPCWSTR id) -> HRESULT {
    UI_THREAD_ONLY();
    relay.send({"remove-script", utf8(id)});
    return S_OK;
  };
  v.ExecuteScript = [](I*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
    UI_THREAD_ONLY();
    if (script == nullptr) return E_INVALIDARG;
    const std::string id = next_id();
    add_ref(done);
    waiting["executed " + id] = [done](const Fields& fields) mutable {
      if (done == nullptr) return;
      const std::wstring json = utf16(fields.size() > 3 ? fields[3] : "null");
      done->lpVtbl->Invoke(done, fields[2] == "S_OK" ? S_OK : E_FAIL, json.c_str());
      drop(done);
    };
    relay.send({"execute", id, utf8(script)});
    return S_OK;
  };
  v.PostWebMessageAsJson = [](I*, LPCWSTR json) -> HRESULT {
    UI_THREAD_ONLY();
    if (json == nullptr) return E_INVALIDARG;
    relay.send({"post-json", utf8(json)});
    return S_OK;
  };
  v.PostWebMessageAsString = [](I*, LPCWSTR text) -> HRESULT {
    UI_THREAD_ONLY();
    if (text == nullptr) return E_INVALIDARG;
    relay.send({"post-string", utf8(text)});
    return S_OK;
  };
  v.AddWebResourceRequestedFilter = [](I*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    UI_THREAD_ONLY();
    if (uri == nullptr) return E_INVALIDARG;
    relay.send({"filter-add", utf8(uri), std::to_string(static_cast<int>(context))});
    return S_OK;
  };
  v.RemoveWebResourceRequestedFilter = [](I*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
    UI_THREAD_ONLY();
    if (uri == nullptr) return E_INVALIDARG;
    relay.send({"filter-remove", utf8(uri), std::to_string(static_cast<int>(context))});
    return S_OK;
  };
  v.OpenDevToolsWindow = [](I* self) -> HRESULT {
    UI_THREAD_ONLY();
    BOOL enabled = FALSE;
    self_of<WebView>(self)->settings->get("AreDevToolsEnabled", &enabled);
    note(enabled ? "DevTools window requested (none is shown)" : "DevTools window refused: AreDevToolsEnabled is off");
    return S_OK;
  };
  return v;
}();

void WebView::on_line(const Fields& f) {
  const std::string& verb = f[0];
  if (closed) return;
  if (verb == "source" && f.size() > 1) {
    source = f[1];
  } else if (verb == "navigation-starting" && f.size() > 5) {
    auto* args = make<NavigationStarting>(&navigation_starting_vtable, "ICoreWebView2NavigationStartingEventArgs",
                                          {&IID_ICoreWebView2NavigationStartingEventArgs,
                                           &IID_ICoreWebView2NavigationStartingEventArgs2,
                                           &IID_ICoreWebView2NavigationStartingEventArgs3});
    args->uri = f[2];
    args->navigation = std::stoull(f[3]);
    args->redirected = f[4] == "1";
    args->user_initiated = false;
    navigation_starting.raise(as_interface(), reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
    args->expired = true;
    relay.send({"navigation-result", f[1], args->cancel ? "1" : "0"});
    release(args);
  } else if (verb == "content-loading") {
    auto* args = make<ContentLoading>(&content_loading_vtable, "ICoreWebView2ContentLoadingEventArgs",
                                      {&IID_ICoreWebView2ContentLoadingEventArgs});
    content_loading.raise(as_interface(), reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
    args->expired = true;
    release(args);
  } else if (verb == "navigation-completed") {
    auto* args = make<NavigationCompleted>(&navigation_completed_vtable, "ICoreWebView2NavigationCompletedEventArgs",
                                           {&IID_ICoreWebView2NavigationCompletedEventArgs});
    args->success = f.size() < 2 || f[1] == "1";
    navigation_completed.raise(as_interface(), reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
    args->expired = true;
    release(args);
  } else if (verb == "message" && f.size() > 4) {
    BOOL enabled = TRUE;
    settings->get("IsWebMessageEnabled", &enabled);
    if (!enabled) return;
    auto* args = make<WebMessage>(&web_message_vtable, "ICoreWebView2WebMessageReceivedEventArgs",
                                  {&IID_ICoreWebView2WebMessageReceivedEventArgs,
                                   &IID_ICoreWebView2WebMessageReceivedEventArgs2});
    args->source = f[1];
    args->json = f[2];
    args->is_string = f[3] == "1";
    args->text = f[4];
    web_message_received.raise(as_interface(), reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
    args->expired = true;
    release(args);
  } else if (verb == "permission" && f.size() > 3) {
    auto* args = make<PermissionRequest>(&permission_vtable, "ICoreWebView2PermissionRequestedEventArgs",
                                         {&IID_ICoreWebView2PermissionRequestedEventArgs,
                                          &IID_ICoreWebView2PermissionRequestedEventArgs2,
                                          &IID_ICoreWebView2PermissionRequestedEventArgs3});
    args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::stoi(f[2]));
    args->uri = f[3];
    const std::string id = f[1];
    raise<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2, ICoreWebView2PermissionRequestedEventArgs>(
        permission_requested, as_interface(), args, [args, id] {
          relay.send({"permission-result", id, std::to_string(static_cast<int>(args->state))});
        });
    release(args);
  } else if (verb == "new-window" && f.size() > 3) {
    auto* args = make<NewWindowRequest>(&new_window_vtable, "ICoreWebView2NewWindowRequestedEventArgs",
                                        {&IID_ICoreWebView2NewWindowRequestedEventArgs,
                                         &IID_ICoreWebView2NewWindowRequestedEventArgs2,
                                         &IID_ICoreWebView2NewWindowRequestedEventArgs3});
    args->uri = f[2];
    args->user_initiated = f[3] == "1";
    const std::string id = f[1];
    raise<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2, ICoreWebView2NewWindowRequestedEventArgs>(
        new_window_requested, as_interface(), args, [args, id] {
          if (args->new_window != nullptr) note("NewWindow set by the host: not supported, handled as unhandled");
          const bool handled = args->handled && args->new_window == nullptr;
          note("NewWindowRequested " + args->uri + (handled ? ": handled" : ": not handled, the runtime's own window opens"));
          relay.send({"new-window-result", id, handled ? "1" : "0"});
        });
    release(args);
  } else if (verb == "process-failed" && f.size() > 1) {
    auto* args = make<ProcessFailure>(&process_failed_vtable, "ICoreWebView2ProcessFailedEventArgs",
                                      {&IID_ICoreWebView2ProcessFailedEventArgs});
    args->kind = f[1] == "browser" ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                   : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    // On the exe's standard error, so a test sees the failure was reported whether or not
    // the host handles it.
    note(std::string("ProcessFailed: ") + (f[1] == "browser" ? "browser" : "render") + " process exited, " +
         std::to_string(process_failed.handlers.size()) + " handler(s)");
    process_failed.raise(as_interface(), reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
    args->expired = true;
    release(args);
  } else if (verb == "resource-requested" && f.size() > 5) {
    auto* request = make<Request>(&request_vtable, "ICoreWebView2WebResourceRequest", {&IID_ICoreWebView2WebResourceRequest});
    request->uri = f[2];
    request->method = f[3];
    request->headers = make_response_headers(f[4]);
    auto* args = make<ResourceRequested>(&resource_requested_vtable, "ICoreWebView2WebResourceRequestedEventArgs",
                                         {&IID_ICoreWebView2WebResourceRequestedEventArgs});
    args->request = request;
    args->context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(std::stoi(f[5]));
    const std::string id = f[1];
    raise<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2, ICoreWebView2WebResourceRequestedEventArgs>(
        web_resource_requested, as_interface(), args, [args, id] {
          Response* response = args->response;
          if (response == nullptr) {
            relay.send({"resource-result", id, "continue"});
            return;
          }
          std::string headers;
          for (auto& [header, value] : response->headers->items) headers += header + ": " + value + "\r\n";
          relay.send({"resource-result", id, "fulfill", std::to_string(response->status), response->reason, headers,
                      base64(read_all(response->content))});
        });
    release(args);
  }
}

// --- the controller ----------------------------------------------------------------------------

// The view's own child window over the bounds, as the runtime has one: the mouse's back and
// forward buttons pressed on it reach the page, and Chromium moves its history on them.
LRESULT CALLBACK view_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
    handle_line({key_line, std::to_string(reinterpret_cast<std::uintptr_t>(window)), std::to_string(message),
                 std::to_string(wparam), std::to_string(lparam)});
    return 0;
  }
  if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    relay.send({"mouse", message == WM_XBUTTONDOWN ? "down" : "up",
                GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? "back" : "forward", std::to_string(x), std::to_string(y)});
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND create_view_window(HWND parent, const RECT& bounds) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = view_window;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = L"WebView2StandInView";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, window_class.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left,
                         bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
                         window_class.hInstance, nullptr);
}

struct Controller : Object {
  WebView* webview = nullptr;
  HWND parent = nullptr;
  HWND view = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  double zoom = 1.0;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  Event<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed;
  ~Controller() {
    accelerator_key_pressed.clear();
    if (view) DestroyWindow(view);
    if (webview) release(webview);
  }
};

const ICoreWebView2Controller4Vtbl controller_vtable = [] {
  using I = ICoreWebView2Controller4;
  auto v = make_vtable<ICoreWebView2Controller4Vtbl, I>();
  v.get_IsVisible = [](I* self, BOOL* out) -> HRESULT {
    *out = self_of<Controller>(self)->visible;
    return S_OK;
  };
  v.put_IsVisible = [](I* self, BOOL value) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    controller->visible = value;
    if (controller->view) ShowWindow(controller->view, value ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  };
  v.get_Bounds = [](I* self, RECT* out) -> HRESULT {
    *out = self_of<Controller>(self)->bounds;
    return S_OK;
  };
  v.put_Bounds = [](I* self, RECT bounds) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    controller->bounds = bounds;
    if (controller->view) {
      MoveWindow(controller->view, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    }
    relay.send({"bounds", std::to_string(bounds.right - bounds.left), std::to_string(bounds.bottom - bounds.top)});
    return S_OK;
  };
  v.get_ZoomFactor = [](I* self, double* out) -> HRESULT {
    *out = self_of<Controller>(self)->zoom;
    return S_OK;
  };
  v.put_ZoomFactor = [](I* self, double value) -> HRESULT {
    self_of<Controller>(self)->zoom = value;
    return S_OK;
  };
  // The view's window takes the keyboard focus, so keys pressed reach the web view.
  v.MoveFocus = [](I* self, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    UI_THREAD_ONLY();
    if (HWND view = self_of<Controller>(self)->view) SetFocus(view);
    return S_OK;
  };
  v.add_AcceleratorKeyPressed = [](I* self, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                   EventRegistrationToken* token) -> HRESULT {
    return self_of<Controller>(self)->accelerator_key_pressed.add(handler, token);
  };
  v.remove_AcceleratorKeyPressed = [](I* self, EventRegistrationToken token) -> HRESULT {
    return self_of<Controller>(self)->accelerator_key_pressed.remove(token);
  };
  v.get_ParentWindow = [](I* self, HWND* out) -> HRESULT {
    *out = self_of<Controller>(self)->parent;
    return S_OK;
  };
  v.put_ParentWindow = [](I* self, HWND value) -> HRESULT {
    self_of<Controller>(self)->parent = value;
    return S_OK;
  };
  v.NotifyParentWindowPositionChanged = [](I*) -> HRESULT {
    UI_THREAD_ONLY();
    return S_OK;
  };
  v.Close = [](I* self) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    auto* webview = controller->webview;
    if (webview->closed) return S_OK;
    webview->closed = true;
    if (controller->view) DestroyWindow(controller->view);
    controller->view = nullptr;
    webview->clear();  // the runtime drops every handler on Close
    controller->accelerator_key_pressed.clear();
    relay.send({"close"});
    return S_OK;
  };
  v.get_CoreWebView2 = [](I* self, ICoreWebView2** out) -> HRESULT {
    UI_THREAD_ONLY();
    auto* webview = self_of<Controller>(self)->webview;
    if (webview->closed) {
      *out = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    ++webview->references;
    *out = webview->as_interface();
    return S_OK;
  };
  v.get_DefaultBackgroundColor = [](I* self, COREWEBVIEW2_COLOR* out) -> HRESULT {
    *out = self_of<Controller>(self)->background;
    return S_OK;
  };
  v.put_DefaultBackgroundColor = [](I* self, COREWEBVIEW2_COLOR color) -> HRESULT {
    UI_THREAD_ONLY();
    // Only fully opaque or fully transparent colours are accepted.
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    self_of<Controller>(self)->background = color;
    relay.send({"background", std::to_string(color.A), std::to_string(color.R), std::to_string(color.G),
                std::to_string(color.B)});
    return S_OK;
  };
  return v;
}();

// Whether the runtime raises AcceleratorKeyPressed for a key, as documented: while Ctrl or
// Alt is held, or for a key that types no character; never for Shift, always for Escape.
bool is_accelerator(UINT key) {
  if (key == VK_ESCAPE) return true;
  if (key == VK_SHIFT || key == VK_LSHIFT || key == VK_RSHIFT) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return true;
  return MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0;
}

// A key on the view's window: AcceleratorKeyPressed first, then (unless handled) the page
// gets the key, and the browser's own accelerator runs unless the handler turned it off.
// Of the browser accelerators only reload (F5, Ctrl+R; with Shift or Ctrl+F5 bypassing
// the cache) is carried out; it runs whatever the page does with the key.
void key_on_view(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (controller == nullptr || controller->webview == nullptr || controller->webview->closed) return;
  const UINT key = static_cast<UINT>(wparam);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
  bool handled = false, browser_key_enabled = true;
  ++controller->references;  // a handler may close and let go of the controller
  if (is_accelerator(key)) {
    auto* args = make<AcceleratorKey>(&accelerator_key_vtable, "ICoreWebView2AcceleratorKeyPressedEventArgs",
                                      {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs,
                                       &IID_ICoreWebView2AcceleratorKeyPressedEventArgs2});
    args->kind = message == WM_KEYDOWN     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN
                 : message == WM_KEYUP     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
                 : message == WM_SYSKEYDOWN ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                            : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    args->virtual_key = key;
    args->lparam = static_cast<INT>(lparam);
    controller->webview->settings->get("AreBrowserAcceleratorKeysEnabled", &args->browser_key_enabled);
    controller->accelerator_key_pressed.raise(reinterpret_cast<ICoreWebView2Controller*>(controller),
                                              reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    handled = args->handled != FALSE;
    browser_key_enabled = args->browser_key_enabled != FALSE;
    args->expired = true;
    note("AcceleratorKeyPressed " + std::to_string(key) + (down ? " down" : " up") + (handled ? ": handled" : "") +
         (browser_key_enabled ? "" : ": browser key off"));
    release(args);
  }
  const bool closed = controller->webview->closed;
  release(controller);
  if (handled || closed) return;
  const int modifiers = (alt ? 1 : 0) | (control ? 2 : 0) | (shift ? 8 : 0);
  relay.send({"key", down ? "down" : "up", std::to_string(key), std::to_string(modifiers)});
  const bool reload = key == VK_F5 || (key == 'R' && control);
  if (down && reload && !alt && browser_key_enabled) {
    relay.send({"browser-reload", shift || (key == VK_F5 && control) ? "1" : "0"});
  }
}

// --- the environment ---------------------------------------------------------------------------

struct Environment : Object {
  std::string version;
  std::string user_data_folder;
  WebView* webview = nullptr;  // the one web view; not owned
};

const ICoreWebView2Environment14Vtbl environment_vtable = [] {
  using I = ICoreWebView2Environment14;
  auto v = make_vtable<ICoreWebView2Environment14Vtbl, I>();
  v.CreateCoreWebView2Controller =
      [](I* self, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    UI_THREAD_ONLY();
    auto* environment = self_of<Environment>(self);
    if (done == nullptr) return E_POINTER;
    if (environment->webview != nullptr) {
      note("a second web view in one environment is not offered");
      return E_NOTIMPL;
    }
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto* controller = make<Controller>(&controller_vtable, "ICoreWebView2Controller",
                                        {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                         &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
    controller->parent = parent;
    auto* webview = make<WebView>(&webview_vtable, "ICoreWebView2",
                                  {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                                   &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                                   &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11,
                                   &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14,
                                   &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
                                   &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                                   &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23,
                                   &IID_ICoreWebView2_24, &IID_ICoreWebView2_25, &IID_ICoreWebView2_26,
                                   &IID_ICoreWebView2_27});
    webview->environment = environment;
    webview->settings = make<Settings>(&settings_vtable, "ICoreWebView2Settings",
                                       {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                                        &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                                        &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9});
    webview->profile = make<Profile>(&profile_vtable, "ICoreWebView2Profile",
                                     {&IID_ICoreWebView2Profile, &IID_ICoreWebView2Profile2, &IID_ICoreWebView2Profile3,
                                      &IID_ICoreWebView2Profile4, &IID_ICoreWebView2Profile5, &IID_ICoreWebView2Profile6,
                                      &IID_ICoreWebView2Profile7, &IID_ICoreWebView2Profile8});
    controller->webview = webview;
    environment->webview = webview;
    RECT client{};
    GetClientRect(parent, &client);
    controller->bounds = client;
    controller->view = create_view_window(parent, client);
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    add_ref(done);
    waiting["controller-ready"] = [done, controller](const Fields&) mutable {
      done->lpVtbl->Invoke(done, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
      release(controller);
      drop(done);
    };
    relay.send({"controller", std::to_string(client.right - client.left), std::to_string(client.bottom - client.top)});
    return S_OK;
  };
  v.CreateWebResourceResponse = [](I*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                   ICoreWebView2WebResourceResponse** out) -> HRESULT {
    UI_THREAD_ONLY();
    if (out == nullptr) return E_POINTER;
    auto* response = make<Response>(&response_vtable, "ICoreWebView2WebResourceResponse",
                                    {&IID_ICoreWebView2WebResourceResponse});
    add_ref(content);
    response->content = content;
    response->status = status;
    response->reason = utf8(reason);
    response->headers = make_response_headers(utf8(headers));
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  v.get_BrowserVersionString = [](I* self, LPWSTR* out) -> HRESULT {
    return copy_out(self_of<Environment>(self)->version, out);
  };
  v.get_UserDataFolder = [](I* self, LPWSTR* out) -> HRESULT {
    return copy_out(self_of<Environment>(self)->user_data_folder, out);
  };
  v.add_NewBrowserVersionAvailable = [](I*, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                        EventRegistrationToken* token) -> HRESULT {
    token->value = 0;  // never raised: the stand-in's browser is not updated while it runs
    return S_OK;
  };
  v.remove_NewBrowserVersionAvailable = [](I*, EventRegistrationToken) -> HRESULT { return S_OK; };
  return v;
}();

void dispatch_line(const Fields& fields) {
  const std::string& verb = fields[0];
  const std::string key = fields.size() > 1 ? verb + " " + fields[1] : verb;
  for (const auto& candidate : {key, verb}) {
    auto found = waiting.find(candidate);
    if (found != waiting.end()) {
      auto call = std::move(found->second);
      waiting.erase(found);
      call(fields);
      return;
    }
  }
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  if (environment_variable(L"QUENLIX_WEBVIEW2_STANDIN").empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string value = environment_variable(L"QUENLIX_WEBVIEW2_STANDIN_VERSION");
  return copy_out(value.empty() ? "131.0.2903.40" : value, version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_POINTER;
  if (relay.socket != INVALID_SOCKET) {
    note("a second environment is not offered");
    return E_NOTIMPL;
  }
  std::string arguments;
  if (options != nullptr) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(options->lpVtbl->get_AdditionalBrowserArguments(options, &text)) && text != nullptr) {
      arguments = utf8(text);
      CoTaskMemFree(text);
    }
  }
  if (HRESULT connected = connect_relay(); FAILED(connected)) return connected;
  auto* environment = make<Environment>(&environment_vtable, "ICoreWebView2Environment",
                                        {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                                         &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                                         &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                                         &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8,
                                         &IID_ICoreWebView2Environment9, &IID_ICoreWebView2Environment10,
                                         &IID_ICoreWebView2Environment11, &IID_ICoreWebView2Environment12,
                                         &IID_ICoreWebView2Environment13, &IID_ICoreWebView2Environment14});
  environment->user_data_folder = utf8(user_data_folder);
  relay.on_line = [environment](const Fields& fields) {
    dispatch_line(fields);
    if (environment->webview != nullptr) environment->webview->on_line(fields);
  };
  relay.on_closed = [environment] {
    note("the relay closed its connection");
    if (environment->webview != nullptr) environment->webview->on_line({"process-failed", "browser"});
  };
  add_ref(done);
  auto finish = [done, environment](const Fields& fields) mutable {
    if (fields[0] == "environment-ready") {
      environment->version = fields.size() > 1 ? fields[1] : "";
      done->lpVtbl->Invoke(done, S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment));
    } else {
      note("the browser did not start: " + (fields.size() > 1 ? fields[1] : std::string()));
      done->lpVtbl->Invoke(done, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
    }
    drop(done);
    waiting.erase("environment-ready");
    waiting.erase("environment-failed");
  };
  waiting["environment-ready"] = finish;
  waiting["environment-failed"] = finish;
  relay.send({"environment", arguments});
  return S_OK;
}
