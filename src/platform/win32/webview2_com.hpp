#pragma once
// Small COM helpers of the WebView2 backend: an owning interface pointer (which the
// backend's other COM users share), handler objects made from callables, and the
// strings the runtime hands out. Private to src/platform/win32/.

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include <windows.h>

#include <objbase.h>

#include "base/error.hpp"

namespace velquora::platform::win32::webview2 {

// Owns one reference to a COM object.
template <typename T> class Com {
  public:
    Com() = default;
    Com(std::nullptr_t) {}
    Com(const Com& other) : ptr_(other.ptr_)
    {
        if (ptr_ != nullptr) {
            ptr_->AddRef();
        }
    }
    Com(Com&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    Com& operator=(Com other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }
    ~Com() { reset(); }

    // Takes over a reference the caller already holds.
    static Com adopt(T* raw)
    {
        Com com;
        com.ptr_ = raw;
        return com;
    }
    // Adds a reference of its own.
    static Com share(T* raw)
    {
        if (raw != nullptr) {
            raw->AddRef();
        }
        return adopt(raw);
    }

    void reset()
    {
        if (auto* raw = std::exchange(ptr_, nullptr)) {
            raw->Release();
        }
    }
    // Gives up the reference without releasing it.
    T* detach() { return std::exchange(ptr_, nullptr); }
    // For out-parameters: releases what it held and exposes the slot.
    T** put()
    {
        reset();
        return &ptr_;
    }
    [[nodiscard]] T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // The object's interface U, or null when it has none.
    template <typename U> [[nodiscard]] Com<U> query() const
    {
        Com<U> other;
        if (ptr_ != nullptr) {
            ptr_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
        }
        return other;
    }

  private:
    T* ptr_ = nullptr;
};

// The identity of an interface: its `iid` for the ones declared here, the system
// headers' own for the system's interfaces.
template <typename Interface> constexpr const IID& interface_id()
{
    if constexpr (requires { Interface::iid; }) {
        return Interface::iid;
    } else {
        return __uuidof(Interface);
    }
}

// IUnknown for an object of ours that offers one interface (and IUnknown). The count
// is atomic since the runtime may hold and release the object on threads of its
// own; the last Release deletes it as the `Derived` it is.
template <typename Derived, typename Interface> class ComObject : public Interface {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, interface_id<Interface>())) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) {
            delete static_cast<Derived*>(this);
        }
        return left;
    }

  private:
    std::atomic<ULONG> refs_{1};
};

// A handler object for the runtime: IUnknown plus Invoke, which calls `body`.
template <typename Interface, typename... Args>
class Handler final : public ComObject<Handler<Interface, Args...>, Interface> {
  public:
    using Body = std::function<HRESULT(Args...)>;

    static Com<Interface> make(Body body) { return Com<Interface>::adopt(new Handler(std::move(body))); }

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

  private:
    friend class ComObject<Handler, Interface>;
    explicit Handler(Body body) : body_(std::move(body)) {}
    ~Handler() = default;
    Body body_;
};

// Takes a string the runtime allocated with CoTaskMemAlloc, as UTF-8, and frees it.
std::string take_string(LPWSTR text);
// A copy of `text` allocated with CoTaskMemAlloc, as the runtime expects strings
// returned to it; null when out of memory.
LPWSTR co_task_copy(const std::wstring& text);

// The system's description of a failure code, with the code: "Unspecified error
// (0x80004005)".
std::string hresult_text(HRESULT result);
// A failure of the runtime, as every caller sees it: "WebView2 error: {}".
base::Error runtime_error(HRESULT result);

}  // namespace velquora::platform::win32::webview2
