// The WebView2 stand-in: the web view's settings and profile (settings.hpp).
#include "settings.hpp"

#include "text.hpp"

namespace standin {

// Stores the web view's switches and color scheme, and tells the relay each time the host sets
// one. The SETTING macro makes a getter and a setter for a property and uses the property's name
// both as the key in Settings::values and as the name sent to the relay. Getters answer from the
// stored value and never ask the relay.
HRESULT Settings::get(const char* setting, BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = values[setting];
  return S_OK;
}

HRESULT Settings::put(const char* setting, BOOL value) {
  UI_THREAD_ONLY();
  // Any nonzero BOOL counts as TRUE: a host that passes 5 reads back 1, and the relay gets "1".
  // The line goes out even if the value is unchanged.
  values[setting] = value ? TRUE : FALSE;
  relay.send({"setting", setting, value ? "1" : "0"});
  return S_OK;
}

// Name must match a key in Settings::values letter for letter; an unlisted name would be added by
// the map lookup and read as FALSE.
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
    // AUTO, like any value other than dark or light, goes out as an empty field, meaning no forced
    // scheme.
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

}  // namespace standin
