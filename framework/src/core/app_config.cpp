#include "app_config.hpp"

#include <algorithm>

#include "json_read.hpp"

namespace fw::detail {

namespace {

constexpr std::string_view app_json = "app.json";

// Switches no platform carries out: each may only be written with the value that says so,
// and any other fails the start instead of leaving the page less guarded than it reads.
struct UnsupportedSwitch {
  std::string_view member;
  Json only_value;
  std::string_view why;
};

const std::vector<UnsupportedSwitch>& unsupported_switches() {
  static const std::vector<UnsupportedSwitch> switches{
      {"csp", nullptr, "null: the framework adds no content security policy of its own"},
      {"freezePrototype", false, "false: the framework does not freeze the page's prototypes"},
      {"assetProtocol", false, "false: the framework has no asset protocol"},
      {"isolation", false, "false: the framework has no isolation pattern"},
  };
  return switches;
}

Result<SecuritySettings> read_security(const Json& root) {
  SecuritySettings security;
  if (!root.contains("security")) return security;
  const Json& section = root["security"];
  const std::string where = "app.json, security";
  if (!section.is_object()) return Error{"app.json: \"security\" must be an object"};
  auto global_bridge = bool_member(section, "globalBridge", where, security.global_bridge);
  if (!global_bridge) return global_bridge.error();
  security.global_bridge = *global_bridge;
  for (auto item = section.begin(); item != section.end(); ++item) {
    const std::string& member = item.key();
    if (member == "globalBridge") continue;
    const auto known = std::find_if(unsupported_switches().begin(), unsupported_switches().end(),
                                    [&member](const UnsupportedSwitch& s) { return s.member == member; });
    if (known == unsupported_switches().end()) return Error{where + ": unknown switch \"" + member + "\""};
    if (item.value() != known->only_value) {
      return Error{where + ": \"" + member + "\" is not supported and must be " + std::string(known->why)};
    }
  }
  return security;
}

bool all_of(std::string_view text, std::string_view allowed_punctuation, bool upper_case) {
  for (char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (upper_case && c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && allowed_punctuation.find(c) == std::string_view::npos) return false;
  }
  return true;
}

// The names go into scripts and addresses as they are written, so each must be plain.
Result<PageNames> read_page_names(const Json& root) {
  PageNames names;
  if (!root.contains("page")) return names;
  const Json& section = root["page"];
  const std::string where = "app.json, page";
  if (!section.is_object()) return Error{"app.json: \"page\" must be an object"};
  auto global = text_member(section, "global", where, names.global);
  if (!global) return global.error();
  auto scheme = text_member(section, "localScheme", where, names.local_scheme);
  if (!scheme) return scheme.error();
  auto host = text_member(section, "localHost", where, names.local_host);
  if (!host) return host.error();
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (global->empty() || digit(global->front()) || !all_of(*global, "_$", true)) {
    return Error{where + ": \"global\" must be a JavaScript identifier of ASCII letters, digits, _ and $"};
  }
  if (scheme->empty() || !(scheme->front() >= 'a' && scheme->front() <= 'z') || !all_of(*scheme, "+-.", false)) {
    return Error{where + ": \"localScheme\" must be a URL scheme in lower case"};
  }
  if (host->empty() || !all_of(*host, "-.", false)) {
    return Error{where + ": \"localHost\" must be a host name in lower case"};
  }
  names.global = std::move(*global);
  names.local_scheme = std::move(*scheme);
  names.local_host = std::move(*host);
  return names;
}

// The packages and the Windows version resource are made from this text, and the resource
// holds the version as numbers.
Result<void> check_version(std::string_view version) {
  auto number = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t first = version.find('.');
  const std::size_t second = first == std::string_view::npos ? first : version.find('.', first + 1);
  if (second != std::string_view::npos && number(version.substr(0, first)) &&
      number(version.substr(first + 1, second - first - 1)) && number(version.substr(second + 1))) {
    return {};
  }
  return Error{"app.json: \"version\" must be MAJOR.MINOR.PATCH, three numbers (is \"" + std::string(version) + "\")"};
}

// The windows are made in code (App::create_window); a window listed here would never open.
Result<void> check_windows(const Json& root) {
  if (!root.contains("windows")) return {};
  const Json& windows = root["windows"];
  if (!windows.is_array() || !windows.empty()) {
    return Error{"app.json: \"windows\" must be an empty list: windows are made in code"};
  }
  return {};
}

}  // namespace

Result<Config> read_app_config(const EmbeddedConfig& embedded) {
  const EmbeddedFile* file = nullptr;
  for (const auto& candidate : embedded.files) {
    if (candidate.path == app_json) file = &candidate;
  }
  if (file == nullptr) return Error{"configuration file app.json is missing"};
  auto parsed = parse_json_file(app_json, file->content);
  if (!parsed) return parsed.error();
  const Json& root = *parsed;
  if (!root.is_object()) return Error{"configuration file app.json does not hold an object"};

  Config config;
  auto product_name = text_member(root, "productName", app_json);
  if (!product_name) return product_name.error();
  auto version = text_member(root, "version", app_json);
  if (!version) return version.error();
  if (!version->empty()) {
    if (auto checked = check_version(*version); !checked) return checked.error();
  }
  auto identifier = text_member(root, "identifier", app_json);
  if (!identifier) return identifier.error();
  if (identifier->empty()) return Error{"app.json: \"identifier\" is required"};
  auto security = read_security(root);
  if (!security) return security.error();
  auto page = read_page_names(root);
  if (!page) return page.error();
  if (auto windows = check_windows(root); !windows) return windows.error();
  config.product_name = std::move(*product_name);
  config.version = std::move(*version);
  config.identifier = std::move(*identifier);
  config.security = std::move(*security);
  config.page = std::move(*page);

  config.facilities = Json::object();
  if (root.contains("facilities")) {
    if (!root["facilities"].is_object()) return Error{"app.json: \"facilities\" must be an object"};
    config.facilities = root["facilities"];
  }
  config.page_set = embedded.page_set;
  config.icons = embedded.icons;
  return config;
}

}  // namespace fw::detail
