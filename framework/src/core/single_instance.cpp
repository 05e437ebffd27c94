// Single instance: the first start claims the application's identifier; a second start
// hands its command line to it through the platform's transport and ends.
#include "app_core.hpp"
#include "framework/facilities.hpp"

namespace fw {
namespace {

class SingleInstance final : public Facility {
 public:
  explicit SingleInstance(SecondStartCallback callback) : callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(App& app) override {
    WeakApp weak(app);
    auto& platform = *detail::CoreAccess::of(app)->platform;
    std::vector<std::string> argv = platform.argv();
    const std::string cwd = platform.cwd();
    // The same limit on both ends, whichever road a start took.
    platform::keep_within_limit(argv, cwd);
    auto role = platform.single_instance().claim(
        app.config().identifier, argv, cwd,
        [weak, callback = callback_](std::vector<std::string> handed_argv, std::string handed_cwd) {
          auto running = weak.lock();
          if (!running || !callback) return;
          platform::keep_within_limit(handed_argv, handed_cwd);
          detail::run_contained([&] { callback(*running, std::move(handed_argv), std::move(handed_cwd)); });
        });
    if (!role) return role.error();
    if (*role == platform::SingleInstanceTransport::Role::handed_over) end_start();
    return {};
  }

 private:
  SecondStartCallback callback_;
};

}  // namespace

std::unique_ptr<Facility> single_instance(SecondStartCallback callback) {
  return std::make_unique<SingleInstance>(std::move(callback));
}

}  // namespace fw
