// Building the application: configuration, access rules, facilities in order, setup hook.
#include <algorithm>

#include "app_config.hpp"
#include "app_core.hpp"
#include "bridge_message.hpp"
#include "event_commands.hpp"
#include "page_contract.hpp"

namespace fw {

struct Builder::Parts {
  std::shared_ptr<platform::Platform> platform;
  std::vector<std::unique_ptr<Facility>> facilities;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;
  CommandHandler handler;
  CommandTable commands;
  std::function<Result<void>(App&)> setup;
  bool built = false;
};

Builder::Builder() : Builder(platform::make_default()) {}

Builder::Builder(std::shared_ptr<platform::Platform> platform) : parts_(std::make_unique<Parts>()) {
  parts_->platform = std::move(platform);
}

Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::facility(std::unique_ptr<Facility> facility) {
  parts_->facilities.push_back(std::move(facility));
  return *this;
}

Builder& Builder::manage_erased(std::type_index type, std::shared_ptr<void> value) {
  parts_->states[type] = std::move(value);
  return *this;
}

Builder& Builder::commands(CommandTable table) {
  parts_->commands = table;
  return command_handler([table](CommandCall& call) { return dispatch(table, call); });
}

Builder& Builder::command_handler(CommandHandler handler) {
  parts_->handler = std::move(handler);
  return *this;
}

Builder& Builder::setup(std::function<Result<void>(App&)> hook) {
  parts_->setup = std::move(hook);
  return *this;
}

namespace {

bool under(std::string_view path, std::string_view folder) {
  return path.starts_with(folder) && path.ends_with(".json");
}

// The files of one configuration folder, in path order so that every build reads them alike.
std::vector<EmbeddedFile> files_under(const EmbeddedConfig& config, std::string_view folder) {
  std::vector<EmbeddedFile> files;
  for (const auto& file : config.files) {
    if (under(file.path, folder)) files.push_back(file);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return files;
}

Result<detail::AccessTable> resolve_access(const EmbeddedConfig& config, CommandTable app_commands,
                                           const std::vector<std::unique_ptr<Facility>>& facilities) {
  std::vector<detail::ManifestSource> manifests;
  for (const auto& file : files_under(config, "permissions/")) {
    manifests.push_back({std::string(file.path), std::string(file.content), "", ""});
  }
  if (!app_commands.empty()) {
    manifests.push_back({"manifest of the application's commands", detail::command_manifest(app_commands), "", ""});
  }
  for (const auto& facility : facilities) {
    const auto commands = facility->commands();
    if (commands.empty()) continue;
    const std::string prefix = std::string(facility->name()) + ":";
    manifests.push_back(
        {"manifest of facility " + std::string(facility->name()), detail::command_manifest(commands), prefix, prefix});
  }
  manifests.push_back(
      {"manifest of the core", detail::command_manifest(detail::event_commands()), "core:event:", "event:"});
  return detail::resolve_access(manifests, files_under(config, "capabilities/"));
}

}  // namespace

Result<Built> Builder::build(const EmbeddedConfig& embedded) {
  if (!parts_ || parts_->built) return Error{"the application was already built"};
  if (!parts_->platform) return Error{"no platform to build the application on"};
  parts_->built = true;

  auto config = detail::read_app_config(embedded);
  if (!config) return config.error();
  if (auto ready = parts_->platform->initialize(*config); !ready) return ready.error();

  auto core = std::make_shared<detail::AppCore>();
  core->platform = parts_->platform;
  core->config = std::move(*config);
  core->states = std::move(parts_->states);
  core->facilities = std::move(parts_->facilities);
  core->handler = std::move(parts_->handler);

  // A start that does not go on lets go of what its callbacks captured.
  auto abandon = [&core] {
    core->ended = true;
    core->release_callbacks();
  };
  App app(core);
  for (const auto& facility : core->facilities) {
    if (auto ready = facility->initialize(app); !ready) {
      abandon();
      return ready.error();
    }
    // A second start: handed over to the running instance, nothing else runs.
    if (facility->ended_start()) {
      abandon();
      return Built{std::nullopt, true};
    }
  }
  // What only pages need is made once the start goes on: a second start never shows one.
  auto access = resolve_access(embedded, parts_->commands, core->facilities);
  if (!access) {
    abandon();
    return access.error();
  }
  core->access = std::move(*access);
  core->bridge_key = detail::new_bridge_key();
  detail::BridgeScripts bridge{core->config.security.global_bridge, {}};
  for (const auto& facility : core->facilities) {
    if (!facility->page_script().empty()) bridge.facility_scripts.push_back(facility->page_script());
  }
  core->page =
      detail::page_setup(core->platform->transport(), core->config.page, bridge, core->config.page_set, core->bridge_key);
  if (parts_->setup) {
    if (auto done = parts_->setup(app); !done) {
      abandon();
      return done.error();
    }
  }
  return Built{std::move(app), false};
}

}  // namespace fw
