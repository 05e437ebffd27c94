#pragma once
// What the three roads of a hand-over share: the startup id a start brings, the wait that
// ends every second start, and how the primary takes a second start.
#include <gtk/gtk.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "single_instance.hpp"

namespace fw::gtk {

using Clock = std::chrono::steady_clock;
using Deadline = SingleInstance::Deadline;

// A launcher's startup id is a few dozen bytes; a longer one is not passed on.
constexpr std::size_t max_startup_id = 1024;

int remaining_ms(Deadline deadline);
// The error of a second start whose primary did not answer within the hand-over wait.
std::string no_answer();

// A Wayland launcher's activation token, or null; without one the compositor keeps the
// focus where it is.
const char* activation_token_of_this_start();
// The startup id this start was launched with (the activation token, or else the X11 id);
// empty when there is none or it is not one to pass on.
std::string startup_id_of_this_start();
// The startup id in a hand-over's platform data: the activation token, or else the X11 id.
std::string startup_id_in(GVariant* platform_data);

// The primary takes a second start once the main loop has answered every start waiting
// for it, in the order they came.
void take_start(SingleInstance::Callback& callback, std::vector<std::string> argv, std::string cwd,
                std::string startup_id);
// The startup id the latest second start brought, once (main thread).
std::optional<std::string> take_pending_startup_id();

// The older-build road: starts handed over through GApplication's own interface.
void serve_command_line_hand_over(GtkApplication* application, SingleInstance::Callback* callback);

}  // namespace fw::gtk
