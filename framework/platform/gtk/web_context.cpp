#include "web_context.hpp"

#include <glib/gstdio.h>

#include "dev_build.hpp"

namespace fw::gtk {
namespace {

std::string take_message(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

const char* mime_type_for(std::string_view path) {
  auto ends_with = [path](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends_with(".html") || ends_with(".htm")) return "text/html";
  if (ends_with(".js") || ends_with(".mjs")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  if (ends_with(".json")) return "application/json";
  if (ends_with(".svg")) return "image/svg+xml";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".ico")) return "image/x-icon";
  return "application/octet-stream";
}

// A development build trusts the reference service's certificate for every host it names.
Result<void> trust_dev_certificate(WebKitWebContext* context) {
  if (!kDevBuild) return {};
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(kDevCertificatePem, -1, &error);
  if (certificate == nullptr) {
    return Error{"the development certificate cannot be read: " + take_message(error)};
  }
  int hosts = 0;
  if (GPtrArray* names = g_tls_certificate_get_dns_names(certificate)) {
    for (guint i = 0; i < names->len; ++i) {
      auto* bytes = static_cast<GBytes*>(g_ptr_array_index(names, i));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      const std::string host(data, size);
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
      ++hosts;
    }
    g_ptr_array_unref(names);
  }
  if (GPtrArray* addresses = g_tls_certificate_get_ip_addresses(certificate)) {
    for (guint i = 0; i < addresses->len; ++i) {
      auto* address = static_cast<GInetAddress*>(g_ptr_array_index(addresses, i));
      gchar* host = g_inet_address_to_string(address);
      webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
      g_free(host);
      ++hosts;
    }
    g_ptr_array_unref(addresses);
  }
  g_object_unref(certificate);
  if (hosts == 0) return Error{"the development certificate names no host"};
  return {};
}

}  // namespace

bool is_local_url(std::string_view url) {
  GUri* uri = g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool local = scheme != nullptr && g_ascii_strcasecmp(scheme, kLocalScheme.data()) == 0 &&
                     host != nullptr && g_ascii_strcasecmp(host, "localhost") == 0;
  g_uri_unref(uri);
  return local;
}

Result<std::unique_ptr<WebContext>> WebContext::create(const std::string& identifier) {
  std::unique_ptr<WebContext> self(new WebContext());
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  self->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(self->context_, kLocalScheme.data(), &WebContext::serve,
                                         self.get(), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme.data());

  if (Result<void> trusted = trust_dev_certificate(self->context_); !trusted) return trusted.error();
  return self;
}

WebContext::~WebContext() {
  if (context_ != nullptr) g_object_unref(context_);
}

void WebContext::set_assets(const std::vector<EmbeddedFile>& assets) {
  assets_.clear();
  for (const EmbeddedFile& file : assets) {
    std::string path(file.path);
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    assets_.push_back({std::move(path), std::string(file.content)});
  }
}

void WebContext::serve(WebKitURISchemeRequest* request, gpointer self_pointer) {
  auto* self = static_cast<WebContext*>(self_pointer);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset& asset : self->assets_) {
    if (asset.path != path) continue;
    // The stream keeps its own copy: the page set may be replaced while WebKit reads.
    GBytes* bytes = g_bytes_new(asset.content.data(), asset.content.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset.content.size()),
                                     mime_type_for(path));
    g_object_unref(stream);
    return;
  }
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page set", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace fw::gtk
