#include "web_context.hpp"

#include <glib/gstdio.h>

#include "dev_build.hpp"
#include "glib_error.hpp"

namespace fw::gtk {
namespace {

// A development build trusts the reference service's certificate for every host it names.
Result<void> trust_dev_certificate(WebKitWebContext* context) {
  if (!dev_build) return {};
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_pem(dev_certificate_pem, -1, &error);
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

Result<std::unique_ptr<WebContext>> WebContext::create(const std::string& identifier) {
  std::unique_ptr<WebContext> self(new WebContext());
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(cache_dir);
  self->context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  gchar* answers = g_build_filename(data_dir, "permission-answers.json", nullptr);
  self->answers_ = std::make_unique<PermissionAnswers>(answers);
  g_free(answers);
  g_free(data_dir);
  const char* name = g_get_application_name();
  self->notifications_ = std::make_unique<DesktopNotifications>(name != nullptr ? name : identifier, identifier);
  g_signal_connect(self->context_, "initialize-notification-permissions",
                   G_CALLBACK(&WebContext::on_initialize_notification_permissions), self.get());

  if (Result<void> trusted = trust_dev_certificate(self->context_); !trusted) return trusted.error();
  return self;
}

WebContext::~WebContext() {
  if (context_ != nullptr) g_object_unref(context_);
}

void WebContext::on_initialize_notification_permissions(WebKitWebContext*, gpointer self) {
  static_cast<WebContext*>(self)->offer_notification_permissions();
}

void WebContext::offer_notification_permissions() {
  GList* lists[2] = {nullptr, nullptr};  // allowed, blocked
  for (int blocked = 0; blocked < 2; ++blocked) {
    for (const std::string& origin : answers_->origins("notifications", blocked == 0)) {
      if (WebKitSecurityOrigin* security = webkit_security_origin_new_for_uri(origin.c_str())) {
        lists[blocked] = g_list_prepend(lists[blocked], security);
      }
    }
  }
  webkit_web_context_initialize_notification_permissions(context_, lists[0], lists[1]);
  for (GList* list : lists) g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void WebContext::serve_page_set(const platform::PageSetup& page) {
  if (scheme_.empty()) {
    gchar* scheme = g_uri_parse_scheme(page.local_origin.c_str());
    scheme_ = scheme != nullptr ? scheme : "";
    g_free(scheme);
    if (scheme_.empty()) return;
    webkit_web_context_register_uri_scheme(context_, scheme_.c_str(), &WebContext::serve, this, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context_),
                                                          scheme_.c_str());
  }
  page_ = page;
}

void WebContext::serve(WebKitURISchemeRequest* request, gpointer self_pointer) {
  auto* self = static_cast<WebContext*>(self_pointer);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (const platform::PageFile* file = self->page_.find(path)) {
    // The stream keeps its own copy: the page set may be replaced while WebKit reads.
    GBytes* bytes = g_bytes_new(file->content.data(), file->content.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    // WebKit takes a MIME type here, not a Content-Type: our pages name their charset.
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(file->content.size()),
                                     file->mime_type.c_str());
    g_object_unref(stream);
    return;
  }
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page set", path.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace fw::gtk
