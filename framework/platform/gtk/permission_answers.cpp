/*
 * Keeps the user's permission answers in memory and mirrors them to a JSON file. The constructor
 * fills answers_ from the file through parse_answers, find and origins read that table alone, and
 * remember changes it and then writes the whole table back through answers_text. Reading is all or
 * nothing: one malformed entry discards everything the file holds.
 */
#include "permission_answers.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <nlohmann/json.hpp>

#include "glib_error.hpp"

namespace fw::gtk {

// {"https://example.org": {"camera": "allow", "notifications": "block"}}
std::optional<AnswerTable> parse_answers(std::string_view text) {
  // The JSON reader stops at a NUL as at the end: what follows one would go unseen.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // Exceptions are off: broken JSON gives a discarded value, which is no object, so the next check
  // refuses it.
  const nlohmann::json json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  AnswerTable answers;
  for (const auto& [origin, kinds] : json.items()) {
    if (!kinds.is_object()) return std::nullopt;
    for (const auto& [kind, answer] : kinds.items()) {
      // A number, true or another string makes both comparisons false, and the whole text is
      // refused.
      if (answer == "allow" || answer == "block") {
        answers[origin][kind] = answer == "allow";
      } else {
        return std::nullopt;
      }
    }
  }
  return answers;
}

std::string answers_text(const AnswerTable& answers) {
  // Starts as an object so that an empty table is written as {} and not as null, which
  // parse_answers would refuse.
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [origin, kinds] : answers) {
    for (const auto& [kind, allowed] : kinds) json[origin][kind] = allowed ? "allow" : "block";
  }
  return json.dump(2) + "\n";
}

PermissionAnswers::PermissionAnswers(std::string path) : path_(std::move(path)) {
  gchar* text = nullptr;
  gsize size = 0;
  if (g_file_get_contents(path_.c_str(), &text, &size, nullptr)) {
    answers_ = parse_answers(std::string_view(text, size)).value_or(AnswerTable{});
    g_free(text);
  }
}

// An empty result means not answered yet, which differs from false, the answer Block.
std::optional<bool> PermissionAnswers::find(const std::string& origin, const std::string& kind) const {
  const auto site = answers_.find(origin);
  if (site == answers_.end()) return std::nullopt;
  const auto answer = site->second.find(kind);
  if (answer == site->second.end()) return std::nullopt;
  return answer->second;
}

Result<void> PermissionAnswers::remember(const std::string& origin, const std::string& kind, bool allowed) {
  answers_[origin][kind] = allowed;
  gchar* folder = g_path_get_dirname(path_.c_str());
  // The result is not checked: without the folder the write below fails and reports the error.
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  const std::string text = answers_text(answers_);
  GError* error = nullptr;
  // CONSISTENT: a temporary file renamed over the old one; DURABLE: flushed to the disk first.
  if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0600, &error)) {
    return Error{"the permission answers cannot be kept: " + take_message(error)};
  }
  return {};
}

std::vector<std::string> PermissionAnswers::origins(const std::string& kind, bool allowed) const {
  std::vector<std::string> found;
  for (const auto& [origin, kinds] : answers_) {
    const auto answer = kinds.find(kind);
    if (answer != kinds.end() && answer->second == allowed) found.push_back(origin);
  }
  return found;
}

}  // namespace fw::gtk
