#pragma once
// WebView2Loader.dll, loaded from the executable's own folder, and what it is asked for: the
// installed runtime's version and a new environment with our options.
#include <string>

#include "WebView2.h"
#include "com_object.hpp"
#include "framework/result.hpp"

namespace fw::win32 {

struct Loader {
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
      PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  CreateEnvironment create_environment = nullptr;
  GetVersion available_version = nullptr;
};

// Loaded once; the same answer every time after.
Result<Loader> loader();

// The environment's options: our browser arguments, and the pinned SDK's target version.
ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments);

// What the loader answers when it finds no installed runtime it can use: none at all, one
// older than the SDK's target, or one whose files are gone.
inline bool no_usable_runtime(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

}  // namespace fw::win32
