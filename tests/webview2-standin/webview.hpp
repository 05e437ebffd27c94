#pragma once
// The WebView2 stand-in: the web view (ICoreWebView2).
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "line_protocol.hpp"
#include "settings.hpp"

namespace standin {

struct Environment;

struct WebView : Object {
  // Not released by the destructor, unlike settings and profile.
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

  // The cast adjusts nothing, so the object's first word must be the pointer to the COM function
  // table; a member or virtual table placed ahead of it would break every call.
  ICoreWebView2* as_interface() { return reinterpret_cast<ICoreWebView2*>(this); }
  void on_line(const Fields& fields);
  void clear();  // drops every handler
  ~WebView() {
    clear();
    // Null until assigned, so a view destroyed half set up skips the release.
    if (settings) release(settings);
    if (profile) release(profile);
  }
};

extern const ICoreWebView2_27Vtbl webview_vtable;

}  // namespace standin
