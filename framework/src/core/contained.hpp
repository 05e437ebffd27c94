#pragma once
// Code of the application (commands, listeners, tasks) runs inside callbacks of the
// platform's event loop and message handlers, which are C code, and on worker threads.
// Nothing it throws may unwind into them.
#include <utility>

namespace fw::detail {

// Runs `fn`; whatever it throws ends here. A call whose responder is dropped by the
// unwinding is still answered, by the responder.
template <class F>
void run_contained(F&& fn) noexcept {
  try {
    std::forward<F>(fn)();
  } catch (...) {  // NOLINT(bugprone-empty-catch): there is no one to report it to
  }
}

}  // namespace fw::detail
