// The WebView2 stand-in: web resources (web_resources.hpp).
#include "web_resources.hpp"

#include <cstring>

#include "text.hpp"

namespace standin {

namespace {

const ICoreWebView2HttpResponseHeadersVtbl response_headers_vtable = [] {
  using I = ICoreWebView2HttpResponseHeaders;
  auto v = make_vtable<ICoreWebView2HttpResponseHeadersVtbl, I>();
  v.AppendHeader = [](I* self, LPCWSTR name, LPCWSTR value) -> HRESULT {
    // Appends without looking for the same name, so repeated headers stay as separate items in
    // their order.
    self_of<Headers>(self)->items.emplace_back(utf8(name), utf8(value));
    return S_OK;
  };
  v.Contains = [](I* self, LPCWSTR name, BOOL* out) -> HRESULT {
    *out = FALSE;
    // Names compare without regard to case, and a match found early stays TRUE through the rest of
    // the loop.
    for (auto& [key, value] : self_of<Headers>(self)->items) *out = *out || _stricmp(key.c_str(), utf8(name).c_str()) == 0;
    return S_OK;
  };
  v.GetHeader = [](I* self, LPCWSTR name, LPWSTR* out) -> HRESULT {
    for (auto& [key, value] : self_of<Headers>(self)->items) {
      // The first match wins: with two headers of one name the later value is not returned, nor
      // are the two joined.
      if (_stricmp(key.c_str(), utf8(name).c_str()) == 0) return copy_out(value, out);
    }
    *out = nullptr;
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  };
  return v;
}();

}  // namespace

// Splits the text at line feeds and each line at its first colon: "A: b\r\nC:d:e" gives ("A", "b")
// and ("C", "d:e"). Lines without a colon, blank ones among them, are skipped. Whoever takes the
// result must release it, as the destructors of Response and Request do.
Headers* make_response_headers(const std::string& text) {
  auto* headers = make<Headers>(&response_headers_vtable, "ICoreWebView2HttpResponseHeaders",
                                {&IID_ICoreWebView2HttpResponseHeaders});
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line may lack its line feed; end + 1 then passes the size and ends the loop.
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

// The extern declaration in the header gives this const table external linkage; without it the
// table would be visible to this file alone.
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
    // The new stream is referenced before the old one is dropped, so putting the stream that is
    // already set does not free it in between.
    add_ref(content);
    drop(response->content);
    response->content = content;
    return S_OK;
  };
  v.get_Headers = [](I* self, ICoreWebView2HttpResponseHeaders** out) -> HRESULT {
    auto* headers = self_of<Response>(self)->headers;
    // The caller gets the response's own headers, not a copy, with a reference to release. What it
    // appends there is therefore part of the answer sent to the relay.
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
    // With no response set the caller gets null and S_OK, so it has to check the pointer.
    if (response) ++response->references;
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  v.put_Response = [](I* self, ICoreWebView2WebResourceResponse* value) -> HRESULT {
    ARGS_IN_HANDLER("put_Response");
    UI_THREAD_ONLY();
    auto* args = self_of<ResourceRequested>(self);
    // As in put_Content, the new reference comes first, in case value is the response already
    // held. Null clears the response, and the request is then answered with "continue".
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

// Returns an empty string for null. The stream is left at the end of what was read, not where the
// caller had it.
std::string read_all(IStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  LARGE_INTEGER zero{};
  // The host may have left the position at the end after writing the body; reading from there
  // would give nothing.
  stream->lpVtbl->Seek(stream, zero, STREAM_SEEK_SET, nullptr);
  char buffer[65536];
  ULONG read = 0;
  // A short read does not end the loop, only a count of zero or a failure; after a failure the
  // bytes read so far are returned.
  while (SUCCEEDED(stream->lpVtbl->Read(stream, buffer, sizeof buffer, &read)) && read > 0) {
    out.append(buffer, read);
  }
  return out;
}

}  // namespace standin
