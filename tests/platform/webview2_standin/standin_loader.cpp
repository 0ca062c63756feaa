// A stand-in for WebView2Loader.dll and the runtime behind it, built only for the
// tests. It implements the interfaces as this project declares them
// (src/platform/win32/webview2_api.hpp), records what the backend asks of them and
// fires the events a test asks for. So it checks the backend's logic against our
// own declarations, not against the real runtime: whether the real runtime behaves
// as assumed here (event order, threads, what it sends) is not shown by it; the
// vtable slots themselves are checked against the documented ones by
// webview2_abi_win32_test.cpp.
//
// Completion handlers run later, from the thread's message loop, as the runtime's
// do; events run at once when the test fires them.

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include <shlwapi.h>

#include "platform/win32/webview2_api.hpp"
#include "standin_control.hpp"

using namespace velquora::platform::win32::webview2;
using velquora::test::webview2_standin::Control;
using velquora::test::webview2_standin::EnvironmentSeen;
using velquora::test::webview2_standin::ResponseSeen;

namespace {

// Plays the WebView2 runtime inside the test process. The exported creation function leads the
// backend to an Environment, which makes a Controller, which owns a WebView; the handlers the
// backend registers on the way, and its recorded calls, collect in one process-wide State.
// StandinControl, reached through the other export, works on that same State to read the records,
// plan failures and fire events. Completions wait in a queue emptied by a message-only window, so
// they arrive only while the UI thread pumps messages. State has no lock, which ties both sides to
// that one thread.
#define RESERVED(n)                                                                                          \
    HRESULT STDMETHODCALLTYPE reserved_##n() override                                                        \
    {                                                                                                        \
        return E_NOTIMPL;                                                                                    \
    }

// Converts to UTF-8 in two passes, the first measuring and the second writing. The length is
// passed explicitly, so no terminator is counted and embedded zeros survive: a single "é" measures
// 2 bytes.
std::string narrow(const std::wstring& text)
{
    // The conversion function treats a length of zero as an error, so empty text is answered
    // before it.
    if (text.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

// Returns text the way COM methods hand it out: in memory from CoTaskMemAlloc, which the receiver
// frees with CoTaskMemFree. The extra character is the terminator, so "ab" takes 3 characters, or
// 6 bytes.
LPWSTR copy_out(const std::wstring& text)
{
    auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// IUnknown for an object that implements one interface chain.
template <typename Top> class Object : public Top {
  public:
    // `iids` names the further interfaces of the chain that QueryInterface should admit to.
    // IUnknown and Top itself are answered without being listed.
    explicit Object(std::vector<IID> iids) : iids_(std::move(iids)) {}
    // Virtual because Release deletes through this class, and the members of the derived object
    // have to be destroyed too.
    virtual ~Object() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Top::iid)) {
            return give(object);
        }
        // The listed interfaces are bases of Top in a single inheritance chain, so the same
        // pointer serves for each of them.
        for (const auto& known : iids_) {
            if (IsEqualIID(iid, known)) {
                return give(object);
            }
        }
        *object = nullptr;
        // COM requires the output to be null when the interface is refused, hence the assignment
        // before the return.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    // The new count is kept in a local because refs_ no longer exists after the delete. The
    // counter is a plain integer, so references must be taken and dropped on one thread.
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

  private:
    // The pointer given out counts as a reference of its own, which the receiver has to release.
    HRESULT give(void** object)
    {
        *object = static_cast<Top*>(this);
        AddRef();
        return S_OK;
    }
    // An object is born with its creator's reference. Code that makes one with `new` either passes
    // that reference to the caller or puts it in a Ref, without another AddRef.
    ULONG refs_ = 1;
    std::vector<IID> iids_;
};

// Holds one COM reference and releases it on destruction. There are two ways in, and mixing them
// up leaks or frees too early: the constructor takes over a reference that already exists, as
// after `new`, while share() adds one of its own.
template <typename T> struct Ref {
    T* ptr = nullptr;
    Ref() = default;
    explicit Ref(T* adopt) : ptr(adopt) {}
    Ref(const Ref& other) : ptr(other.ptr)
    {
        if (ptr) {
            ptr->AddRef();
        }
    }
    // Copies first and swaps afterwards, so the new object is held before the old one is released
    // by the copy's destructor. Assigning a Ref to itself therefore works.
    Ref& operator=(const Ref& other)
    {
        Ref copy(other);
        std::swap(ptr, copy.ptr);
        return *this;
    }
    ~Ref()
    {
        if (ptr) {
            ptr->Release();
        }
    }
    // For a pointer received as a parameter, whose reference remains the caller's. Null is allowed
    // and gives an empty Ref.
    static Ref share(T* raw)
    {
        if (raw) {
            raw->AddRef();
        }
        return Ref(raw);
    }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
};

class WebView;
class Controller;
class Environment;
class Frame;

// Everything the stand-in knows; one per process, reset by the test.
struct State {
    std::vector<std::string> calls;
    std::vector<std::string> scripts;
    // Keyed by the exact name passed to CALL, such as "ICoreWebView2::Navigate"; a method without
    // an entry succeeds.
    std::map<std::string, HRESULT> failures;
    HRESULT environment_refusal = S_OK;
    HRESULT script_result = S_OK;
    std::wstring script_json = L"null";
    std::optional<EnvironmentSeen> environment_seen;
    HWND controller_parent = nullptr;
    std::wstring source = L"about:blank";
    // The handler lists hold references, so the backend's handlers stay alive until reset() even
    // if the backend drops its own.
    std::vector<Ref<ICoreWebView2ContentLoadingEventHandler>> content_loading;
    std::vector<Ref<ICoreWebView2NavigationCompletedEventHandler>> navigation_completed;
    std::vector<Ref<ICoreWebView2ProcessFailedEventHandler>> process_failed;
    std::vector<Ref<ICoreWebView2WebMessageReceivedEventHandler>> messages;
    std::vector<Ref<ICoreWebView2WebResourceRequestedEventHandler>> requests;
    std::vector<Ref<ICoreWebView2FrameCreatedEventHandler>> frames_created;
    std::vector<Ref<ICoreWebView2Frame2>> frames;
    // Shared with the RequestArgs and Deferral objects, so a deferral completed long after the
    // event, or even after a reset, still has a record to write to.
    std::vector<std::shared_ptr<ResponseSeen>> responses;
    // Not a counted reference: the WebView sets it in its constructor and clears it in its
    // destructor, so holding it here does not prolong the view's life.
    WebView* view = nullptr;  // the latest, while it lives
    std::deque<std::function<void()>> later;
    // The window whose messages run the queue; created at the first use of later() and carried
    // over by reset().
    HWND pump = nullptr;
};

State& state()
{
    static State instance;
    return instance;
}

void record(std::string call)
{
    state().calls.push_back(std::move(call));
}

// S_OK means that no failure is planned. CALL tests for failure codes, so planning a success code
// changes nothing.
HRESULT failing(const std::string& method)
{
    const auto found = state().failures.find(method);
    return found == state().failures.end() ? S_OK : found->second;
}

// Records the call, then leaves the enclosing method with the planned failure if there is one. A
// refused call thus still shows up in calls(), and whatever follows CALL in a method happens only
// when it was not refused. The enclosing function must return HRESULT. Without text the entry is
// the bare name, with no trailing space.
#define CALL(name, text)                                                                                     \
    do {                                                                                                     \
        record(std::string(name) + (std::string(text).empty() ? "" : " " + std::string(text)));              \
        if (const HRESULT refused = failing(name); FAILED(refused)) {                                        \
            return refused;                                                                                  \
        }                                                                                                    \
    } while (false)

constexpr UINT run_later_message = WM_APP + 0x57;

LRESULT CALLBACK pump_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == run_later_message) {
        // One message empties the whole queue, including tasks added by the tasks it runs.
        // Messages left over from those tasks then find nothing to do.
        while (!state().later.empty()) {
            // Taken out of the queue before it runs, because the task calls into the backend,
            // which may queue more work or, through a test, reset the state.
            auto task = std::move(state().later.front());
            state().later.pop_front();
            task();
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Runs `task` from the message loop of the calling (UI) thread.
void later(std::function<void()> task)
{
    auto& s = state();
    // The window belongs to the thread that makes the first call, and its messages are delivered
    // by that thread's loop. So the first call must come from the UI thread.
    if (s.pump == nullptr) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = &pump_proc;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = L"VelquoraWebView2StandinPump";
        ::RegisterClassExW(&window_class);
        // HWND_MESSAGE makes a message-only window: it is not shown and is not found among the
        // top-level windows.
        s.pump = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   window_class.hInstance, nullptr);
    }
    // The task is queued before its message is posted, so the message cannot arrive ahead of the
    // work it announces.
    s.later.push_back(std::move(task));
    ::PostMessageW(s.pump, run_later_message, 0, 0);
}

// Null is spelled out, so that the record tells a null argument from an empty one.
std::string text_of(LPCWSTR text)
{
    return text == nullptr ? std::string("(null)") : narrow(text);
}

class Settings final : public Object<ICoreWebView2Settings9> {
  public:
    // Lists the earlier settings interfaces, so that a backend which asks for a newer one step by
    // step gets this same object at each step.
    Settings()
        : Object({ICoreWebView2Settings::iid, ICoreWebView2Settings2::iid, ICoreWebView2Settings3::iid,
                  ICoreWebView2Settings5::iid, ICoreWebView2Settings6::iid})
    {
    }
    // The numbers are the vtable slots that the declarations leave unnamed; slot 4, for example,
    // is put_IsScriptEnabled and so is missing here. The overrides are needed to make the class
    // concrete. A call to one answers E_NOTIMPL and leaves no record.
    RESERVED(3)
    RESERVED(5)
    RESERVED(6)
    RESERVED(7)
    RESERVED(8)
    RESERVED(9)
    RESERVED(11)
    RESERVED(13)
    RESERVED(15)
    RESERVED(16)
    RESERVED(17)
    RESERVED(19)
    RESERVED(20)
    RESERVED(21)
    RESERVED(23)
    RESERVED(25)
    RESERVED(26)
    RESERVED(27)
    RESERVED(28)
    RESERVED(29)
    RESERVED(31)
    RESERVED(33)
    RESERVED(34)
    RESERVED(35)
    RESERVED(36)
    RESERVED(37)
    HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL value) override
    {
        return set("put_IsScriptEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL value) override
    {
        return set("put_IsStatusBarEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL value) override
    {
        return set("put_AreDevToolsEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL value) override
    {
        return set("put_AreDefaultContextMenusEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL value) override
    {
        return set("put_IsZoomControlEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override
    {
        // Does not go through set(), which takes a BOOL, since the text itself is to be recorded.
        CALL("ICoreWebView2Settings::put_UserAgent", text_of(value));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) override
    {
        return set("put_AreBrowserAcceleratorKeysEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) override
    {
        return set("put_IsPinchZoomEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) override
    {
        return set("put_IsSwipeNavigationEnabled", value);
    }
    HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) override
    {
        return set("put_IsNonClientRegionSupportEnabled", value);
    }

  private:
    // Common path of the switches. The name is recorded under "ICoreWebView2Settings::" whichever
    // version of the interface introduced it, and a planned failure must use that same prefix. Any
    // non-zero value is recorded as 1, for example "ICoreWebView2Settings::put_IsScriptEnabled 1".
    static HRESULT set(const char* name, BOOL value)
    {
        CALL(std::string("ICoreWebView2Settings::") + name, value != FALSE ? "1" : "0");
        return S_OK;
    }
};

class Deferral final : public Object<ICoreWebView2Deferral> {
  public:
    explicit Deferral(std::shared_ptr<ResponseSeen> seen) : Object({}), seen_(std::move(seen)) {}
    HRESULT STDMETHODCALLTYPE Complete() override
    {
        // Recorded directly rather than through CALL, so a failure planned for this method has no
        // effect and the request is let go regardless.
        record("ICoreWebView2Deferral::Complete");
        seen_->completed = true;
        return S_OK;
    }

  private:
    std::shared_ptr<ResponseSeen> seen_;
};

// Carries what CreateWebResourceResponse was given until put_Response copies it into the request's
// record.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
  public:
    Response() : Object({}) {}
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
};

class HeaderIterator final : public Object<ICoreWebView2HttpHeadersCollectionIterator> {
  public:
    // Starts on the first header, so GetCurrentHeader can be called before any MoveNext.
    explicit HeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : Object({}), headers_(std::move(headers))
    {
    }
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override
    {
        // Past the end, or with no headers at all, the outputs are left untouched; the caller has
        // to go by the result code.
        if (at_ >= headers_.size()) {
            return E_INVALIDARG;
        }
        *name = copy_out(headers_[at_].first);
        *value = copy_out(headers_[at_].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override
    {
        *has = at_ < headers_.size() ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override
    {
        // Steps first and then reports whether a header is there. With two headers the first call
        // answers TRUE and the second FALSE.
        ++at_;
        *has = at_ < headers_.size() ? TRUE : FALSE;
        return S_OK;
    }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
    std::size_t at_ = 0;
};

// Hands out iterators that have their own copy of the headers, so several can run side by side and
// outlive this object.
class RequestHeaders final : public Object<ICoreWebView2HttpRequestHeaders> {
  public:
    explicit RequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : Object({}), headers_(std::move(headers))
    {
    }
    RESERVED(3)
    RESERVED(4)
    RESERVED(5)
    RESERVED(6)
    RESERVED(7)
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override
    {
        *value = new HeaderIterator(headers_);
        return S_OK;
    }

  private:
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
  public:
    Request(std::wstring uri, std::wstring method, std::vector<std::pair<std::wstring, std::wstring>> headers,
            std::optional<std::string> body)
        : Object({}), uri_(std::move(uri)), method_(std::move(method)), headers_(std::move(headers)),
          body_(std::move(body))
    {
    }
    RESERVED(4)
    RESERVED(6)
    RESERVED(8)
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override
    {
        *uri = copy_out(uri_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override
    {
        *method = copy_out(method_);
        return S_OK;
    }
    // Each call makes a new stream over a copy of the body, so reading starts from the beginning
    // again. A request without a body gives a null stream together with S_OK, so the pointer has
    // to be tested as well as the result.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override
    {
        *content = body_ ? ::SHCreateMemStream(reinterpret_cast<const BYTE*>(body_->data()),
                                               static_cast<UINT>(body_->size()))
                         : nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override
    {
        *headers = new RequestHeaders(headers_);
        return S_OK;
    }

  private:
    std::wstring uri_;
    std::wstring method_;
    std::vector<std::pair<std::wstring, std::wstring>> headers_;
    std::optional<std::string> body_;
};

class RequestArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
  public:
    // One object serves all handlers of a request; `seen` is the record that the test later reads
    // through response().
    RequestArgs(Ref<ICoreWebView2WebResourceRequest> request, std::shared_ptr<ResponseSeen> seen)
        : Object({}), request_(std::move(request)), seen_(std::move(seen))
    {
    }
    RESERVED(4)
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override
    {
        // The receiver gets a reference of its own, in addition to the one held by request_.
        request_->AddRef();
        *request = request_.ptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override
    {
        CALL("ICoreWebView2WebResourceRequestedEventArgs::put_Response", "");
        auto* made = static_cast<Response*>(response);
        // The fields are copied, so the backend may release the response straight away. Setting a
        // response does not mark the request completed; that follows from the deferral or the end
        // of the event.
        seen_->answered = true;
        seen_->status = made->status;
        seen_->reason = made->reason;
        seen_->headers = made->headers;
        seen_->body = made->body;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override
    {
        CALL("ICoreWebView2WebResourceRequestedEventArgs::GetDeferral", "");
        // Read by StandinControl::request once the handlers have returned, to tell whether the
        // request is finished or waits for Complete.
        deferred = true;
        *deferral = new Deferral(seen_);
        return S_OK;
    }
    bool deferred = false;

  private:
    Ref<ICoreWebView2WebResourceRequest> request_;
    std::shared_ptr<ResponseSeen> seen_;
};

class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
  public:
    explicit ProcessFailedArgs(int kind) : Object({}), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind_);
        return S_OK;
    }

  private:
    int kind_;
};

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    // Null is kept apart from empty text: null means a message that is not a string, while empty
    // text is still a string message.
    MessageArgs(std::wstring source, const wchar_t* text)
        : Object({}), source_(std::move(source)),
          text_(text != nullptr ? std::optional<std::wstring>(text) : std::nullopt)
    {
    }
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) override
    {
        *value = copy_out(source_);
        return S_OK;
    }
    // Text is put between double quotes, so hi becomes "hi" with the quotes included. A message
    // that is no string is represented by an empty JSON object.
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) override
    {
        *value = copy_out(text_ ? L"\"" + *text_ + L"\"" : L"{}");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) override
    {
        // The failure code is how a receiver learns that the message was not a string; the output
        // is null in that case.
        if (!text_) {
            *value = nullptr;
            return E_INVALIDARG;
        }
        *value = copy_out(*text_);
        return S_OK;
    }

  private:
    std::wstring source_;
    std::optional<std::wstring> text_;
};

// An event without data of its own still needs an object to pass to the handler, which is all this
// provides.
class ContentLoadingArgs final : public Object<ICoreWebView2ContentLoadingEventArgs> {
  public:
    ContentLoadingArgs() : Object({}) {}
};

class NavigationCompletedArgs final : public Object<ICoreWebView2NavigationCompletedEventArgs> {
  public:
    NavigationCompletedArgs() : Object({}) {}
};

class Frame final : public Object<ICoreWebView2Frame2> {
  public:
    Frame() : Object({ICoreWebView2Frame::iid}) {}
    RESERVED(3)
    RESERVED(4)
    RESERVED(5)
    RESERVED(6)
    RESERVED(7)
    RESERVED(8)
    RESERVED(9)
    RESERVED(10)
    RESERVED(11)
    RESERVED(12)
    RESERVED(13)
    RESERVED(14)
    RESERVED(15)
    RESERVED(16)
    RESERVED(17)
    RESERVED(18)
    RESERVED(19)
    RESERVED(20)
    RESERVED(21)
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2FrameWebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2Frame2::add_WebMessageReceived", "");
        // Kept in the frame rather than in State, so that a message fired for one frame reaches
        // that frame's handlers and no others.
        messages.push_back(Ref<ICoreWebView2FrameWebMessageReceivedEventHandler>::share(handler));
        // Tokens count from 1 within a frame: its first handler gets 1, the second 2.
        token->value = static_cast<INT64>(messages.size());
        return S_OK;
    }
    std::vector<Ref<ICoreWebView2FrameWebMessageReceivedEventHandler>> messages;
};

class FrameCreatedArgs final : public Object<ICoreWebView2FrameCreatedEventArgs> {
  public:
    explicit FrameCreatedArgs(Ref<ICoreWebView2Frame2> frame) : Object({}), frame_(std::move(frame)) {}
    HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** value) override
    {
        frame_->AddRef();
        *value = frame_.ptr;
        return S_OK;
    }

  private:
    Ref<ICoreWebView2Frame2> frame_;
};

class WebView final : public Object<ICoreWebView2_22> {
  public:
    // The newest view becomes the sender of the events that StandinControl fires.
    WebView() : Object({ICoreWebView2::iid, ICoreWebView2_4::iid}) { state().view = this; }
    ~WebView() override
    {
        // A newer view may already have taken this place, and the end of an older one must not
        // clear it.
        if (state().view == this) {
            state().view = nullptr;
        }
    }
    RESERVED(6)
    RESERVED(7)
    RESERVED(8)
    RESERVED(10)
    RESERVED(11)
    RESERVED(12)
    RESERVED(13)
    RESERVED(14)
    RESERVED(16)
    RESERVED(17)
    RESERVED(18)
    RESERVED(19)
    RESERVED(20)
    RESERVED(21)
    RESERVED(22)
    RESERVED(23)
    RESERVED(24)
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                                EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2::add_ProcessFailed", "");
        state().process_failed.push_back(Ref<ICoreWebView2ProcessFailedEventHandler>::share(handler));
        token->value = 5;
        return S_OK;
    }
    RESERVED(26)
    RESERVED(28)
    RESERVED(30)
    RESERVED(32)
    RESERVED(33)
    RESERVED(35)
    RESERVED(36)
    RESERVED(37)
    RESERVED(38)
    RESERVED(39)
    RESERVED(41)
    RESERVED(42)
    RESERVED(43)
    RESERVED(44)
    RESERVED(45)
    RESERVED(46)
    RESERVED(47)
    RESERVED(48)
    RESERVED(49)
    RESERVED(50)
    RESERVED(52)
    RESERVED(53)
    RESERVED(54)
    RESERVED(56)
    RESERVED(58)
    RESERVED(59)
    RESERVED(60)
    RESERVED(61)
    RESERVED(62)
    RESERVED(63)
    RESERVED(64)
    RESERVED(65)
    RESERVED(66)
    RESERVED(67)
    RESERVED(68)
    RESERVED(69)
    RESERVED(70)
    RESERVED(71)
    RESERVED(72)
    RESERVED(74)
    RESERVED(75)
    RESERVED(76)
    RESERVED(77)
    RESERVED(78)
    RESERVED(79)
    RESERVED(80)
    RESERVED(81)
    RESERVED(82)
    RESERVED(83)
    RESERVED(84)
    RESERVED(85)
    RESERVED(86)
    RESERVED(87)
    RESERVED(88)
    RESERVED(89)
    RESERVED(90)
    RESERVED(91)
    RESERVED(92)
    RESERVED(93)
    RESERVED(94)
    RESERVED(95)
    RESERVED(96)
    RESERVED(97)
    RESERVED(98)
    RESERVED(99)
    RESERVED(100)
    RESERVED(101)
    RESERVED(102)
    RESERVED(103)
    RESERVED(104)
    RESERVED(105)
    RESERVED(106)
    RESERVED(107)
    RESERVED(108)
    RESERVED(109)
    RESERVED(110)
    RESERVED(111)
    RESERVED(112)
    RESERVED(113)
    RESERVED(114)
    RESERVED(115)
    RESERVED(116)
    RESERVED(117)
    RESERVED(118)
    RESERVED(119)
    RESERVED(120)
    RESERVED(121)
    RESERVED(122)
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override
    {
        // A new Settings object is made at each call and its first reference goes to the caller.
        // Nothing is remembered in the object; the values set are visible in the call records.
        CALL("ICoreWebView2::get_Settings", "");
        *settings = new Settings();
        return S_OK;
    }
    // Neither recorded nor open to a planned failure, so reading the address leaves no trace in
    // the order of calls.
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override
    {
        *uri = copy_out(state().source);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override
    {
        CALL("ICoreWebView2::Navigate", text_of(uri));
        // The address changes at once, and no event follows by itself: the test fires
        // content_loading() and navigation_completed() when it wants them. A refused call leaves
        // the old address in place.
        state().source = uri;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2::add_ContentLoading", "");
        state().content_loading.push_back(Ref<ICoreWebView2ContentLoadingEventHandler>::share(handler));
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                      EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2::add_NavigationCompleted", "");
        state().navigation_completed.push_back(
            Ref<ICoreWebView2NavigationCompletedEventHandler>::share(handler));
        token->value = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override
    {
        CALL("ICoreWebView2::AddScriptToExecuteOnDocumentCreated", "");
        // The script's text goes into its own list and not into the call record, which keeps the
        // bare method name.
        state().scripts.push_back(text_of(script));
        // The reference keeps the handler alive until the queue runs, after this method has
        // returned.
        auto held = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
        // The identifier is the number of scripts so far, as text: "1" for the first. The task
        // captures its own copy, so the pointer it passes on is valid for the length of the call.
        const auto id = std::to_wstring(state().scripts.size());
        later([held, id] { held->Invoke(S_OK, id.c_str()); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override
    {
        CALL("ICoreWebView2::ExecuteScript", text_of(script));
        auto held = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
        // Result and JSON are taken now, so a later set_script_result() affects later scripts and
        // not the ones already queued.
        const HRESULT result = state().script_result;
        const std::wstring json = state().script_json;
        later([held, result, json] {
            // A script may be run without a handler, when nobody waits for its result.
            if (held) {
                // With a failure code the handler receives null instead of JSON, and has to look
                // at the code first.
                held->Invoke(result, FAILED(result) ? nullptr : json.c_str());
            }
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reload() override
    {
        CALL("ICoreWebView2::Reload", "");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2::add_WebMessageReceived", "");
        state().messages.push_back(Ref<ICoreWebView2WebMessageReceivedEventHandler>::share(handler));
        token->value = 3;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GoBack() override
    {
        CALL("ICoreWebView2::GoBack", "");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override
    {
        CALL("ICoreWebView2::OpenDevToolsWindow", "");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2::add_WebResourceRequested", "");
        state().requests.push_back(Ref<ICoreWebView2WebResourceRequestedEventHandler>::share(handler));
        token->value = 4;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override
    {
        // The record reads address, then context as a number, separated by a space.
        CALL("ICoreWebView2::AddWebResourceRequestedFilter", text_of(uri) + " " + std::to_string(context));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* handler,
                                               EventRegistrationToken* token) override
    {
        CALL("ICoreWebView2_4::add_FrameCreated", "");
        state().frames_created.push_back(Ref<ICoreWebView2FrameCreatedEventHandler>::share(handler));
        token->value = 5;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override
    {
        // Adds the source kinds as a third, unsigned number, and uses a name of its own, so a test
        // can tell which of the two filter methods the backend chose.
        CALL("ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds",
             text_of(uri) + " " + std::to_string(context) + " " +
                 std::to_string(static_cast<unsigned>(kinds)));
        return S_OK;
    }
};

class Controller final : public Object<ICoreWebView2Controller2> {
  public:
    // The view is created together with its controller, whose Ref takes over the first reference.
    // It outlives the controller if the backend still holds it.
    Controller() : Object({ICoreWebView2Controller::iid}), view_(new WebView()) {}
    RESERVED(9)
    RESERVED(10)
    RESERVED(11)
    RESERVED(13)
    RESERVED(14)
    RESERVED(15)
    RESERVED(16)
    RESERVED(17)
    RESERVED(18)
    RESERVED(19)
    RESERVED(20)
    RESERVED(21)
    RESERVED(22)
    RESERVED(23)
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override
    {
        *visible = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override
    {
        CALL("ICoreWebView2Controller::put_IsVisible", visible != FALSE ? "1" : "0");
        // Reached only when the call was not refused, so the getter goes on reporting the old
        // value after a planned failure. The other setters here work the same way.
        visible_ = visible;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override
    {
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override
    {
        // The record holds the size and not the position: left 10, top 20, right 810, bottom 620
        // gives "800x600". The whole rectangle is kept for get_Bounds.
        CALL("ICoreWebView2Controller::put_Bounds",
             std::to_string(bounds.right - bounds.left) + "x" + std::to_string(bounds.bottom - bounds.top));
        bounds_ = bounds;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override
    {
        *factor = zoom_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override
    {
        // std::to_string writes six decimals, so a factor of 1.5 is recorded as "1.500000".
        CALL("ICoreWebView2Controller::put_ZoomFactor", std::to_string(factor));
        zoom_ = factor;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override
    {
        CALL("ICoreWebView2Controller::MoveFocus", std::to_string(reason));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override
    {
        // Closing is recorded but takes nothing down; the view goes when its last reference is
        // released.
        CALL("ICoreWebView2Controller::Close", "");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override
    {
        CALL("ICoreWebView2Controller::get_CoreWebView2", "");
        view_->AddRef();
        *view = view_.ptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* colour) override
    {
        *colour = colour_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR colour) override
    {
        // The opacity comes first in the record, then red, green and blue: A 255, R 0, G 128, B 64
        // reads "255 0 128 64".
        CALL("ICoreWebView2Controller2::put_DefaultBackgroundColor",
             std::to_string(colour.A) + " " + std::to_string(colour.R) + " " + std::to_string(colour.G) +
                 " " + std::to_string(colour.B));
        colour_ = colour;
        return S_OK;
    }

  private:
    Ref<WebView> view_;
    // A new controller reports itself hidden until the backend shows it.
    BOOL visible_ = FALSE;
    RECT bounds_{};
    double zoom_ = 1.0;
    COREWEBVIEW2_COLOR colour_{255, 255, 255, 255};
};

// Reads a stream to its end.
std::string drain(IStream* stream)
{
    std::string bytes;
    // A response without a content stream has an empty body.
    if (stream == nullptr) {
        return bytes;
    }
    char buffer[4096];
    ULONG read = 0;
    // The end shows as a read of zero bytes, since a stream may report a success code there. A
    // failed read also ends the loop and keeps what was read before it.
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}

class Environment final : public Object<ICoreWebView2Environment> {
  public:
    Environment() : Object({}) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override
    {
        CALL("ICoreWebView2Environment::CreateCoreWebView2Controller", "");
        // Noted after CALL, so a refused creation leaves the parent null in the state.
        state().controller_parent = parent;
        auto held = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
        later([held] {
            // Made when the task runs, not when it is queued. The Ref drops the first reference
            // after the handler returns, so the controller survives only if the handler took a
            // reference of its own.
            Ref<Controller> controller(new Controller());
            held->Invoke(S_OK, controller.ptr);
        });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                        LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override
    {
        CALL("ICoreWebView2Environment::CreateWebResourceResponse", std::to_string(status));
        auto* made = new Response();
        made->status = status;
        // Null texts become empty ones, since a std::wstring cannot be built from a null pointer.
        made->reason = reason != nullptr ? reason : L"";
        made->headers = headers != nullptr ? headers : L"";
        // The stream is read to its end right here, so the record does not depend on what happens
        // to it afterwards.
        made->body = drain(content);
        *response = made;
        return S_OK;
    }
};

class StandinControl final : public Control {
  public:
    void reset() override
    {
        auto& s = state();
        // The window outlives a reset: its class is already registered, and messages still on
        // their way to it find an empty queue. Dropping the handle would leave that window behind
        // and make later() create another.
        const HWND pump = s.pump;
        // Replacing the state releases the handlers and frames held here and discards queued
        // completions, which then do not arrive. Numbers of frames and requests start again from
        // 0.
        s = State{};
        s.pump = pump;
    }
    [[nodiscard]] std::vector<std::string> calls() const override { return state().calls; }
    [[nodiscard]] std::vector<std::string> scripts() const override { return state().scripts; }
    [[nodiscard]] std::optional<EnvironmentSeen> environment() const override
    {
        return state().environment_seen;
    }
    [[nodiscard]] HWND controller_parent() const override { return state().controller_parent; }
    // Stays in force until reset() or until S_OK is set for the same name.
    void fail(const std::string& method, HRESULT result) override { state().failures[method] = result; }
    void refuse_environment(HRESULT result) override { state().environment_refusal = result; }
    void set_script_result(HRESULT result, std::wstring json) override
    {
        state().script_result = result;
        state().script_json = std::move(json);
    }
    void set_source(std::wstring url) override { state().source = std::move(url); }
    void content_loading() override
    {
        // Works on a copy of the list, because a handler may register another one, and growing the
        // original would invalidate the loop. A handler added meanwhile does not get this event.
        // The other events below follow the same pattern.
        auto handlers = state().content_loading;
        for (auto& handler : handlers) {
            // The Ref takes over the new object's first reference, so the arguments go away after
            // the call unless the handler keeps them.
            Ref<ContentLoadingArgs> args(new ContentLoadingArgs());
            handler->Invoke(state().view, args.ptr);
        }
    }
    void navigation_completed() override
    {
        auto handlers = state().navigation_completed;
        for (auto& handler : handlers) {
            Ref<NavigationCompletedArgs> args(new NavigationCompletedArgs());
            handler->Invoke(state().view, args.ptr);
        }
    }
    void process_failed(int kind) override
    {
        auto handlers = state().process_failed;
        for (auto& handler : handlers) {
            Ref<ProcessFailedArgs> args(new ProcessFailedArgs(kind));
            handler->Invoke(state().view, args.ptr);
        }
    }
    void post_message(std::wstring source, const wchar_t* text) override
    {
        auto handlers = state().messages;
        for (auto& handler : handlers) {
            Ref<MessageArgs> args(new MessageArgs(source, text));
            handler->Invoke(state().view, args.ptr);
        }
    }
    int create_frame() override
    {
        Ref<ICoreWebView2Frame2> frame(new Frame());
        // Stored before the event is fired, so the frame exists for frame_post_message() even if
        // no handler keeps it.
        state().frames.push_back(frame);
        auto handlers = state().frames_created;
        for (auto& handler : handlers) {
            Ref<FrameCreatedArgs> args(new FrameCreatedArgs(frame));
            handler->Invoke(state().view, args.ptr);
        }
        // The number is the position in the list: the first frame after a reset is 0.
        return static_cast<int>(state().frames.size()) - 1;
    }
    void frame_post_message(int number, std::wstring source, const wchar_t* text) override
    {
        // The list is filled by create_frame() alone, with Frame objects, which is what makes the
        // cast valid. An unknown number throws std::out_of_range.
        auto* frame = static_cast<Frame*>(state().frames.at(static_cast<std::size_t>(number)).ptr);
        auto handlers = frame->messages;
        for (auto& handler : handlers) {
            Ref<MessageArgs> args(new MessageArgs(source, text));
            // The sender is the frame itself, not the view as in the events above.
            handler->Invoke(frame, args.ptr);
        }
    }
    int request(std::wstring uri, std::wstring method,
                std::vector<std::pair<std::wstring, std::wstring>> headers,
                std::optional<std::string> body) override
    {
        // One record is shared by the list, the arguments and a possible deferral, so an answer
        // given later still reaches response().
        auto seen = std::make_shared<ResponseSeen>();
        state().responses.push_back(seen);
        Ref<ICoreWebView2WebResourceRequest> request(
            new Request(std::move(uri), std::move(method), std::move(headers), std::move(body)));
        Ref<RequestArgs> args(new RequestArgs(request, seen));
        auto handlers = state().requests;
        for (auto& handler : handlers) {
            handler->Invoke(state().view, args.ptr);
        }
        // Without a deferral the request ends with the event, answered or not; with no handler at
        // all it comes out completed and unanswered. With a deferral, `completed` waits for
        // Deferral::Complete.
        if (!args->deferred) {
            seen->completed = true;
        }
        return static_cast<int>(state().responses.size()) - 1;
    }
    [[nodiscard]] ResponseSeen response(int number) const override
    {
        // Returns a copy of the record as it stands now, so a test waiting for a deferred answer
        // has to ask again.
        return *state().responses.at(static_cast<std::size_t>(number));
    }
};

}  // namespace

// C linkage keeps the exported name plain, so the test can look it up by the text in
// control_export. The object is static and remains the library's; the caller does not delete it.
extern "C" __declspec(dllexport) Control* __cdecl velquora_standin_control()
{
    static StandinControl control;
    return &control;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)
{
    record("CreateCoreWebView2EnvironmentWithOptions");
    // A failure planned under this name is returned directly and the handler is not called.
    // refuse_environment() takes the other way: this function succeeds and the handler gets the
    // code later.
    if (const HRESULT refused = failing("CreateCoreWebView2EnvironmentWithOptions"); FAILED(refused)) {
        return refused;
    }
    EnvironmentSeen seen;
    seen.browser_folder = browser_folder != nullptr ? browser_folder : L"";
    seen.user_data_folder = user_data_folder != nullptr ? user_data_folder : L"";
    // The getters hand over memory that the caller must free, so the text is copied first and then
    // released. Null becomes empty text, and CoTaskMemFree accepts null.
    auto take = [](LPWSTR text) {
        std::wstring copy = text != nullptr ? text : L"";
        ::CoTaskMemFree(text);
        return copy;
    };
    LPWSTR text = nullptr;
    options->get_AdditionalBrowserArguments(&text);
    seen.browser_arguments = take(text);
    options->get_Language(&text);
    seen.language = take(text);
    options->get_TargetCompatibleBrowserVersion(&text);
    seen.target_version = take(text);
    // ICoreWebView2EnvironmentOptions4, which the runtime asks for.
    constexpr IID options4 = parse_iid("ac52d13f-0d38-475a-9dca-876580d6793e");
    void* later_options = nullptr;
    // The answer is kept for the test, which can then see how the backend's options object
    // responds to an interface newer than the one it was passed as.
    seen.later_options_interface = options->QueryInterface(options4, &later_options);
    // A successful query added a reference, which is given back at once because just the answer
    // matters here.
    if (later_options != nullptr) {
        static_cast<IUnknown*>(later_options)->Release();
    }
    // Stored before the outcome is known, so the test can inspect the options even when the
    // environment is refused.
    state().environment_seen = seen;

    auto held = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    // Read at the time of the call, so a refusal has to be set before the backend asks for its
    // environment.
    const HRESULT refusal = state().environment_refusal;
    later([held, refusal] {
        if (FAILED(refusal)) {
            held->Invoke(refusal, nullptr);
            return;
        }
        // Lives past the handler only if the handler adds a reference, since this one is released
        // when the task ends.
        Ref<Environment> environment(new Environment());
        held->Invoke(S_OK, environment.ptr);
    });
    return S_OK;
}
