#pragma once
// COM plumbing for the WebView2 code: objects of ours that implement one interface, handler
// objects made of a function, and the strings WebView2 hands over or asks for. mingw has no
// WRL RuntimeClass or Callback, so these are our own.
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>

#include "win32.hpp"

// COM objects are deleted by their own Release, never through an interface pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace fw::win32 {

using Microsoft::WRL::ComPtr;

// IUnknown for an object of ours that implements one interface: identity, thread-safe
// counting, E_NOINTERFACE (and a null out pointer) for every other interface.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// A COM object implementing one WebView2 handler interface with a std::function.
template <class Interface, class Method>
class Handler;

template <class Interface, class Owner, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  // Nothing thrown may unwind into the runtime's frames.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> function_;
};

template <class Interface, class Function>
ComPtr<Interface> handler(const IID& iid, Function function) {
  ComPtr<Interface> out;
  out.Attach(new Handler<Interface, decltype(&Interface::Invoke)>(iid, std::move(function)));
  return out;
}

// Always a string the caller frees with CoTaskMemFree, "" included (never null).
inline HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(value.c_str(), value.c_str() + value.size() + 1, *out);
  return S_OK;
}

// Takes a string that WebView2 allocated.
inline std::string take(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

}  // namespace fw::win32
