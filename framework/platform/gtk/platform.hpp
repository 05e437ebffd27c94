#pragma once
// The Linux platform: one GtkApplication named after the application identifier owns the
// event loop, the single-instance hand-over and every window. The web engine is loaded only
// once the instance is claimed, for the first window (web_engine.hpp).
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform.hpp"
#include "key_state.hpp"
#include "single_instance.hpp"
#include "web_engine.hpp"

namespace fw::gtk {

class Platform final : public platform::Platform {
 public:
  Platform();
  ~Platform() override;

  Result<void> initialize(const Config& config) override;
  platform::Transport transport() override;
  std::vector<std::string> argv() override;
  std::string cwd() override;
  Result<std::unique_ptr<platform::NativeWindow>> create_window(
      const WindowSettings& settings, const platform::PageSetup& page,
      std::shared_ptr<platform::WebViewHost> host) override;
  void run() override;
  void dispatch(std::function<void()> task) override;
  bool on_main_thread() override;
  KeyStateReader& key_state() override;
  std::optional<platform::OsError> open_url(std::string_view url) override;
  platform::SingleInstanceTransport& single_instance() override;
  std::vector<Monitor> monitors() override;

 private:
  Result<WebEngine*> web_engine();

  GtkApplication* application_ = nullptr;
  std::string identifier_;
  std::vector<EmbeddedFile> icons_;  // decoded for the first window: a second start never shows one
  std::thread::id main_thread_;
  KeyState key_state_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::unique_ptr<WebEngine> web_engine_;
};

}  // namespace fw::gtk
