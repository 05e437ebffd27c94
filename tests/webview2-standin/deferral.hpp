#pragma once
// The WebView2 stand-in (standin.cpp): deferrals: event arguments a handler may answer
// later.
#include "com_object.hpp"

namespace standin {

// An event's arguments that may be deferred: `done` runs once the handlers have returned
// and every deferral they took is complete.
struct Deferrable : Object {
  int deferrals = 0;
  bool raised = false;
  std::function<void()> done;
  void settle() {
    if (raised && deferrals == 0 && done) {
      auto call = std::move(done);
      done = nullptr;
      call();
      expired = true;
    }
  }
};

struct Deferral : Object {
  Deferrable* owner = nullptr;
  bool completed = false;
};

const ICoreWebView2DeferralVtbl deferral_vtable = [] {
  auto v = make_vtable<ICoreWebView2DeferralVtbl, ICoreWebView2Deferral>();
  v.Complete = [](ICoreWebView2Deferral* self) -> HRESULT {
    UI_THREAD_ONLY();
    auto* deferral = self_of<Deferral>(self);
    if (deferral->completed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    deferral->completed = true;
    --deferral->owner->deferrals;
    deferral->owner->settle();
    release(deferral->owner);
    return S_OK;
  };
  return v;
}();

HRESULT take_deferral(Deferrable* owner, ICoreWebView2Deferral** out) {
  UI_THREAD_ONLY();
  if (out == nullptr) return E_POINTER;
  auto* deferral = make<Deferral>(&deferral_vtable, "ICoreWebView2Deferral", {&IID_ICoreWebView2Deferral});
  deferral->owner = owner;
  ++owner->references;
  ++owner->deferrals;
  *out = reinterpret_cast<ICoreWebView2Deferral*>(deferral);
  return S_OK;
}

// Raises `event` with `args`, then runs `done` when the args are settled.
template <class Handler, class Sender, class Args>
void raise(Event<Handler>& event, Sender* sender, Deferrable* args, std::function<void()> done) {
  args->done = std::move(done);
  event.raise(sender, reinterpret_cast<Args*>(args));
  args->raised = true;
  args->settle();
}

}  // namespace standin
