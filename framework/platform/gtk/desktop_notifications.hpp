#pragma once
// A page's notifications on the desktop, through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), under the application's name and
// icon. A click on one brings its window forward and tells the page ("click"); one the
// desktop closes tells the page ("close"); one the page closes leaves the desktop.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace fw::gtk {

class DesktopNotifications {
 public:
  // `icon`: the icon name the application's icons are installed under.
  DesktopNotifications(std::string app_name, std::string icon);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // False when there is no notification server to show it.
  bool show(WebKitNotification* notification, WebKitWebView* view);

 private:
  struct Shown {
    DesktopNotifications* owner = nullptr;
    WebKitNotification* notification = nullptr;  // a reference of ours
    GtkWidget* view = nullptr;                   // weak: null once the view is gone
    guint32 id = 0;                    // the server's, once it answered
    std::string activation_token;
    bool page_closed = false;          // before the server answered
  };

  bool connect();
  static void release(Shown& shown);  // lets go of the notification and the view
  void forget(Shown* shown);
  Shown* find(guint32 id);
  static void on_notified(GObject* proxy, GAsyncResult* result, gpointer shown);
  static void on_page_closed(WebKitNotification* notification, gpointer shown);
  static void on_signal(GDBusProxy* proxy, gchar* sender, gchar* name, GVariant* parameters, gpointer self);

  std::string app_name_;
  std::string icon_;
  GDBusProxy* server_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // the calls still out when this goes
  bool markup_ = false;  // the server reads markup in the body: the page's text is escaped
  std::map<Shown*, std::unique_ptr<Shown>> shown_;
};

}  // namespace fw::gtk
