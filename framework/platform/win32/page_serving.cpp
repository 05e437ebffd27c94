// The embedded page set, served on the local origin through WebResourceRequested.
#include <shlwapi.h>

#include "framework/url.hpp"
#include "webview_state.hpp"

namespace fw::win32 {

void WebView::State::serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return;
  auto parsed = url::parse(take(uri));
  if (!parsed || parsed->origin() != setup.page.local_origin) return;
  const platform::PageFile* found = setup.page.find(parsed->pathname());
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (found == nullptr) {
    environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
  } else {
    ComPtr<IStream> content;
    content.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(found->content.data()),
                                     static_cast<UINT>(found->content.size())));
    if (!content) return;  // out of memory: no half response
    const std::wstring headers = L"Content-Type: " + to_utf16(found->content_type());
    environment->CreateWebResourceResponse(content.Get(), 200, L"OK", headers.c_str(), &response);
  }
  if (response) args->put_Response(response.Get());
}

}  // namespace fw::win32
