#pragma once
// The WebView2 stand-in (standin.cpp): COM objects in C form: the head every object
// starts with, counting and interfaces, and the slots that are not implemented.
#include "line_protocol.hpp"

namespace standin {

// The head of every object of ours; an interface pointer points at it (at its vtable).
struct Object {
  const void* vtable;
  const char* name;
  std::vector<const IID*> interfaces;
  std::atomic<ULONG> references{1};
  void (*destroy)(Object*) = nullptr;
  bool expired = false;  // event arguments whose handlers are done with them
};

// Event arguments belong to the handler while it runs, or until the deferral it took is
// complete; the runtime keeps no promise for them after that. A use after it is reported
// and refused.
bool in_handler(void* self, const char* method) {
  auto* object = reinterpret_cast<Object*>(self);
  if (!object->expired) return true;
  misuse(std::string(object->name) + "::" + method + " was called after its handler returned");
  return false;
}
#define ARGS_IN_HANDLER(method) \
  if (!in_handler(self, method)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

using Slot = void (*)();
constexpr std::size_t max_slots = 256;

template <std::size_t N>
HRESULT STDMETHODCALLTYPE unimplemented(Object* self) {
  note(std::string(self->name) + ": vtable slot " + std::to_string(N) + " is not implemented (E_NOTIMPL)");
  return E_NOTIMPL;
}

template <std::size_t... N>
std::array<Slot, sizeof...(N)> stubs(std::index_sequence<N...>) {
  return {reinterpret_cast<Slot>(&unimplemented<N>)...};
}

HRESULT query(Object* self, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* candidate : self->interfaces) known = known || IsEqualIID(iid, *candidate);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ++self->references;
  *out = self;
  return S_OK;
}

ULONG release(Object* self) {
  const ULONG left = --self->references;
  if (left == 0 && self->destroy) self->destroy(self);
  return left;
}

// A vtable of type Vtbl whose every slot logs, with IUnknown filled in; the object's own
// methods then replace their slots.
template <class Vtbl, class Interface>
Vtbl make_vtable() {
  static const auto all = stubs(std::make_index_sequence<max_slots>());
  static_assert(sizeof(Vtbl) <= sizeof(all));
  Vtbl vtable;
  std::memcpy(static_cast<void*>(&vtable), all.data(), sizeof(Vtbl));
  vtable.QueryInterface = [](Interface* self, REFIID iid, void** out) -> HRESULT {
    return query(reinterpret_cast<Object*>(self), iid, out);
  };
  vtable.AddRef = [](Interface* self) -> ULONG { return ++reinterpret_cast<Object*>(self)->references; };
  vtable.Release = [](Interface* self) -> ULONG { return release(reinterpret_cast<Object*>(self)); };
  return vtable;
}

template <class T>
T* self_of(void* pointer) {
  return reinterpret_cast<T*>(pointer);
}

template <class T>
void destroy_as(Object* object) {
  delete reinterpret_cast<T*>(object);
}

// An object with a vtable of `Vtbl`, answering QueryInterface for `iids`.
template <class T>
T* make(const void* vtable, const char* name, std::vector<const IID*> iids) {
  T* object = new T();
  object->vtable = vtable;
  object->name = name;
  object->interfaces = std::move(iids);
  object->destroy = &destroy_as<T>;
  return object;
}

template <class I>
void add_ref(I* pointer) {
  if (pointer) pointer->lpVtbl->AddRef(pointer);
}
template <class I>
void drop(I*& pointer) {
  if (pointer) pointer->lpVtbl->Release(pointer);
  pointer = nullptr;
}

// The handlers added for one event.
template <class Handler>
struct Event {
  std::vector<std::pair<INT64, Handler*>> handlers;

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    UI_THREAD_ONLY();
    if (handler == nullptr || token == nullptr) return E_POINTER;
    static INT64 next = 1;
    add_ref(handler);
    token->value = next++;
    handlers.emplace_back(token->value, handler);
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    UI_THREAD_ONLY();
    for (auto it = handlers.begin(); it != handlers.end(); ++it) {
      if (it->first == token.value) {
        drop(it->second);
        handlers.erase(it);
        break;
      }
    }
    return S_OK;
  }
  template <class Sender, class Args>
  void raise(Sender* sender, Args* args) {
    auto copy = handlers;
    for (auto& entry : copy) add_ref(entry.second);
    for (auto& entry : copy) {
      entry.second->lpVtbl->Invoke(entry.second, sender, args);
      drop(entry.second);
    }
  }
  void clear() {
    for (auto& entry : handlers) drop(entry.second);
    handlers.clear();
  }
};

// Pending answers of the relay, by id.
std::map<std::string, std::function<void(const Fields&)>> waiting;
std::string next_id() {
  static unsigned long long next = 1;
  return std::to_string(next++);
}

}  // namespace standin
