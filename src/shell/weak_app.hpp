#pragma once
// A handle to the application that does not keep it alive. Callbacks the application
// itself holds (link listeners) and the watcher thread use it, so the application ends
// when its owner lets go of it instead of living on through its own callbacks.
#include <memory>
#include <optional>

#include "framework/app.hpp"

namespace quenlix {

class WeakApp {
 public:
  explicit WeakApp(const fw::App& app) : core_(app.core()) {}
  // The application, or none once it has ended.
  std::optional<fw::App> lock() const {
    auto core = core_.lock();
    if (!core) return std::nullopt;
    return fw::App(std::move(core));
  }

 private:
  std::weak_ptr<fw::detail::AppCore> core_;
};

}  // namespace quenlix
