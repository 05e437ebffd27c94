#pragma once
// Single instance. On the session bus the first start owns the application identifier as a
// bus name and serves a hand-over method of ours; a second start finds the name taken and
// calls that method with its command line, exactly as the process got it (never through
// GLib's own command-line handling, which would parse and rewrite it). Without a usable
// session bus a lock file and a socket in a private folder of the user's runtime folder do
// the same job, with this user's files and peers only. Every wait of a second start ends
// within `platform::hand_over_wait` (on the bus, an unanswered call's check that it was
// written takes at most `flush_wait` more); a start written whole by then has been handed
// over. The roads: `bus_hand_over.cpp`, `socket_hand_over.cpp` and, for starts of an older
// build, `command_line_hand_over.cpp`; what they share is in `hand_over.hpp`.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "framework/platform.hpp"

namespace fw::gtk {

class SingleInstance final : public platform::SingleInstanceTransport {
 public:
  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd)>;
  using Deadline = std::chrono::steady_clock::time_point;

  explicit SingleInstance(GtkApplication* application);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Result<Role> claim(const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
                     Callback on_second_start) override;

 private:
  // bus_hand_over.cpp
  Result<Role> claim_on_bus(GDBusConnection* bus, const std::string& identifier, const std::vector<std::string>& argv,
                            const std::string& cwd, Deadline deadline);
  // socket_hand_over.cpp
  Result<Role> claim_with_lock(const std::string& identifier, const std::vector<std::string>& argv,
                               const std::string& cwd, Deadline deadline);
  Result<void> listen(const std::string& folder);
  Result<Role> become_primary();

  GtkApplication* application_;
  Callback on_second_start_;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  int folder_fd_ = -1;
  int lock_fd_ = -1;
  GSocketService* service_ = nullptr;
};

}  // namespace fw::gtk
