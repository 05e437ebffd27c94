#pragma once
// The web context every web view of the application shares: where the web data lives, the
// embedded page set on our own URI scheme, and the certificates a development build trusts.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.hpp"
#include "framework/result.hpp"

namespace fw::gtk {

// The scheme and host the embedded page set is served on: "quenlix-app://localhost/index.html".
inline constexpr std::string_view kLocalScheme = "quenlix-app";
inline constexpr std::string_view kLocalOrigin = "quenlix-app://localhost";

// Whether `url` is an address of the embedded page set.
bool is_local_url(std::string_view url);

class WebContext {
 public:
  // Web data and cache folders are "<XDG data>/<identifier>" and "<XDG cache>/<identifier>".
  static Result<std::unique_ptr<WebContext>> create(const std::string& identifier);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }
  // The pages served on the local origin (replaces the previous set).
  void set_assets(const std::vector<EmbeddedFile>& assets);

 private:
  WebContext() = default;
  static void serve(WebKitURISchemeRequest* request, gpointer self);

  WebKitWebContext* context_ = nullptr;
  struct Asset {
    std::string path;
    std::string content;
  };
  std::vector<Asset> assets_;
};

}  // namespace fw::gtk
