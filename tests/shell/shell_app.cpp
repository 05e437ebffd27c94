#include "shell_app.hpp"

#include <utility>

#include "main/assembly.hpp"

namespace quenlix::testing {

ShellApp ShellApp::start(std::vector<std::string> argv) {
  ShellApp shell;
  shell.platform = std::make_shared<fw::headless::Platform>(std::move(argv));
  fw::Builder builder(shell.platform);
  assemble(builder);
  shell.built = builder.build(embedded_configuration());
  return shell;
}

fw::headless::Answer ShellApp::call(std::string_view command, const fw::Json& args) {
  const auto id = page().invoke(command, args);
  std::optional<fw::headless::Answer> answer;
  platform->pump_until([&] { return (answer = page().answer(id)).has_value(); });
  if (!answer) return {false, "no answer"};
  return *answer;
}

bool ShellApp::refused(std::string_view command, const fw::Json& args) {
  const auto answer = call(command, args);
  return !answer.ok && answer.value == acl_refusal(command);
}

std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace quenlix::testing
