#pragma once
// Single instance over GApplication: the first start owns the application id on the session
// bus; a later start forwards its command line to it and ends. Without a usable session bus
// GLib makes every start a primary, so then a lock file and a socket of our own in the
// user's runtime folder do the same job.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/platform.hpp"

namespace fw::gtk {

class SingleInstance final : public platform::SingleInstanceTransport {
 public:
  explicit SingleInstance(GtkApplication* application);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Result<Role> claim(const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
                     std::function<void(std::vector<std::string> argv, std::string cwd)> on_second_start) override;

  using Callback = std::function<void(std::vector<std::string> argv, std::string cwd)>;

 private:
  Result<Role> claim_with_lock(const std::string& identifier, const std::vector<std::string>& argv,
                               const std::string& cwd);

  GtkApplication* application_;
  Callback on_second_start_;
  int lock_fd_ = -1;
  GSocketService* service_ = nullptr;
};

// The startup id the latest second start brought, once (main thread).
std::optional<std::string> take_startup_id();

// The wire form of a start handed over through our own socket: the working directory, then
// each argument, every one ended by a NUL byte.
std::string encode_start(const std::vector<std::string>& argv, const std::string& cwd);
bool decode_start(std::string_view data, std::vector<std::string>& argv, std::string& cwd);

}  // namespace fw::gtk
