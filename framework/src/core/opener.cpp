// The URL opener: the system's default handler for URLs, files and folders.
#include "app_core.hpp"
#include "embedded_scripts.hpp"
#include "framework/facilities.hpp"

namespace fw {

namespace {

bool absolute_path(std::string_view path) {
  if (path.starts_with("/")) return true;
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// "file://" URL of an absolute path; every byte but unreserved ones and separators escaped.
std::string file_url(std::string_view path) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  std::string url = path.starts_with("/") ? "file://" : "file:///";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      url += '/';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-._~/:").find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += '%';
      url += hex[byte >> 4];
      url += hex[byte & 0xF];
    }
  }
  return url;
}

std::string parent_folder(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, cut == 0 ? 1 : cut));
}

}  // namespace

Result<void> Opener::initialize(App& app) {
  app_ = WeakApp(app);
  return {};
}

Result<void> Opener::open_url(std::string_view url) const {
  auto running = app_.lock();
  if (!running) return Error{"the application has ended"};
  if (auto failure = detail::CoreAccess::of(*running)->platform->open_url(url)) {
    return Error{failure->description + " (os error " + std::to_string(failure->code) + ")"};
  }
  return {};
}

namespace {

// The opener's commands: the URL itself, or an absolute path made a file URL.
void answer_opened(CommandCall& call, const Result<std::string>& url) {
  if (!url) return call.responder.reject(url.error().description);
  auto opened = call.app.facility<Opener>()->open_url(*url);
  if (!opened) return call.responder.reject(opened.error().description);
  call.responder.resolve(nullptr);
}

// The file URL of the call's absolute "path", or of the folder that holds it.
Result<std::string> path_url(const CommandCall& call, bool folder) {
  auto path = required_text_arg(call.invoke, "path");
  if (!path) return path.error();
  if (!absolute_path(*path)) return Error{"the path must be absolute"};
  return file_url(folder ? parent_folder(*path) : *path);
}

void open_url_command(CommandCall& call) { answer_opened(call, required_text_arg(call.invoke, "url")); }
void open_path(CommandCall& call) { answer_opened(call, path_url(call, false)); }
void reveal_item_in_dir(CommandCall& call) { answer_opened(call, path_url(call, true)); }

constexpr PageCommand commands_table[] = {
    {"open-url", open_url_command},
    {"open-path", open_path},
    {"reveal-item-in-dir", reveal_item_in_dir},
};

}  // namespace

CommandTable Opener::commands() const { return commands_table; }

std::string_view Opener::page_script() const { return detail::opener_click_js(); }

std::unique_ptr<Opener> opener() { return std::make_unique<Opener>(); }

}  // namespace fw
