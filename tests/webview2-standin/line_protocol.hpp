#pragma once
// The WebView2 stand-in: the line protocol with relay.js (protocol.md): fields, the
// connection, and the relay's answers awaited by id. A reader thread posts each line to a
// message-only window, which brings it to the UI thread one callback at a time.
#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace standin {

using Fields = std::vector<std::string>;

// The connection to the relay and the UI thread it reports to.
struct Relay {
  SOCKET socket = INVALID_SOCKET;
  HWND window = nullptr;
  DWORD ui_thread = 0;
  std::function<void(const Fields&)> on_line;
  std::function<void()> on_closed;

  void send(const Fields& fields);
};
extern Relay relay;

std::string environment_variable(const wchar_t* name);
// Connects to the relay QUENLIX_WEBVIEW2_STANDIN names; the calling thread is the UI thread.
HRESULT connect_relay();

// Every method the host calls, and every handler we raise, belongs on the UI thread.
bool on_ui_thread(const char* what);
#define UI_THREAD_ONLY() \
  if (!on_ui_thread(__func__)) return RPC_E_WRONG_THREAD

// A key on the view's window, taken as one of the runtime's callbacks: it waits for the
// one running now, in order with the relay's lines. key_on_view (controller.cpp) handles it.
void key_arrived(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void key_on_view(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Pending answers of the relay, by id.
extern std::map<std::string, std::function<void(const Fields&)>> waiting;
std::string next_id();
// Runs and forgets the answer awaited for a line ("VERB ID", else "VERB"), if there is one.
void dispatch_line(const Fields& fields);

}  // namespace standin
