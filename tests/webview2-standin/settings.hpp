/*
 * Holds the state behind the settings and profile interfaces; the vtables declared here read it
 * and pass changes on.
 */
#pragma once
// The WebView2 stand-in: the web view's settings and profile.
#include <map>
#include <string>

#include "com_object.hpp"

namespace standin {

struct Settings : Object {
  // Keys are the property names that SETTING turns into strings, so both lists must change
  // together. Everything starts enabled.
  std::map<std::string, BOOL> values{
      {"IsScriptEnabled", TRUE},          {"IsWebMessageEnabled", TRUE},
      {"AreDefaultScriptDialogsEnabled", TRUE}, {"IsStatusBarEnabled", TRUE},
      {"AreDevToolsEnabled", TRUE},       {"AreDefaultContextMenusEnabled", TRUE},
      {"AreHostObjectsAllowed", TRUE},    {"IsZoomControlEnabled", TRUE},
      {"IsBuiltInErrorPageEnabled", TRUE}, {"AreBrowserAcceleratorKeysEnabled", TRUE},
  };
  HRESULT get(const char* setting, BOOL* out);
  HRESULT put(const char* setting, BOOL value);  // tells the relay
};

extern const ICoreWebView2Settings9Vtbl settings_vtable;

struct Profile : Object {
  // This starting value is not sent; the relay hears of a scheme only when the host sets one.
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};

extern const ICoreWebView2Profile8Vtbl profile_vtable;

}  // namespace standin
