#pragma once
// The user's answers to permission prompts, per site and kind, kept in one small file of the
// web data folder. The file is replaced as a whole (written beside it, flushed to the disk,
// then renamed over it), so a crash leaves the old answers or the new ones, never a part;
// a file that cannot be read or does not parse counts as no answers and is replaced by the
// next answer.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace fw::gtk {

// origin ("https://host:port") -> kind ("camera", "notifications" ...) -> allowed
using AnswerTable = std::map<std::string, std::map<std::string, bool>>;

// The table in the file's text; nullopt when the text is not such a table.
std::optional<AnswerTable> parse_answers(std::string_view text);
std::string answers_text(const AnswerTable& answers);

class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::string path);

  std::optional<bool> find(const std::string& origin, const std::string& kind) const;
  // Kept at once; the file is replaced. The answer holds for this run even when the file
  // cannot be written.
  Result<void> remember(const std::string& origin, const std::string& kind, bool allowed);
  // The origins with this answer for this kind.
  std::vector<std::string> origins(const std::string& kind, bool allowed) const;

 private:
  std::string path_;
  AnswerTable answers_;
};

}  // namespace fw::gtk
