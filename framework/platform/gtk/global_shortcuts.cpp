#include "global_shortcuts.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "keycode_table.hpp"

namespace fw::gtk {

void ShortcutHold::start(std::optional<std::uint8_t> virtual_key) {
  key_ = virtual_key;
  session_.clear();
  held_ = -1;
}

void ShortcutHold::session_opened(std::string session) { session_ = std::move(session); }

void ShortcutHold::shortcut_changed(std::string_view session, std::string_view shortcut_id, bool active) {
  // Another session's shortcut (an earlier binding's, late) or another id says nothing of ours.
  if (!key_ || session_.empty() || session != session_ || shortcut_id != talk_shortcut_id) return;
  held_ = active ? *key_ : -1;
}

void ShortcutHold::end() {
  session_.clear();
  held_ = -1;
}

std::optional<std::uint8_t> ShortcutHold::held() const {
  const int held = held_.load();
  if (held < 0) return std::nullopt;
  return static_cast<std::uint8_t>(held);
}

bool wayland_session(const char* wayland_display, const char* session_type) {
  return (wayland_display != nullptr && *wayland_display != '\0') ||
         (session_type != nullptr && std::string_view(session_type) == "wayland");
}

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* shortcuts_interface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
constexpr const char* session_interface = "org.freedesktop.portal.Session";
// What the desktop shows of our shortcut in its confirmation and its settings ("push to
// talk"; the product's own texts are Turkish).
constexpr const char* talk_shortcut_description = "Bas konuş";

using SignalHandler = std::function<void(GVariant* parameters)>;
using ReplyHandler = std::function<void(GVariant* reply)>;  // null: the call failed

// The object path of a portal request or session made with `token` (the handle_token
// rule): the caller's unique name without its ':' and with '_' for '.'.
std::string portal_object_path(GDBusConnection* bus, const char* kind, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(portal_path) + "/" + kind + "/" + sender + "/" + token;
}

}  // namespace

// Lives on the main loop: every method below runs there. Replies and signals reach it
// weakly, so whatever arrives after the end finds nothing.
struct GlobalShortcuts::Client : std::enable_shared_from_this<Client> {
  ShortcutHold hold;
  GDBusConnection* bus = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  bool bus_asked = false;
  bool stopped = false;
  std::vector<std::function<void()>> waiting_for_bus;
  guint portal_owner = 0;
  std::vector<guint> session_signals;  // Closed, Activated, Deactivated
  std::optional<std::uint8_t> wanted;  // the key the shell bound, when it has a trigger
  bool active = false;                 // a session for `wanted` is open or being made
  unsigned binding = 0;                // one per binding: a late answer to an older one is dropped
  unsigned tokens = 0;

  ~Client() { g_object_unref(cancellable); }

  void bind(std::optional<std::uint8_t> virtual_key) {
    if (stopped) return;
    if (virtual_key && trigger_name(*virtual_key).empty()) virtual_key.reset();
    // The same key again keeps its session: the desktop would ask the user once more.
    if (virtual_key == wanted && (active || !virtual_key)) return;
    wanted = virtual_key;
    ++binding;  // whatever the older binding still waits for counts for nothing
    close_session();
    active = false;
    if (wanted) start_session();
  }

  void start_session() {
    active = true;
    hold.start(wanted);
    const unsigned mine = ++binding;
    with_bus([self = shared_from_this(), mine] { self->check_version(mine); });
  }

  void with_bus(std::function<void()> then) {
    if (bus != nullptr) return then();
    waiting_for_bus.push_back(std::move(then));
    if (bus_asked) return;
    bus_asked = true;
    g_bus_get(G_BUS_TYPE_SESSION, cancellable, on_bus, new std::weak_ptr<Client>(weak_from_this()));
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Client>> weak(static_cast<std::weak_ptr<Client>*>(data));
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    std::shared_ptr<Client> self = weak->lock();
    if (!self || self->stopped) {
      if (bus != nullptr) g_object_unref(bus);
      return;
    }
    self->bus_asked = false;
    std::vector<std::function<void()>> waiting = std::move(self->waiting_for_bus);
    if (bus == nullptr) {  // no session bus: no portal, a later binding asks again
      self->active = false;
      return;
    }
    self->bus = bus;
    self->watch_portal();
    for (auto& then : waiting) then();
  }

  void watch_portal() {
    portal_owner = subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                             portal_name, [this](GVariant* p) { portal_owner_changed(p); });
  }

  void shortcut_signal(GVariant* parameters, bool activated) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get_child(parameters, 0, "&o", &session);
    g_variant_get_child(parameters, 1, "&s", &id);
    hold.shortcut_changed(session, id, activated);
  }

  void portal_owner_changed(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const gchar* old_owner = nullptr;
    const gchar* new_owner = nullptr;
    g_variant_get(parameters, "(s&s&s)", nullptr, &old_owner, &new_owner);
    if (*old_owner != '\0') {
      // Gone or replaced, and its sessions with it: nothing it held is held any longer, and
      // nothing it still had to answer counts.
      forget_session();
      active = false;
      ++binding;
    }
    if (*new_owner != '\0' && wanted && !active) start_session();  // a portal (again): bind the key anew
  }

  void check_version(unsigned mine) {
    call(portal_path, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", shortcuts_interface, "version"), G_VARIANT_TYPE("(v)"),
         [this, mine](GVariant* reply) {
           if (mine != binding) return;
           guint32 version = 0;
           if (reply != nullptr) {
             GVariant* value = nullptr;
             g_variant_get(reply, "(v)", &value);
             if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) version = g_variant_get_uint32(value);
             g_variant_unref(value);
           }
           if (version < 1) {  // the desktop offers no global shortcuts
             active = false;
             return;
           }
           create_session(mine);
         });
  }

  void create_session(unsigned mine) {
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token, [this, mine](guint32 response, GVariant* results) {
      std::string session;
      if (response == 0 && results != nullptr) {
        // A string by the portal's own definition; an object path is taken too.
        GVariant* handle = g_variant_lookup_value(results, "session_handle", nullptr);
        if (handle != nullptr && (g_variant_is_of_type(handle, G_VARIANT_TYPE_STRING) ||
                                  g_variant_is_of_type(handle, G_VARIANT_TYPE_OBJECT_PATH))) {
          session = g_variant_get_string(handle, nullptr);
        }
        if (handle != nullptr) g_variant_unref(handle);
      }
      if (session.empty() || !g_variant_is_object_path(session.c_str())) {
        if (mine == binding) active = false;
        return;
      }
      if (mine != binding) return close_portal_session(session);
      session_opened(session);
      bind_shortcut(mine);
    });
  }

  // The portal's signals count only while a session of ours is open, so they are
  // subscribed with it and dropped with it.
  void session_opened(const std::string& session) {
    hold.session_opened(session);
    session_signals.push_back(subscribe(portal_name, session_interface, "Closed", session.c_str(), nullptr,
                                        [this](GVariant*) {
                                          forget_session();
                                          active = false;
                                        }));
    session_signals.push_back(subscribe(portal_name, shortcuts_interface, "Activated", portal_path, nullptr,
                                        [this](GVariant* p) { shortcut_signal(p, true); }));
    session_signals.push_back(subscribe(portal_name, shortcuts_interface, "Deactivated", portal_path, nullptr,
                                        [this](GVariant* p) { shortcut_signal(p, false); }));
  }

  void bind_shortcut(unsigned mine) {
    if (mine != binding || !wanted) return;
    const std::string token = next_token();
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(talk_shortcut_description));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(std::string(trigger_name(*wanted)).c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    g_variant_builder_add(&shortcuts, "(sa{sv})", std::string(talk_shortcut_id).c_str(), &properties);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    GVariant* parameters = g_variant_new("(oa(sa{sv})sa{sv})", hold.session().c_str(), &shortcuts, "", &options);
    request("BindShortcuts", parameters, token, [this, mine](guint32 response, GVariant*) {
      if (mine != binding || response == 0) return;
      // Refused or cancelled: nothing is bound; binding the key again asks again.
      close_session();
      active = false;
    });
  }

  // Ends our open session, at the portal too.
  void close_session() {
    if (!hold.session().empty()) close_portal_session(hold.session());
    forget_session();
  }

  void forget_session() {
    for (guint id : session_signals) g_dbus_connection_signal_unsubscribe(bus, id);
    session_signals.clear();
    hold.end();
  }

  void close_portal_session(const std::string& session) {
    if (bus == nullptr) return;
    g_dbus_connection_call(bus, portal_name, session.c_str(), session_interface, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
  }

  std::string next_token() { return "talk_key_" + std::to_string(++tokens); }

  // A method of the portal whose outcome comes as its Request's Response: the handler is
  // subscribed before the call, at the path the token gives, and follows the handle the
  // portal answers if that differs. `done` gets the response code and the results (null
  // when the call itself failed, with code 2, "ended otherwise").
  void request(const char* method, GVariant* parameters, const std::string& token,
               std::function<void(guint32 response, GVariant* results)> done) {
    struct Pending {
      guint subscription = 0;
      bool finished = false;
      std::function<void(guint32, GVariant*)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    auto finish = [this, pending](guint32 response, GVariant* results) {
      if (pending->finished) return;
      pending->finished = true;
      g_dbus_connection_signal_unsubscribe(bus, pending->subscription);
      pending->done(response, results);
    };
    auto on_response = [finish](GVariant* p) {
      if (!g_variant_is_of_type(p, G_VARIANT_TYPE("(ua{sv})"))) return finish(2, nullptr);
      guint32 response = 2;
      GVariant* results = nullptr;
      g_variant_get(p, "(u@a{sv})", &response, &results);
      finish(response, results);
      g_variant_unref(results);
    };
    const std::string path = portal_object_path(bus, "request", token);
    pending->subscription = subscribe(portal_name, request_interface, "Response", path.c_str(), nullptr, on_response);
    call(portal_path, shortcuts_interface, method, parameters, G_VARIANT_TYPE("(o)"),
         [this, pending, path, finish, on_response](GVariant* reply) {
           if (reply == nullptr) return finish(2, nullptr);
           const gchar* handle = nullptr;
           g_variant_get(reply, "(&o)", &handle);
           if (pending->finished || path == handle) return;
           g_dbus_connection_signal_unsubscribe(bus, pending->subscription);
           pending->subscription = subscribe(portal_name, request_interface, "Response", handle, nullptr, on_response);
         });
  }

  // An asynchronous call to the portal; `done` runs on the main loop unless the client ended.
  void call(const char* path, const char* interface, const char* method, GVariant* parameters,
            const GVariantType* reply_type, ReplyHandler done) {
    struct Call {
      std::weak_ptr<Client> client;
      ReplyHandler done;
    };
    g_dbus_connection_call(bus, portal_name, path, interface, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE,
                           -1, cancellable,
                           [](GObject* source, GAsyncResult* result, gpointer data) {
                             std::unique_ptr<Call> call(static_cast<Call*>(data));
                             GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                             std::shared_ptr<Client> self = call->client.lock();
                             if (self && !self->stopped) call->done(reply);
                             if (reply != nullptr) g_variant_unref(reply);
                           },
                           new Call{weak_from_this(), std::move(done)});
  }

  guint subscribe(const char* sender, const char* interface, const char* member, const char* path, const char* arg0,
                  SignalHandler handler) {
    struct Subscription {
      std::weak_ptr<Client> client;
      SignalHandler handler;
    };
    return g_dbus_connection_signal_subscribe(
        bus, sender, interface, member, path, arg0, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
           gpointer data) {
          auto* subscription = static_cast<Subscription*>(data);
          std::shared_ptr<Client> self = subscription->client.lock();
          if (!self || self->stopped) return;
          SignalHandler run = subscription->handler;  // the handler may unsubscribe itself
          run(parameters);
        },
        new Subscription{weak_from_this(), std::move(handler)},
        [](gpointer data) { delete static_cast<Subscription*>(data); });
  }

  void stop() {
    close_session();
    stopped = true;
    g_cancellable_cancel(cancellable);
    if (bus == nullptr) return;
    g_dbus_connection_signal_unsubscribe(bus, portal_owner);
    g_object_unref(bus);
    bus = nullptr;
  }
};

GlobalShortcuts::GlobalShortcuts()
    : client_(std::make_shared<Client>()),
      in_wayland_session_(wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"))) {}

GlobalShortcuts::~GlobalShortcuts() { client_->stop(); }

void GlobalShortcuts::bind(std::optional<std::uint8_t> virtual_key) {
  if (!in_wayland_session_) return;  // an X11 session: X key state alone, as ever
  // Always later on the main loop, whichever thread the binding came from.
  auto* task = new std::function<void()>([client = client_, virtual_key] { client->bind(virtual_key); });
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void GlobalShortcuts::add_held(KeyboardState& out) const {
  if (std::optional<std::uint8_t> key = client_->hold.held()) out[*key] = key_down;
}

}  // namespace fw::gtk
