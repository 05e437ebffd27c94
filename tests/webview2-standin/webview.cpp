// The WebView2 stand-in: the web view (webview.hpp).
#include "webview.hpp"

#include "event_args.hpp"
#include "text.hpp"
#include "web_resources.hpp"

namespace standin {

// Empties the same ten handler lists that webview_vtable fills through EVENT. An event added there
// needs its line here too, or its registrations outlast the clearing.
void WebView::clear() {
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
    // This reference is the caller's to release; the view keeps its own.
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
    // Answers from the last address stored by source_line. Navigate does not touch it, so right
    // after Navigate this is still the old address.
    return copy_out(self_of<WebView>(self)->source, out);
  };
  v.Navigate = [](I* self, LPCWSTR uri) -> HRESULT {
    UI_THREAD_ONLY();
    // A closed view is reported before the address is looked at, so even a bad address gets the
    // invalid state error here.
    if (self_of<WebView>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (uri == nullptr || uri[0] == L'\0') return E_INVALIDARG;
    // S_OK means only that the request went to the relay. How the navigation goes comes back later
    // as lines for on_line.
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
    // The call returns before the answer is there, so done needs a reference of its own until the
    // callback has run and dropped it.
    add_ref(done);
    // The callback is stored before the request is sent, so the answer cannot come in without
    // finding it. The id in the key keeps calls under way at the same time apart: with id 7 the
    // key is "script-added 7".
    waiting["script-added " + id] = [done](const Fields& fields) mutable {
      if (done == nullptr) return;
      const HRESULT result = fields[2] == "S_OK" ? S_OK : E_FAIL;
      // A failed call may come back without a fourth field. The host then gets an empty
      // identifier, not a null pointer, along with E_FAIL.
      const std::wstring identifier = utf16(fields.size() > 3 ? fields[3] : "");
      done->lpVtbl->Invoke(done, result, identifier.c_str());
      drop(done);
    };
    relay.send({"script", id, utf8(script)});
    return S_OK;
  };
  v.RemoveScriptToExecuteOnDocumentCreated = [](I*, LPCWSTR id) -> HRESULT {
    UI_THREAD_ONLY();
    // A null id is not refused here: utf8 turns it into an empty field.
    relay.send({"remove-script", utf8(id)});
    return S_OK;
  };
  v.ExecuteScript = [](I*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) -> HRESULT {
    UI_THREAD_ONLY();
    if (script == nullptr) return E_INVALIDARG;
    const std::string id = next_id();
    add_ref(done);
    // Works like the "script-added" entry above, under its own verb, so the two kinds of answer
    // cannot be mixed up.
    waiting["executed " + id] = [done](const Fields& fields) mutable {
      if (done == nullptr) return;
      // Without a result field the host gets the JSON text null, so what it receives still parses
      // as JSON.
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
    // The text is passed on as it is; whether it is valid JSON is not checked here.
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
    // The context travels as the decimal value of the enum, and resource_requested_line turns the
    // number in f[5] back in the same way.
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
    // Starting from FALSE counts the setting as off if get leaves it unfilled; message_line starts
    // from TRUE for the opposite default.
    BOOL enabled = FALSE;
    self_of<WebView>(self)->settings->get("AreDevToolsEnabled", &enabled);
    // The host gets S_OK in both cases, so only this log line tells a refusal from a request that
    // was allowed.
    note(enabled ? "DevTools window requested (none is shown)" : "DevTools window refused: AreDevToolsEnabled is off");
    return S_OK;
  };
  return v;
}();

namespace {

void source_line(WebView& view, const Fields& f) {
  view.source = f[1];
}

// Asks the host whether a navigation may go on. The answer carries f[1] back, so the relay can
// match it to its question, and it is sent even when no handler is registered.
void navigation_starting_line(WebView& view, const Fields& f) {
  auto* args = make<NavigationStarting>(&navigation_starting_vtable, "ICoreWebView2NavigationStartingEventArgs",
                                        {&IID_ICoreWebView2NavigationStartingEventArgs,
                                         &IID_ICoreWebView2NavigationStartingEventArgs2,
                                         &IID_ICoreWebView2NavigationStartingEventArgs3});
  args->uri = f[2];
  // std::stoull throws on text that does not start with a number, so the relay must send a decimal
  // number here.
  args->navigation = std::stoull(f[3]);
  args->redirected = f[4] == "1";
  args->user_initiated = false;
  view.navigation_starting.raise(view.as_interface(), reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  // The host may have kept a reference, in which case args outlives the release below. Marking it
  // expired first lets later calls on it be refused.
  args->expired = true;
  // cancel is read as soon as raise returns, so a handler has to set it before it returns; this
  // event has no deferral.
  relay.send({"navigation-result", f[1], args->cancel ? "1" : "0"});
  release(args);
}

void content_loading_line(WebView& view, const Fields&) {
  auto* args = make<ContentLoading>(&content_loading_vtable, "ICoreWebView2ContentLoadingEventArgs",
                                    {&IID_ICoreWebView2ContentLoadingEventArgs});
  view.content_loading.raise(view.as_interface(), reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(args));
  args->expired = true;
  release(args);
}

void navigation_completed_line(WebView& view, const Fields& f) {
  auto* args = make<NavigationCompleted>(&navigation_completed_vtable, "ICoreWebView2NavigationCompletedEventArgs",
                                         {&IID_ICoreWebView2NavigationCompletedEventArgs});
  // The result field is optional, as the table below asks for the verb alone: a bare
  // "navigation-completed" counts as success, and one followed by "0" as failure.
  args->success = f.size() < 2 || f[1] == "1";
  view.navigation_completed.raise(view.as_interface(), reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
  args->expired = true;
  release(args);
}

void message_line(WebView& view, const Fields& f) {
  BOOL enabled = TRUE;
  view.settings->get("IsWebMessageEnabled", &enabled);
  // With web messages switched off the message is dropped for good; it is not held back until the
  // setting is on again.
  if (!enabled) return;
  auto* args = make<WebMessage>(&web_message_vtable, "ICoreWebView2WebMessageReceivedEventArgs",
                                {&IID_ICoreWebView2WebMessageReceivedEventArgs,
                                 &IID_ICoreWebView2WebMessageReceivedEventArgs2});
  args->source = f[1];
  args->json = f[2];
  // The JSON form is kept for strings too. f[4] has to be present even when the message is no
  // string, because the table asks for five fields.
  args->is_string = f[3] == "1";
  args->text = f[4];
  view.web_message_received.raise(view.as_interface(), reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
  args->expired = true;
  release(args);
}

void permission_line(WebView& view, const Fields& f) {
  auto* args = make<PermissionRequest>(&permission_vtable, "ICoreWebView2PermissionRequestedEventArgs",
                                       {&IID_ICoreWebView2PermissionRequestedEventArgs,
                                        &IID_ICoreWebView2PermissionRequestedEventArgs2,
                                        &IID_ICoreWebView2PermissionRequestedEventArgs3});
  args->kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(std::stoi(f[2]));
  args->uri = f[3];
  // Copied out of f, because with a deferral the answer may be sent after this function has
  // returned and the line is gone.
  const std::string id = f[1];
  // The closure sends the answer once the host is done, so state is read then and not when the
  // handler returns. It holds args as a plain pointer without a reference, so args must stay alive
  // until it has run.
  raise<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2, ICoreWebView2PermissionRequestedEventArgs>(
      view.permission_requested, view.as_interface(), args, [args, id] {
        relay.send({"permission-result", id, std::to_string(static_cast<int>(args->state))});
      });
  release(args);
}

void new_window_line(WebView& view, const Fields& f) {
  auto* args = make<NewWindowRequest>(&new_window_vtable, "ICoreWebView2NewWindowRequestedEventArgs",
                                      {&IID_ICoreWebView2NewWindowRequestedEventArgs,
                                       &IID_ICoreWebView2NewWindowRequestedEventArgs2,
                                       &IID_ICoreWebView2NewWindowRequestedEventArgs3});
  args->uri = f[2];
  args->user_initiated = f[3] == "1";
  const std::string id = f[1];
  raise<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2, ICoreWebView2NewWindowRequestedEventArgs>(
      view.new_window_requested, view.as_interface(), args, [args, id] {
        // A window supplied by the host overrides its handled flag: with handled set and
        // new_window not null, the relay still gets "0".
        if (args->new_window != nullptr) note("NewWindow set by the host: not supported, handled as unhandled");
        const bool handled = args->handled && args->new_window == nullptr;
        note("NewWindowRequested " + args->uri + (handled ? ": handled" : ": not handled, the runtime's own window opens"));
        relay.send({"new-window-result", id, handled ? "1" : "0"});
      });
  release(args);
}

void process_failed_line(WebView& view, const Fields& f) {
  auto* args = make<ProcessFailure>(&process_failed_vtable, "ICoreWebView2ProcessFailedEventArgs",
                                    {&IID_ICoreWebView2ProcessFailedEventArgs});
  // Whatever is not "browser" counts as the render process, in the log line too.
  args->kind = f[1] == "browser" ? COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
                                 : COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  // On the exe's standard error, so a test sees the failure was reported whether or not
  // the host handles it.
  note(std::string("ProcessFailed: ") + (f[1] == "browser" ? "browser" : "render") + " process exited, " +
       std::to_string(view.process_failed.handlers.size()) + " handler(s)");
  // The line above is written and flushed first, so it is in the log even if a handler ends the
  // process, and its count is the one from before handlers could add or remove any.
  view.process_failed.raise(view.as_interface(), reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
  args->expired = true;
  release(args);
}

void resource_requested_line(WebView& view, const Fields& f) {
  auto* request = make<Request>(&request_vtable, "ICoreWebView2WebResourceRequest", {&IID_ICoreWebView2WebResourceRequest});
  request->uri = f[2];
  request->method = f[3];
  // The parser made for response headers serves here as well, since f[4] holds the same "Name:
  // value" lines.
  request->headers = make_response_headers(f[4]);
  auto* args = make<ResourceRequested>(&resource_requested_vtable, "ICoreWebView2WebResourceRequestedEventArgs",
                                       {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  // Hands over the only reference to request. The destructor of args releases it, so it must not
  // be released here as well.
  args->request = request;
  args->context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(std::stoi(f[5]));
  const std::string id = f[1];
  raise<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2, ICoreWebView2WebResourceRequestedEventArgs>(
      view.web_resource_requested, view.as_interface(), args, [args, id] {
        Response* response = args->response;
        // No response from the host means that the request goes its normal way.
        if (response == nullptr) {
          relay.send({"resource-result", id, "continue"});
          return;
        }
        std::string headers;
        // Writes the headers back in the form make_response_headers reads, a repeated name once
        // for each item.
        for (auto& [header, value] : response->headers->items) headers += header + ": " + value + "\r\n";
        // The body may hold any bytes, so it goes as base64 within the text fields. read_all
        // rewinds the stream first, so the position the host left it at does not matter.
        relay.send({"resource-result", id, "fulfill", std::to_string(response->status), response->reason, headers,
                    base64(read_all(response->content))});
      });
  release(args);
}

// The relay's lines for the web view: a line with fewer fields than its verb comes with is
// ignored.
struct LineHandler {
  const char* verb;
  // The least size of the line, the verb included: 5 for "message" makes f[4] the last field its
  // handler may read unchecked. A handler that reads further needs a higher number here or a size
  // check of its own.
  std::size_t fields;
  void (*handle)(WebView&, const Fields&);
};

const LineHandler line_handlers[] = {
    {"source", 2, source_line},
    {"navigation-starting", 6, navigation_starting_line},
    {"content-loading", 1, content_loading_line},
    {"navigation-completed", 1, navigation_completed_line},
    {"message", 5, message_line},
    {"permission", 4, permission_line},
    {"new-window", 4, new_window_line},
    {"process-failed", 2, process_failed_line},
    {"resource-requested", 6, resource_requested_line},
};

}  // namespace

// f must hold at least the verb, as f[0] is read unchecked. Unknown verbs and short lines are
// passed over silently: "permission" with two more fields has size 3, below 4, so no handler runs
// and no answer is sent.
void WebView::on_line(const Fields& f) {
  // After closing, questions such as "navigation-starting" get no answer from here either.
  if (closed) return;
  for (const LineHandler& handler : line_handlers) {
    if (f[0] == handler.verb && f.size() >= handler.fields) {
      handler.handle(*this, f);
      return;
    }
  }
}

}  // namespace standin
