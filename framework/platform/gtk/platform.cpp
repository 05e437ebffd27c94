/*
 * Starts GTK and gives the framework its windows, web engine, key state and single-instance claim.
 * initialize has to succeed before create_window, which registers the application if needed, loads
 * the engine library on first use and lets the engine build the window. The engine and the claim
 * are made once and owned here.
 */
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <fstream>

#include "desktop.hpp"
#include "glib_error.hpp"
#include "hand_over.hpp"
#include "platform.hpp"

namespace fw::gtk {

Platform::Platform() : main_thread_(std::this_thread::get_id()) {}

// Both work with the application, so they go before its reference is released.
Platform::~Platform() {
  web_engine_.reset();
  single_instance_.reset();
  if (application_ != nullptr) g_object_unref(application_);
}

Result<void> Platform::initialize(const Config& config) {
  main_thread_ = std::this_thread::get_id();
  // Key readers on other threads open display connections of their own.
  XInitThreads();
  // Unlike gtk_init, this returns on failure, so the missing display can be reported as an error.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{std::string("cannot open the display") +
                 (display != nullptr && *display != '\0' ? std::string(" ") + display : std::string(" (DISPLAY is not set)"))};
  }
  // GTK would refuse to create an application with a bad identifier. "org.example.app" passes;
  // "app" has no dot and fails.
  if (!g_application_id_is_valid(config.identifier.c_str())) {
    return Error{"\"" + config.identifier + "\" is not a valid application identifier"};
  }
  g_set_prgname(config.identifier.c_str());
  if (!config.product_name.empty()) g_set_application_name(config.product_name.c_str());
  // The installed icons carry the identifier's name (packaging/gtk); the embedded ones
  // serve every start, installed or not.
  gtk_window_set_default_icon_name(config.identifier.c_str());
  identifier_ = config.identifier;
  icons_ = config.icons;
  application_ = gtk_application_new(config.identifier.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  single_instance_ = std::make_unique<SingleInstance>(application_);
  return {};
}

Result<WebEngine*> Platform::web_engine() {
  // Set after a successful load only, so a failed one is tried again at the next call.
  if (web_engine_) return web_engine_.get();
  // Found through the executable's run path; kept loaded for the life of the process.
  void* library = dlopen(web_engine_library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (library == nullptr) return Error{std::string("the web engine cannot be loaded: ") + dlerror()};
  auto make = reinterpret_cast<MakeWebEngine>(dlsym(library, make_web_engine_symbol));
  if (make == nullptr) return Error{std::string("the web engine cannot be loaded: ") + dlerror()};
  // The setup lives until this function returns; the engine must copy what it needs from it for
  // longer.
  const WebEngineSetup setup{identifier_, take_pending_startup_id, &key_state_.window_keys()};
  std::string error;
  WebEngine* engine = make(&setup, &error);
  if (engine == nullptr) return Error{error};
  web_engine_.reset(engine);
  return engine;
}

std::vector<std::string> Platform::argv() {
  // /proc/self/cmdline holds the arguments as the process got them, NUL-separated.
  std::vector<std::string> args;
  // Empty arguments survive: "app", NUL, NUL gives "app" and "". If the file cannot be opened, the
  // list is empty.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

std::string Platform::cwd() {
  gchar* dir = g_get_current_dir();
  std::string path = dir;
  g_free(dir);
  return path;
}

Result<std::unique_ptr<platform::NativeWindow>> Platform::create_window(const WindowSettings& settings,
                                                                         const platform::PageSetup& page,
                                                                         std::shared_ptr<platform::WebViewHost> host) {
  if (application_ == nullptr) return Error{"the platform is not initialised"};
  // A window joins the application only once it is registered (normally by the single
  // instance claim, which runs first).
  if (!g_application_get_is_registered(G_APPLICATION(application_))) {
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
      return Error{"the application cannot be registered: " + take_message(error)};
    }
  }
  Result<WebEngine*> engine = web_engine();
  if (!engine) return engine.error();
  // Done once, for the first window; if the engine failed to load, the icons are still there for
  // the next try.
  if (!icons_.empty()) {
    set_application_icons(icons_);
    icons_.clear();
  }
  return (*engine)->create_window(application_, settings, page, std::move(host));
}

platform::Transport Platform::transport() { return platform::Transport::webkit; }

std::vector<Monitor> Platform::monitors() { return display_monitors(); }

KeyStateReader& Platform::key_state() { return key_state_; }

// Before initialize there is no application to pass. initialize replaces this object, so a
// reference taken earlier must not be kept.
platform::SingleInstanceTransport& Platform::single_instance() {
  if (!single_instance_) single_instance_ = std::make_unique<SingleInstance>(nullptr);
  return *single_instance_;
}

}  // namespace fw::gtk

namespace fw::platform {

// The result still needs initialize; until then create_window returns an error.
std::shared_ptr<Platform> make_default() { return std::make_shared<gtk::Platform>(); }

}  // namespace fw::platform
