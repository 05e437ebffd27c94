#pragma once
// The shell's page commands: one table, from which the framework routes each admitted call
// by its exact name and makes the commands' permissions.
#include "framework/app.hpp"

namespace quenlix {

// The shell's command table (the permissions "allow-<name>"/"deny-<name>", '_' spelt '-').
fw::CommandTable page_commands();

// The application's command handler: true when a command of the table took the call.
bool dispatch_command(fw::CommandCall& call);

}  // namespace quenlix
