#include "single_instance.hpp"

#include <unistd.h>

#include "glib_error.hpp"
#include "hand_over.hpp"

namespace fw::gtk {

SingleInstance::SingleInstance(GtkApplication* application) : application_(application) {
  if (application_ != nullptr) serve_command_line_hand_over(application_, &on_second_start_);
}

SingleInstance::~SingleInstance() {
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_object_unref(service_);
  }
  if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
  if (bus_ != nullptr) g_object_unref(bus_);
  if (lock_fd_ >= 0) close(lock_fd_);
  if (folder_fd_ >= 0) close(folder_fd_);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::claim(const std::string& identifier,
                                                                      const std::vector<std::string>& argv,
                                                                      const std::string& cwd, Callback on_second_start) {
  if (application_ == nullptr) return Error{"the platform is not initialised"};
  on_second_start_ = std::move(on_second_start);
  const Deadline deadline = Clock::now() + platform::hand_over_wait;
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus_ == nullptr) {
    // No usable session bus: GApplication would make every start a primary.
    g_clear_error(&error);
    return claim_with_lock(identifier, argv, cwd, deadline);
  }
  return claim_on_bus(bus_, identifier, argv, cwd, deadline);
}

Result<platform::SingleInstanceTransport::Role> SingleInstance::become_primary() {
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
    return Error{"the application cannot be registered: " + take_message(error)};
  }
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    return Error{"another instance holds the application's name on the session bus"};
  }
  return Role::primary;
}

}  // namespace fw::gtk
