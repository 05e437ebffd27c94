#pragma once
// The framework's facilities: single instance, deep links and the URL opener.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/url.hpp"

namespace fw {

// Single instance. In a second start `initialize` hands argv (executable path first) and
// the working directory to the running instance and ends the start (the builder then
// reports `handed_over`); in the running instance the callback runs on the main thread.
using SecondStartCallback =
    std::function<void(App& app, std::vector<std::string> argv, std::string cwd)>;
std::unique_ptr<Facility> single_instance(SecondStartCallback callback);

// Deep links. Acceptance rule: the argument list holds exactly the executable path and one
// argument, which parses as a URL whose scheme is one of the configured schemes
// ("deep-link" -> "desktop" -> "schemes"). Accepted links become the current links and
// are sent to every open-link listener and, as "deep-link://new-url" with a JSON array
// of URL texts, to every event listener. Main thread only.
class DeepLink : public Facility {
 public:
  using Listener = std::function<void(const std::vector<url::Url>& urls)>;

  std::string_view name() const override { return "deep-link"; }
  Result<void> initialize(App& app) override;
  CommandTable commands() const override;

  // Whether `scheme` (in any case) is one of the configured schemes.
  bool takes_scheme(std::string_view scheme) const;
  // The links of the latest accepted start, or none.
  std::optional<std::vector<url::Url>> current() const;
  void on_open_url(Listener listener);
  // Applies the acceptance rule to a handed-over command line; true when accepted.
  bool handle_cli_arguments(const std::vector<std::string>& argv);

 private:
  bool accept(const std::vector<std::string>& argv, bool notify);
  static void get_current(CommandCall& call);
  static void is_registered(CommandCall& call);
  static void registered_by_installer(CommandCall& call);

  WeakApp app_;  // weak: the application owns its facilities
  std::vector<std::string> schemes_;
  std::optional<std::vector<url::Url>> current_;
  std::vector<Listener> listeners_;
};
std::unique_ptr<DeepLink> deep_link();

// Opens URLs with the system's default handler. A failure carries the system's
// description and code: "<description> (os error <code>)".
class Opener : public Facility {
 public:
  std::string_view name() const override { return "opener"; }
  Result<void> initialize(App& app) override;
  CommandTable commands() const override;
  std::string_view page_script() const override;

  Result<void> open_url(std::string_view url) const;

 private:
  WeakApp app_;  // weak: the application owns its facilities
};
std::unique_ptr<Opener> opener();

}  // namespace fw
