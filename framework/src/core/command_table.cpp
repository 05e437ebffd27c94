// Routing a call by exact name through a command table, on the main thread or a worker.
#include <memory>

#include "framework/app.hpp"

namespace fw {

bool run_command(CommandTable commands, std::string_view name, CommandCall& call) {
  for (const PageCommand& command : commands) {
    if (command.name != name) continue;  // exact: same length, same bytes
    if (command.runs_on == RunsOn::main_thread) {
      command.run(call);
      return true;
    }
    // The call moves into the task; the responder answers from the worker.
    auto task = std::make_shared<CommandCall>(std::move(call));
    auto spawned = task->app.spawn([task, run = command.run] { run(*task); });
    if (!spawned) task->responder.reject(spawned.error().description);
    return true;
  }
  return false;
}

}  // namespace fw
