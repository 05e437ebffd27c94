// File formats (JSON):
//
// A permission manifest (config/permissions/*.json, or the one made from the command table
// of the application, a facility or the core) declares permissions, each naming the commands
// it allows or denies:
//   {"permissions": [
//     {"identifier": "allow-set-ptt-key", "commands": {"allow": ["set_ptt_key"]}},
//     {"identifier": "deny-set-ptt-key", "commands": {"deny": ["set_ptt_key"]}}]}
// A file's identifiers and commands are used as written; the application's table gives
// "allow-set-ptt-key" for "set_ptt_key". A facility's get its
// name in front ("opener:allow-open-url" for the command "opener:open-url"); the core's
// event permissions are "core:event:allow-listen" and the like.
//
// A capability (config/capabilities/*.json) grants permissions to windows, by exact
// label, while they show an address that matches one of the URL patterns, or one of the
// pages of the embedded page set when "local" is true:
//   {"identifier": "page", "windows": ["main"],
//    "remote": {"urls": ["https://app.example.com/*"]}, "local": false,
//    "permissions": ["allow-set-ptt-key", "core:event:allow-listen"]}
// A deny- permission listed in a capability refuses its commands wherever the capability
// reaches, whatever another capability allows.
#include "access.hpp"

#include <algorithm>
#include <set>

#include "json_read.hpp"
#include "page_contract.hpp"

namespace fw::detail {

namespace {

struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

using Permissions = std::map<std::string, Permission, std::less<>>;

Result<void> read_manifest(const ManifestSource& source, Permissions& out) {
  auto parsed = parse_json_file(source.origin, source.text);
  if (!parsed) return parsed.error();
  const Json& root = *parsed;
  const auto* list = root.is_object() && root.contains("permissions") ? &root["permissions"] : nullptr;
  if (list == nullptr || !list->is_array()) {
    return Error{source.origin + ": \"permissions\" must be a list"};
  }
  for (const Json& entry : *list) {
    auto identifier = text_member(entry, "identifier", source.origin);
    if (!identifier) return identifier.error();
    if (identifier->empty()) return Error{source.origin + ": a permission has no \"identifier\""};
    const std::string where = source.origin + ", permission " + *identifier;
    Permission permission;
    if (entry.contains("commands")) {
      const Json& commands = entry["commands"];
      if (!commands.is_object()) return Error{where + ": \"commands\" must be an object"};
      auto allow = text_list_member(commands, "allow", where);
      if (!allow) return allow.error();
      auto deny = text_list_member(commands, "deny", where);
      if (!deny) return deny.error();
      for (auto& c : *allow) permission.allow.push_back(source.command_prefix + c);
      for (auto& c : *deny) permission.deny.push_back(source.command_prefix + c);
    }
    if (!out.emplace(source.identifier_prefix + *identifier, std::move(permission)).second) {
      return Error{where + ": declared twice"};
    }
  }
  return {};
}

Result<std::shared_ptr<Reach>> read_reach(const Json& capability, const std::string& where) {
  auto reach = std::make_shared<Reach>();
  auto windows = text_list_member(capability, "windows", where);
  if (!windows) return windows.error();
  reach->windows = std::move(*windows);
  if (capability.contains("remote")) {
    const Json& remote = capability["remote"];
    if (!remote.is_object()) return Error{where + ": \"remote\" must be an object"};
    auto urls = text_list_member(remote, "urls", where + ", remote");
    if (!urls) return urls.error();
    for (const std::string& text : *urls) {
      auto pattern = url::UrlPattern::compile(text);
      if (!pattern) return Error{where + ": URL pattern " + text + ": " + pattern.error().description};
      reach->remote.push_back(std::move(*pattern));
    }
  }
  auto local = bool_member(capability, "local", where, false);
  if (!local) return local.error();
  reach->local = *local;
  return reach;
}

}  // namespace

std::string refusal_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string command_manifest(CommandTable commands) {
  Json permissions = Json::array();
  for (const PageCommand& command : commands) {
    const std::string name(command.name);
    std::string spelt = name;
    std::replace(spelt.begin(), spelt.end(), '_', '-');
    permissions.push_back({{"identifier", "allow-" + spelt}, {"commands", {{"allow", {name}}}}});
    permissions.push_back({{"identifier", "deny-" + spelt}, {"commands", {{"deny", {name}}}}});
  }
  return Json{{"permissions", std::move(permissions)}}.dump();
}

void AccessTable::allow(const std::string& command, std::shared_ptr<const Reach> reach) {
  allowed_[command].push_back(std::move(reach));
}

void AccessTable::deny(const std::string& command, std::shared_ptr<const Reach> reach) {
  denied_[command].push_back(std::move(reach));
}

bool AccessTable::admits(std::string_view command, const Caller& caller) const {
  auto allowed = allowed_.find(command);
  if (allowed == allowed_.end()) return false;

  // The address is parsed once for every pattern of every entry.
  std::optional<url::Url> address;
  if (!caller.local) {
    auto parsed = url::parse(caller.url);
    if (parsed) address = std::move(*parsed);
  }
  auto reaches = [&](const Reach& reach) {
    bool window = false;
    for (const auto& label : reach.windows) window = window || label == caller.window_label;
    if (!window) return false;
    if (caller.local) return reach.local;
    if (!address) return false;
    for (const auto& pattern : reach.remote) {
      if (pattern.test(*address)) return true;
    }
    return false;
  };

  if (auto denied = denied_.find(command); denied != denied_.end()) {
    for (const auto& reach : denied->second) {
      if (reaches(*reach)) return false;
    }
  }
  for (const auto& reach : allowed->second) {
    if (reaches(*reach)) return true;
  }
  return false;
}

bool AccessVerdicts::admits(const AccessTable& table, std::string_view command, std::string_view label,
                            std::string_view url, std::string_view local_origin) {
  // A command no capability allows is refused at once, and is not kept: a page could
  // otherwise fill the cache with names.
  if (!table.allows_anywhere(command)) return false;
  if (!known_ || label != label_ || url != url_) {
    verdicts_.clear();
    label_ = label;
    url_ = url;
    local_ = is_local_address(local_origin, url);
    known_ = true;
  }
  if (auto kept = verdicts_.find(command); kept != verdicts_.end()) return kept->second;
  const bool verdict = table.admits(command, Caller{label_, url_, local_});
  verdicts_.emplace(command, verdict);
  return verdict;
}

void AccessVerdicts::forget() {
  verdicts_.clear();
  known_ = false;
}

Result<AccessTable> resolve_access(const std::vector<ManifestSource>& manifests,
                                   const std::vector<EmbeddedFile>& capability_files) {
  Permissions permissions;
  for (const auto& manifest : manifests) {
    if (auto read = read_manifest(manifest, permissions); !read) return read.error();
  }

  AccessTable table;
  for (const auto& file : capability_files) {
    const std::string path(file.path);
    auto parsed = parse_json_file(path, file.content);
    if (!parsed) return parsed.error();
    const Json& capability = *parsed;
    if (!capability.is_object()) return Error{path + ": a capability must be an object"};
    auto identifier = text_member(capability, "identifier", path);
    if (!identifier) return identifier.error();
    const std::string where = "capability " + (identifier->empty() ? path : *identifier);

    auto reach = read_reach(capability, where);
    if (!reach) return reach.error();
    auto granted = text_list_member(capability, "permissions", where);
    if (!granted) return granted.error();
    std::shared_ptr<const Reach> shared = std::move(*reach);
    for (const std::string& name : *granted) {
      auto permission = permissions.find(name);
      if (permission == permissions.end()) {
        return Error{where + " names unknown permission " + name};
      }
      for (const auto& command : permission->second.allow) table.allow(command, shared);
      for (const auto& command : permission->second.deny) table.deny(command, shared);
    }
  }
  return table;
}

}  // namespace fw::detail
