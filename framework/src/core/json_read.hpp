#pragma once
// Strict reading of the configuration's JSON: each helper fails with a description that
// says where ("app.json", "capabilities/page.json") and which member was wrong.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/result.hpp"

namespace fw::detail {

// Parses a whole file; the failure names the file and the parser's own reason.
Result<Json> parse_json_file(std::string_view path, std::string_view content);

// An absent member gives the fallback; a member of another type fails.
Result<std::string> text_member(const Json& object, std::string_view member, std::string_view where,
                                std::string fallback = {});
Result<bool> bool_member(const Json& object, std::string_view member, std::string_view where,
                         bool fallback);
Result<std::vector<std::string>> text_list_member(const Json& object, std::string_view member,
                                                  std::string_view where);

// JSON text of a value that never throws: invalid UTF-8 in a string becomes U+FFFD.
std::string to_json_text(const Json& value);

}  // namespace fw::detail
