#pragma once
// The web context every web view of the application shares: where the web data lives, the
// embedded page set on our own URI scheme, and the certificates a development build trusts.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/config.hpp"
#include "framework/platform.hpp"
#include "framework/result.hpp"
#include "desktop_notifications.hpp"
#include "permission_answers.hpp"

namespace fw::gtk {

class WebContext {
 public:
  // Web data and cache folders are "<XDG data>/<identifier>" and "<XDG cache>/<identifier>".
  // Notifications go to the desktop under the application's name and the identifier's icon.
  static Result<std::unique_ptr<WebContext>> create(const std::string& identifier);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }
  // The user's answers to permission prompts, kept in the web data folder.
  PermissionAnswers& permission_answers() { return *answers_; }
  // Tells the web processes which sites may show notifications (after an answer changed).
  void offer_notification_permissions();
  DesktopNotifications& notifications() { return *notifications_; }
  // Serves the page set on its local origin (replaces the previous set). The origin's
  // scheme is registered the first time.
  void serve_page_set(const platform::PageSetup& page);

 private:
  WebContext() = default;
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static void on_initialize_notification_permissions(WebKitWebContext* context, gpointer self);

  WebKitWebContext* context_ = nullptr;
  std::string scheme_;  // registered with the context
  platform::PageSetup page_;  // its page set and local origin
  std::unique_ptr<PermissionAnswers> answers_;
  std::unique_ptr<DesktopNotifications> notifications_;
};

}  // namespace fw::gtk
