#include "json_read.hpp"

namespace fw::detail {

namespace {

Error wrong_member(std::string_view where, std::string_view member, std::string_view wanted) {
  return Error{std::string(where) + ": \"" + std::string(member) + "\" must be " + std::string(wanted)};
}

const Json* find_member(const Json& object, std::string_view member) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(member);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

Result<Json> parse_json_file(std::string_view path, std::string_view content) {
  try {
    return Json::parse(content);
  } catch (const Json::exception& e) {
    return Error{"configuration file " + std::string(path) + " does not parse: " + e.what()};
  }
}

Result<std::string> text_member(const Json& object, std::string_view member, std::string_view where,
                                std::string fallback) {
  const Json* value = find_member(object, member);
  if (value == nullptr) return fallback;
  if (!value->is_string()) return wrong_member(where, member, "a text");
  return value->get<std::string>();
}

Result<bool> bool_member(const Json& object, std::string_view member, std::string_view where,
                         bool fallback) {
  const Json* value = find_member(object, member);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) return wrong_member(where, member, "true or false");
  return value->get<bool>();
}

Result<std::vector<std::string>> text_list_member(const Json& object, std::string_view member,
                                                  std::string_view where) {
  const Json* value = find_member(object, member);
  if (value == nullptr) return std::vector<std::string>{};
  if (!value->is_array()) return wrong_member(where, member, "a list of texts");
  std::vector<std::string> texts;
  for (const Json& item : *value) {
    if (!item.is_string()) return wrong_member(where, member, "a list of texts");
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

std::string to_json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace fw::detail
