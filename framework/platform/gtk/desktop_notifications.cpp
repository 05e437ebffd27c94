#include "desktop_notifications.hpp"

namespace fw::gtk {
namespace {

constexpr const char* server_name = "org.freedesktop.Notifications";
constexpr const char* server_path = "/org/freedesktop/Notifications";
constexpr int server_wait_ms = 2000;

void close_on_server(GDBusProxy* server, guint32 id) {
  g_dbus_proxy_call(server, "CloseNotification", g_variant_new("(u)", id), G_DBUS_CALL_FLAGS_NONE, server_wait_ms,
                    nullptr, nullptr, nullptr);
}

// The window the view is in, brought forward as a click on its notification asks.
void bring_forward(GtkWidget* view, const std::string& activation_token) {
  if (view == nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (!GTK_IS_WINDOW(top) || !gtk_widget_is_toplevel(top)) return;
  // The server's activation token lets the window take the focus from where the user is.
  if (!activation_token.empty()) gtk_window_set_startup_id(GTK_WINDOW(top), activation_token.c_str());
  gtk_window_present_with_time(GTK_WINDOW(top), GDK_CURRENT_TIME);
}

}  // namespace

DesktopNotifications::DesktopNotifications(std::string app_name, std::string icon)
    : app_name_(std::move(app_name)), icon_(std::move(icon)), cancellable_(g_cancellable_new()) {}

DesktopNotifications::~DesktopNotifications() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  for (auto& [key, shown] : shown_) release(*shown);
  if (server_ != nullptr) {
    g_signal_handlers_disconnect_by_data(server_, this);
    g_object_unref(server_);
  }
}

bool DesktopNotifications::connect() {
  if (server_ != nullptr) return true;
  GError* error = nullptr;
  server_ = g_dbus_proxy_new_for_bus_sync(
      G_BUS_TYPE_SESSION,
      static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                   G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION),
      nullptr, server_name, server_path, server_name, nullptr, &error);
  if (server_ == nullptr) {
    g_clear_error(&error);
    return false;
  }
  // Signals through the proxy come from the name's owner only.
  g_signal_connect(server_, "g-signal", G_CALLBACK(on_signal), this);
  if (GVariant* reply = g_dbus_proxy_call_sync(server_, "GetCapabilities", nullptr, G_DBUS_CALL_FLAGS_NONE,
                                               server_wait_ms, nullptr, nullptr)) {
    GVariantIter* capabilities = nullptr;
    const gchar* capability = nullptr;
    g_variant_get(reply, "(as)", &capabilities);
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
      markup_ = markup_ || g_strcmp0(capability, "body-markup") == 0;
    }
    g_variant_iter_free(capabilities);
    g_variant_unref(reply);
  }
  return true;
}

bool DesktopNotifications::show(WebKitNotification* notification, WebKitWebView* view) {
  if (!connect()) return false;
  auto owned = std::make_unique<Shown>();
  Shown* shown = owned.get();
  shown->owner = this;
  shown->notification = WEBKIT_NOTIFICATION(g_object_ref(notification));
  shown->view = GTK_WIDGET(view);
  shown_.emplace(shown, std::move(owned));
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shown->view));
  g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), shown);

  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  gchar* text = markup_ ? g_markup_escape_text(body != nullptr ? body : "", -1) : g_strdup(body != nullptr ? body : "");
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // "default" is the click on the notification itself.
  g_variant_builder_add(&actions, "s", "default");
  g_variant_builder_add(&actions, "s", app_name_.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(icon_.c_str()));
  g_dbus_proxy_call(server_, "Notify",
                    g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, icon_.c_str(),
                                  title != nullptr ? title : "", text, &actions, &hints, -1),
                    G_DBUS_CALL_FLAGS_NONE, server_wait_ms, cancellable_, on_notified, shown);
  g_free(text);
  return true;
}

void DesktopNotifications::on_notified(GObject* proxy, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(proxy), result, &error);
  if (reply == nullptr) {
    // Cancelled: the owner is gone, and `data` with it.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    if (!cancelled) {
      auto* shown = static_cast<Shown*>(data);
      // Not shown: to the page it is closed.
      if (!shown->page_closed) {
        g_signal_handlers_disconnect_by_data(shown->notification, shown);
        webkit_notification_close(shown->notification);
      }
      shown->owner->forget(shown);
    }
    return;
  }
  auto* shown = static_cast<Shown*>(data);
  g_variant_get(reply, "(u)", &shown->id);
  g_variant_unref(reply);
  if (shown->page_closed) {
    close_on_server(shown->owner->server_, shown->id);
    shown->owner->forget(shown);
  }
}

void DesktopNotifications::on_page_closed(WebKitNotification*, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  if (shown->id == 0) {
    shown->page_closed = true;  // taken off once the server names it
    return;
  }
  close_on_server(shown->owner->server_, shown->id);
  shown->owner->forget(shown);
}

DesktopNotifications::Shown* DesktopNotifications::find(guint32 id) {
  for (auto& [key, shown] : shown_) {
    if (shown->id == id && id != 0 && !shown->page_closed) return shown.get();
  }
  return nullptr;
}

void DesktopNotifications::release(Shown& shown) {
  g_signal_handlers_disconnect_by_data(shown.notification, &shown);
  if (shown.view != nullptr) g_object_remove_weak_pointer(G_OBJECT(shown.view), reinterpret_cast<gpointer*>(&shown.view));
  g_object_unref(shown.notification);
}

void DesktopNotifications::forget(Shown* shown) {
  release(*shown);
  shown_.erase(shown);
}

void DesktopNotifications::on_signal(GDBusProxy*, gchar*, gchar* name, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  guint32 id = 0;
  if (g_strcmp0(name, "ActivationToken") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    if (Shown* shown = self->find(id)) shown->activation_token = token;
  } else if (g_strcmp0(name, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    Shown* shown = self->find(id);
    if (shown == nullptr || g_strcmp0(action, "default") != 0) return;
    bring_forward(shown->view, shown->activation_token);
    shown->activation_token.clear();
    webkit_notification_clicked(shown->notification);
  } else if (g_strcmp0(name, "NotificationClosed") == 0 &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    Shown* shown = self->find(id);
    if (shown == nullptr) return;
    // Told to the page after we let go, so its "closed" does not come back to the server.
    WebKitNotification* notification = WEBKIT_NOTIFICATION(g_object_ref(shown->notification));
    self->forget(shown);
    webkit_notification_close(notification);
    g_object_unref(notification);
  }
}

}  // namespace fw::gtk
