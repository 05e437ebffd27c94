// Single instance: the first start claims the application's identifier; a later start
// hands its command line to it through the platform's transport and ends.
#include "app_core.hpp"
#include "framework/facilities.hpp"

namespace fw {

namespace {

class SingleInstance final : public Facility {
 public:
  explicit SingleInstance(SecondInstanceCallback callback) : callback_(std::move(callback)) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialize(App& app) override {
    std::weak_ptr<detail::AppCore> weak = app.core();
    auto& platform = app.platform();
    auto role = platform.single_instance().claim(
        app.config().identifier, platform.argv(), platform.cwd(),
        [weak, callback = callback_](std::vector<std::string> argv, std::string cwd) {
          auto core = weak.lock();
          if (!core || !callback) return;
          App running(core);
          detail::run_contained([&] { callback(running, std::move(argv), std::move(cwd)); });
        });
    if (!role) return role.error();
    if (*role == platform::SingleInstanceTransport::Role::handed_over) end_start();
    return {};
  }

 private:
  SecondInstanceCallback callback_;
};

}  // namespace

std::unique_ptr<Facility> single_instance(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstance>(std::move(callback));
}

}  // namespace fw
