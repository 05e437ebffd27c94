#pragma once
// The WebView2 stand-in: COM objects in C form: the head every object starts with, counting
// and interfaces, vtables whose slots that are not implemented log, and events' handlers.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "WebView2.h"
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
bool in_handler(void* self, const char* method);
#define ARGS_IN_HANDLER(method) \
  if (!in_handler(self, method)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE)

using Slot = void (*)();
constexpr std::size_t max_slots = 256;
// max_slots slots, slot N logging "vtable slot N is not implemented" and answering E_NOTIMPL.
const Slot* unimplemented_slots();

HRESULT query(Object* self, REFIID iid, void** out);
ULONG release(Object* self);

// A vtable of type Vtbl whose every slot logs, with IUnknown filled in; the object's own
// methods then replace their slots.
template <class Vtbl, class Interface>
Vtbl make_vtable() {
  static_assert(sizeof(Vtbl) <= max_slots * sizeof(Slot));
  Vtbl vtable;
  std::memcpy(static_cast<void*>(&vtable), unimplemented_slots(), sizeof(Vtbl));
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

}  // namespace standin
