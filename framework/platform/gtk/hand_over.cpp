/*
 * Works out the startup id a launch carries, in its environment or in the platform data of a
 * hand-over, and queues each second start on the main loop. The queued step stores the id before
 * it runs the callback, so the callback can claim it. That pending id is plain unlocked state,
 * which ties the step and the claim to one thread.
 */
#include "hand_over.hpp"

#include <gdk/gdkx.h>

#include <cstring>
#include <utility>

namespace fw::gtk {
namespace {

std::optional<std::string> pending_startup_id;

struct SecondStart {
  SingleInstance::Callback* callback;
  std::vector<std::string> argv;
  std::string cwd;
  std::string startup_id;
};

// A start without an id leaves an earlier unclaimed one pending. The callback is tested here, when
// the step runs, not when it was queued.
gboolean run_second_start(gpointer data) {
  auto* start = static_cast<SecondStart*>(data);
  if (!start->startup_id.empty()) pending_startup_id = std::move(start->startup_id);
  if (*start->callback) (*start->callback)(std::move(start->argv), std::move(start->cwd));
  return G_SOURCE_REMOVE;
}

}  // namespace

// Truncates to whole milliseconds, so 1.9 ms left gives 1 and 0.9 ms gives 0; a deadline already
// passed also gives 0, never a negative timeout.
int remaining_ms(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string no_answer() {
  return "the running instance did not answer within " +
         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(platform::hand_over_wait).count()) + " s";
}

// GTK 3 leaves the activation token in the environment.
const char* activation_token_of_this_start() {
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  return token != nullptr && *token != '\0' ? token : nullptr;
}

// GDK takes the X11 startup id out of the environment when it opens the display, and keeps it.
std::string startup_id_of_this_start() {
  const char* id = activation_token_of_this_start();
  GdkDisplay* display = gdk_display_get_default();
  if (id == nullptr && display != nullptr && GDK_IS_X11_DISPLAY(display))
    id = gdk_x11_display_get_startup_notification_id(display);
  if (id == nullptr) id = g_getenv("DESKTOP_STARTUP_ID");
  if (id == nullptr || std::strlen(id) > max_startup_id || !g_utf8_validate(id, -1, nullptr)) return {};
  return id;
}

std::string startup_id_in(GVariant* platform_data) {
  const gchar* id = nullptr;
  // "&s" borrows the string from the variant; returning it makes the copy that may outlive
  // platform_data.
  if (g_variant_lookup(platform_data, "activation-token", "&s", &id) && id != nullptr) return id;
  if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &id) && id != nullptr) return id;
  return {};
}

// A crowd of second starts is not held up by the work each one brings about.
void take_start(SingleInstance::Callback& callback, std::vector<std::string> argv, std::string cwd,
                std::string startup_id) {
  // One step below default priority, so ready default sources are dispatched first. Only the
  // callback's address is kept, so it must outlive the queued source.
  g_idle_add_full(G_PRIORITY_DEFAULT + 1, run_second_start,
                  new SecondStart{&callback, std::move(argv), std::move(cwd), std::move(startup_id)},
                  [](gpointer data) { delete static_cast<SecondStart*>(data); });
}

std::optional<std::string> take_pending_startup_id() {
  std::optional<std::string> id = std::move(pending_startup_id);
  // A moved-from optional still counts as set; without the reset the next call would return a
  // leftover string.
  pending_startup_id.reset();
  return id;
}

}  // namespace fw::gtk
