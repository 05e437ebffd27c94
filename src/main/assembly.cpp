#include "main/assembly.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include "framework/facilities.hpp"
#include "login/link_reception.hpp"
#include "login/login_code.hpp"
#include "page_commands/dispatcher.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell/diagnostic_output.hpp"
#include "shell/setup.hpp"
#include "texts.hpp"

namespace quenlix {

void assemble(fw::Builder& builder) {
  builder.facility(fw::single_instance(on_second_instance));
  builder.facility(fw::deep_link());
  builder.facility(fw::opener());
  builder.manage(std::make_shared<PushToTalk>());
  builder.manage(std::make_shared<LoginCode>());
  builder.commands(page_commands());
  builder.setup(setup);
}

void write_failed_start(std::FILE* out, std::string_view description) {
  std::string line(texts::failed_start);
  line += description;
  line += '\n';
  write_text(out, line);
}

void fail_start(std::string_view description) {
  write_failed_start(stderr, description);
  std::abort();
}

void run_to_end(const fw::App& app) {
  if (auto ran = app.run(); !ran) fail_start(ran.error().description);
  // The watcher thread and a capture still polling end with the process: the application
  // is not torn down under them.
  std::exit(0);
}

}  // namespace quenlix
