#pragma once
// The WebView2 stand-in: deferrals: event arguments a handler may answer later.
#include <functional>

#include "com_object.hpp"

namespace standin {

// An event's arguments that may be deferred: `done` runs once the handlers have returned
// and every deferral they took is complete.
struct Deferrable : Object {
  int deferrals = 0;
  bool raised = false;
  std::function<void()> done;
  void settle();
};

// GetDeferral of `owner`: a deferral whose Complete settles it.
HRESULT take_deferral(Deferrable* owner, ICoreWebView2Deferral** out);

// Raises `event` with `args`, then runs `done` when the args are settled.
template <class Handler, class Sender, class Args>
void raise(Event<Handler>& event, Sender* sender, Deferrable* args, std::function<void()> done) {
  args->done = std::move(done);
  event.raise(sender, reinterpret_cast<Args*>(args));
  args->raised = true;
  args->settle();
}

}  // namespace standin
