#pragma once
// The one-time setup step, run by the framework while the application is built.
#include "framework/app.hpp"

namespace quenlix {

// Starts link reception, creates the main window on the service origin and starts the
// push-to-talk watcher. An error fails the start.
fw::Result<void> setup(fw::App& app);

}  // namespace quenlix
