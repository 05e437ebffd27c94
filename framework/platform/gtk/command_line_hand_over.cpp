// The older-build road: a start handed over through GApplication's own interface (by an
// older build of the shell).
#include "hand_over.hpp"

namespace fw::gtk {
namespace {

gint on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  // The primary's own command line comes through here too when the loop starts; only
  // forwarded ones are second starts.
  if (!g_application_command_line_get_is_remote(command_line)) return 0;
  gint argc = 0;
  gchar** args = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> argv(args, args + argc);
  g_strfreev(args);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string startup_id;
  if (GVariant* platform_data = g_application_command_line_get_platform_data(command_line)) {
    startup_id = startup_id_in(platform_data);
    g_variant_unref(platform_data);
  }
  take_start(*static_cast<SingleInstance::Callback*>(data), std::move(argv), cwd != nullptr ? cwd : "",
             std::move(startup_id));
  return 0;
}

}  // namespace

void serve_command_line_hand_over(GtkApplication* application, SingleInstance::Callback* callback) {
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), callback);
}

}  // namespace fw::gtk
