#pragma once
// The configuration embedded at build time: the files under config/ and the embedded page
// set (the folder app.json's "pageSet" names), read once when the application is built.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace fw {

struct EmbeddedFile {
  std::string_view path;  // relative to config/ ("app.json", "capabilities/page.json"), or
                          // the page path in the page set ("/index.html")
  std::string_view content;
};

struct EmbeddedConfig {
  std::vector<EmbeddedFile> files;   // config/
  std::vector<EmbeddedFile> page_set;  // the embedded page set
  std::vector<EmbeddedFile> icons;   // the window icons, PNG ("32x32.png")
};

struct SecuritySettings {
  bool global_bridge = true;  // false: no page gets the page global (nor a facility's script)
};

// The names the application goes by in its pages and engines (app.json "page"). The bridge's
// other names are made from `global`: "__<global>Post" and "__<global>Receive" in the page,
// the script world "<global>-bridge" with its message handler "<global>Bridge" (WebKit).
struct PageNames {
  std::string global = "fw";                // window.<global>: the bridge, a JavaScript identifier
  std::string local_scheme = "fw-app";      // WebKit serves the page set on <local_scheme>://localhost
  std::string local_host = "fw.localhost";  // WebView2 serves it on https://<local_host>
};

// What the application reads from app.json.
struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  SecuritySettings security;
  PageNames page;
  Json facilities;  // per-facility settings ("deep-link" -> "desktop" -> "schemes")
  std::vector<EmbeddedFile> page_set;
  std::vector<EmbeddedFile> icons;  // the PNG images of app.json's bundle icons, for the windows
};

}  // namespace fw
