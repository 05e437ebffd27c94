#pragma once
// The WebView2 stand-in: the environment, which makes the one controller and its web view.
#include <string>

#include "com_object.hpp"
#include "webview.hpp"

namespace standin {

struct Environment : Object {
  std::string version;
  std::string user_data_folder;
  WebView* webview = nullptr;  // the one web view; not owned
};

extern const ICoreWebView2Environment14Vtbl environment_vtable;

}  // namespace standin
