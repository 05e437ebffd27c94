#pragma once
// The WebView2 stand-in: web resources: requests, responses and their headers.
#include <string>
#include <utility>
#include <vector>

#include "deferral.hpp"

namespace standin {

struct Headers : Object {
  std::vector<std::pair<std::string, std::string>> items;
};

// Headers parsed from "Name: value" lines.
Headers* make_response_headers(const std::string& text);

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

extern const ICoreWebView2WebResourceResponseVtbl response_vtable;

struct Request : Object {
  std::string uri;
  std::string method;
  Headers* headers = nullptr;
  ~Request() {
    if (headers) release(headers);
  }
};

extern const ICoreWebView2WebResourceRequestVtbl request_vtable;

struct ResourceRequested : Deferrable {
  Request* request = nullptr;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  ~ResourceRequested() {
    if (request) release(request);
    if (response) release(response);
  }
};

extern const ICoreWebView2WebResourceRequestedEventArgsVtbl resource_requested_vtable;

// The whole of a stream, from its start.
std::string read_all(IStream* stream);

}  // namespace standin
