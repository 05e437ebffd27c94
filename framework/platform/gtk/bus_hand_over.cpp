// The bus road: the first start owns the application identifier as a bus name and serves a
// hand-over method of ours; a second start finds the name taken and calls that method.
#include <algorithm>
#include <thread>

#include "glib_error.hpp"
#include "hand_over.hpp"

namespace fw::gtk {
namespace {

constexpr guint32 name_do_not_queue = 4;  // RequestName flag
constexpr guint32 name_primary_owner = 1, name_already_owner = 4;

// Where the primary serves the hand-over: beside GApplication's own object, under an
// interface of ours named after the identifier.
std::string bus_object_path(const std::string& identifier) {
  std::string path = "/";
  for (const char c : identifier) path += c == '.' ? '/' : c == '-' ? '_' : c;
  return path;
}

std::string bus_interface(const std::string& identifier) {
  std::string name = identifier;
  std::replace(name.begin(), name.end(), '-', '_');
  return name + ".SingleInstance";
}

GVariant* bytes_variant(const std::string& text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}

std::string bytes_of(GVariant* value) {
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value, &size, 1);
  return size == 0 ? std::string() : std::string(static_cast<const char*>(data), size);
}

// HandOver(aay arguments, ay cwd, a{sv} platform_data): the reply says the start is taken.
void on_bus_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method, "HandOver") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
    return;
  }
  std::vector<std::string> argv;
  GVariant* arguments = g_variant_get_child_value(parameters, 0);
  for (gsize i = 0, n = g_variant_n_children(arguments); i < n; ++i) {
    GVariant* argument = g_variant_get_child_value(arguments, i);
    argv.push_back(bytes_of(argument));
    g_variant_unref(argument);
  }
  g_variant_unref(arguments);
  GVariant* cwd = g_variant_get_child_value(parameters, 1);
  std::string directory = bytes_of(cwd);
  g_variant_unref(cwd);
  GVariant* platform_data = g_variant_get_child_value(parameters, 2);
  std::string startup_id = startup_id_in(platform_data);
  g_variant_unref(platform_data);
  g_dbus_method_invocation_return_value(invocation, nullptr);
  take_start(*static_cast<SingleInstance::Callback*>(data), std::move(argv), std::move(directory),
             std::move(startup_id));
}

GVariant* hand_over_parameters(const std::vector<std::string>& argv, const std::string& cwd) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("aay"));
  for (const std::string& arg : argv) g_variant_builder_add_value(&arguments, bytes_variant(arg));
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  if (const std::string id = startup_id_of_this_start(); !id.empty()) {
    g_variant_builder_add(&platform_data, "{sv}",
                          activation_token_of_this_start() != nullptr ? "activation-token" : "desktop-startup-id",
                          g_variant_new_string(id.c_str()));
  }
  return g_variant_new("(@aay@ay@a{sv})", g_variant_builder_end(&arguments), bytes_variant(cwd),
                       g_variant_builder_end(&platform_data));
}

// How long a second start whose call was not answered in time waits for GDBus to have
// written it, when it may not have yet.
constexpr std::chrono::milliseconds flush_wait{1000};

// True when every message queued on the connection has been written to the bus within
// `limit`. The flush is waited for on a main context of its own, so nothing else runs.
bool flushed_within(GDBusConnection* bus, std::chrono::milliseconds limit) {
  struct Wait {
    bool done = false, flushed = false, timed_out = false;
  };
  // Kept alive for the flush's callback should the flush outlive the wait (the start ends
  // then, so it is never freed).
  auto* wait = new Wait;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  g_dbus_connection_flush(
      bus, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* state = static_cast<Wait*>(data);
        state->flushed = g_dbus_connection_flush_finish(G_DBUS_CONNECTION(source), result, nullptr);
        state->done = true;
      },
      wait);
  GSource* timeout = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timeout,
      [](gpointer data) -> gboolean {
        static_cast<Wait*>(data)->timed_out = true;
        return G_SOURCE_REMOVE;
      },
      wait, nullptr);
  g_source_attach(timeout, context);
  while (!wait->done && !wait->timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  const bool flushed = wait->flushed;
  if (wait->done) delete wait;
  return flushed;
}

// An owner that left the bus before it answered: its name is free to be claimed again.
bool owner_went_away(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim_on_bus(GDBusConnection* bus,
                                                                             const std::string& identifier,
                                                                             const std::vector<std::string>& argv,
                                                                             const std::string& cwd, Deadline deadline) {
  const std::string path = bus_object_path(identifier);
  const std::string interface = bus_interface(identifier);
  // Served before the name is ours, so that whoever finds the name finds the method.
  const std::string xml = "<node><interface name='" + interface + "'><method name='HandOver'>"
                          "<arg type='aay' name='arguments' direction='in'/>"
                          "<arg type='ay' name='cwd' direction='in'/>"
                          "<arg type='a{sv}' name='platform_data' direction='in'/>"
                          "</method></interface></node>";
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml.c_str(), &error);
  if (node == nullptr) return Error{"\"" + identifier + "\" cannot name a bus interface: " + take_message(error)};
  static const GDBusInterfaceVTable vtable = {on_bus_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus, path.c_str(), node->interfaces[0], &vtable, &on_second_start_,
                                                    nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) return Error{"cannot serve on the session bus: " + take_message(error)};

  for (;;) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", identifier.c_str(), name_do_not_queue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        std::max(1, remaining_ms(deadline)), nullptr, &error);
    if (reply == nullptr) return Error{"the session bus did not give the name " + identifier + ": " + take_message(error)};
    guint32 answer = 0;
    g_variant_get(reply, "(u)", &answer);
    g_variant_unref(reply);
    if (answer == name_primary_owner || answer == name_already_owner) return become_primary();

    reply = g_dbus_connection_call_sync(bus, identifier.c_str(), path.c_str(), interface.c_str(), "HandOver",
                                        hand_over_parameters(argv, cwd), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                        std::max(1, remaining_ms(deadline)), nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return Role::handed_over;
    }
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      // The bus routes the call to the name's owner (or would have said at once that it
      // cannot): a primary that does not answer in time (stopped, busy) takes it when it
      // runs again, once the call has left this process whole.
      g_error_free(error);
      if (!flushed_within(bus, flush_wait)) return Error{no_answer()};
      return Role::handed_over;
    }
    if (!owner_went_away(error) || remaining_ms(deadline) == 0) {
      return Error{"the running instance did not take the command line: " + take_message(error)};
    }
    g_clear_error(&error);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}


}  // namespace fw::gtk
