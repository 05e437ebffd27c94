// The WebView2 stand-in: COM objects in C form (com_object.hpp).
#include "com_object.hpp"

#include <array>
#include <string>

#include "text.hpp"

namespace standin {

bool in_handler(void* self, const char* method) {
  auto* object = reinterpret_cast<Object*>(self);
  if (!object->expired) return true;
  misuse(std::string(object->name) + "::" + method + " was called after its handler returned");
  return false;
}

namespace {

// One function per N, because a call through a vtable does not tell the callee which slot it came
// through.
template <std::size_t N>
HRESULT STDMETHODCALLTYPE unimplemented(Object* self) {
  note(std::string(self->name) + ": vtable slot " + std::to_string(N) + " is not implemented (E_NOTIMPL)");
  return E_NOTIMPL;
}

template <std::size_t... N>
std::array<Slot, sizeof...(N)> stubs(std::index_sequence<N...>) {
  return {reinterpret_cast<Slot>(&unimplemented<N>)...};
}

}  // namespace

// Built once, on the first call; make_vtable copies a prefix of it, so slot N keeps its number in
// every vtable.
const Slot* unimplemented_slots() {
  static const auto all = stubs(std::make_index_sequence<max_slots>());
  return all.data();
}

HRESULT query(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* candidate : self->interfaces) known = known || IsEqualIID(iid, *candidate);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // This reference is the caller's to release; one pointer serves every listed interface, as the
  // object has a single vtable.
  ++self->references;
  *out = self;
  return S_OK;
}

ULONG release(Object* self) {
  // Kept in a local because destroy may free self, which must not be read afterwards.
  const ULONG left = --self->references;
  if (left == 0 && self->destroy) self->destroy(self);
  return left;
}

}  // namespace standin
