// The WebView2 stand-in: deferrals (deferral.hpp).
#include "deferral.hpp"

namespace standin {

// Runs after the handlers return and on each Complete; whichever comes last calls done. A Complete
// inside a handler finds raised false and only lowers the count.
void Deferrable::settle() {
  if (raised && deferrals == 0 && done) {
    // Emptied before the call, so a settle reached from within it cannot run done twice.
    auto call = std::move(done);
    done = nullptr;
    call();
    expired = true;
  }
}

namespace {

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
    // Released last: settle still writes to the owner, and this may be its final reference.
    release(deferral->owner);
    return S_OK;
  };
  return v;
}();

}  // namespace

HRESULT take_deferral(Deferrable* owner, ICoreWebView2Deferral** out) {
  UI_THREAD_ONLY();
  if (out == nullptr) return E_POINTER;
  auto* deferral = make<Deferral>(&deferral_vtable, "ICoreWebView2Deferral", {&IID_ICoreWebView2Deferral});
  deferral->owner = owner;
  // Held until Complete, so the owner outlives the raise that created the deferral.
  ++owner->references;
  ++owner->deferrals;
  *out = reinterpret_cast<ICoreWebView2Deferral*>(deferral);
  return S_OK;
}

}  // namespace standin
