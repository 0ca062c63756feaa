/*
 * Gives the backend typed access to the WebView2 runtime through abstract C++ classes whose
 * virtual method order is itself the binary contract. Control starts at the loader's entry point,
 * which delivers an environment to a completion handler; the environment creates a controller in
 * the same asynchronous way, and the controller hands out the web view. Settings, scripts,
 * navigation and event registrations hang off the web view, and events come back through handler
 * interfaces carrying argument objects. Later interface versions extend earlier ones by
 * inheritance, so a slot added, dropped or moved in a base shifts everything derived from it.
 */
#pragma once
// The WebView2 COM interfaces this backend uses, declared here: no SDK header
// exists for mingw-w64. Each method sits at the vtable slot the runtime's interface
// definition gives it; a slot before one we call, which we never call, is kept as a
// `reserved_N` placeholder so that the later slots stay where the runtime has them.
// Properties are separate get_/put_ entries, getter first. No virtual destructors:
// they would add vtable entries. tests/platform/webview2_abi_win32_test.cpp checks
// every slot.

#include <array>
#include <cstdint>

#include <windows.h>

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

namespace velquora::platform::win32::webview2 {

// An IID from its registry text form ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"), at
// compile time, so that the identities are written once, as text.
consteval IID parse_iid(const char (&text)[37])
{
    // Reads `digits` characters starting at `at` as one big-endian hexadecimal number. For
    // "4e8a3389-c9d8-...", hex(0, 8) gives 0x4e8a3389 and hex(9, 4) gives 0xc9d8.
    auto hex = [&](int at, int digits) {
        unsigned long long value = 0;
        for (int i = 0; i < digits; ++i) {
            const char c = text[at + i];
            // Both letter cases are accepted. The final branch is a throw, which constant
            // evaluation cannot perform, so a mistyped digit stops the build instead of yielding a
            // wrong identity at run time.
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : throw "not a hexadecimal digit";
            // Shifts the earlier digits up one place before adding the new one: "c9d8" goes 0xc,
            // 0xc9, 0xc9d, 0xc9d8. The longest group read is eight digits, which fits easily in
            // the accumulator.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        return value;
    };
    // The parameter type already fixes the length at 36 characters plus the terminator, so these
    // four indexes are in range and only the hyphen positions need checking. The digit groups then
    // start at 0, 9, 14, 19 and 24.
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        throw "not an interface identity";
    }
    IID iid{};
    // The first three groups are stored as integers. The casts lose nothing, because the digit
    // counts match the field widths: 8 digits for 32 bits, 4 digits for 16 bits.
    iid.Data1 = static_cast<unsigned long>(hex(0, 8));
    iid.Data2 = static_cast<unsigned short>(hex(9, 4));
    iid.Data3 = static_cast<unsigned short>(hex(14, 4));
    // The fourth group is stored as two separate bytes in text order, not as a 16-bit integer.
    // "b6b5" becomes 0xb6 then 0xb5; reading it as one little-endian number would swap them.
    iid.Data4[0] = static_cast<unsigned char>(hex(19, 2));
    iid.Data4[1] = static_cast<unsigned char>(hex(21, 2));
    // The last twelve digits fill Data4[2] to Data4[7], two digits a byte. i = 0 reads positions
    // 24 and 25, and i = 5 reads 34 and 35, the last ones before the terminator.
    for (int i = 0; i < 6; ++i) {
        iid.Data4[2 + i] = static_cast<unsigned char>(hex(24 + 2 * i, 2));
    }
    return iid;
}

// A static member takes no room in the object and no vtable entry, so the identity can sit inside
// the interface without disturbing its layout. Generic code can reach it as T::iid when calling
// QueryInterface.
#define VELQUORA_WV2_IID(text) static constexpr IID iid = parse_iid(text)
// A slot we never call, kept so that the slots after it line up.
#define VELQUORA_WV2_RESERVED(n) virtual HRESULT STDMETHODCALLTYPE reserved_##n() = 0

// Passed by value across the COM boundary, so the field order and the one-byte sizes are part of
// the contract. Alpha comes first; reordering the fields would swap the channels without any
// compile error.
struct COREWEBVIEW2_COLOR {
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// The underlying type is fixed so that the argument has the 32-bit width the runtime expects,
// however few values are listed.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
};

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

// A set of flags, hence unsigned: with all 32 bits on, it selects every source kind, and that
// value would not fit in a signed int.
enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS : unsigned {
    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xFFFFFFFFu,
};

// The handlers below take pointers to interfaces defined further down, and some interfaces refer
// to each other. Declaring the names first is enough for pointers; calling through them needs the
// full definition.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Frame;
struct ICoreWebView2Settings;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2HttpHeadersCollectionIterator;
struct ICoreWebView2Deferral;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2ContentLoadingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2FrameCreatedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// Completion and event handlers: IUnknown, then Invoke at slot 3. We implement
// these; the runtime calls them.

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // An object implementing this handler has to answer QueryInterface for this identity as well
    // as for IUnknown's. The same holds for the other handler interfaces.
    VELQUORA_WV2_IID("4e8a3389-c9d8-4bd2-b6b5-124fee6cc14d");
    // `result` is meaningful only when `errorCode` is a success code. It is an input parameter, so
    // by COM rules the handler borrows it and must AddRef it to keep it after Invoke returns.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    VELQUORA_WV2_IID("6c4819f3-c9b7-4260-8127-c9f5bde7f68c");
    // The second asynchronous step: it follows a call on the environment that the previous handler
    // received. The same borrowing rule applies to the controller pointer.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* result) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    VELQUORA_WV2_IID("49511172-cc67-4bca-9923-137112f4c4cc");
    // `result` is the script's value encoded as JSON, so a script returning the string abc gives
    // "abc" with its quotes. The text belongs to the caller and has to be copied if it is needed
    // after Invoke.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    // Invoke has the same signature as in the execute-script handler, so the vtables look alike
    // and the identity is what tells the two apart. Here `result` is an identifier for the
    // registered script.
    VELQUORA_WV2_IID("b99369f3-9b11-47b5-bc6f-8e7895fcea17");
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR result) = 0;
};

struct ICoreWebView2ContentLoadingEventHandler : IUnknown {
    VELQUORA_WV2_IID("364471e7-f2be-4910-bdba-d72077d51c4b");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ContentLoadingEventArgs* args) = 0;
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    VELQUORA_WV2_IID("d33a35bf-1c49-4f98-93ab-006e0533fe1c");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    VELQUORA_WV2_IID("79e0aea4-990b-42d9-aa1d-0fcc2e5bc7f1");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    VELQUORA_WV2_IID("57213f19-00e6-49fa-8e07-898ea01ecbd2");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    VELQUORA_WV2_IID("ab00b74c-15f1-4646-80e8-e76341d25d71");
    // The response has to be set on `args` before this returns, unless a deferral was taken from
    // `args` first. Otherwise the request goes on as if it had not been intercepted.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

struct ICoreWebView2FrameCreatedEventHandler : IUnknown {
    VELQUORA_WV2_IID("38059770-9baa-11eb-a8b3-0242ac130003");
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2FrameCreatedEventArgs* args) = 0;
};

struct ICoreWebView2FrameWebMessageReceivedEventHandler : IUnknown {
    VELQUORA_WV2_IID("e371e005-6d1d-4517-934b-a8f1629c62a5");
    // The sender is a frame rather than the web view, so a handler for main-frame messages cannot
    // be registered here, although the argument type is shared.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Frame* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// The environment options: we implement this one too.
struct ICoreWebView2EnvironmentOptions : IUnknown {
    VELQUORA_WV2_IID("2fde08a8-1e9a-4766-8c05-95a9ceb9d1c5");
    // IUnknown occupies slots 0 to 2, so numbering starts at 3. As the implementer, we allocate
    // each string a getter returns with CoTaskMemAlloc, because the runtime, as caller, frees it.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;            // 3
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;            // 4
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;                              // 5
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;                              // 6
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;        // 7
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;        // 8
    // BOOL is a 32-bit integer. An implementation has to write the whole value through the
    // pointer; treating it as a one-byte C++ bool would leave the other bytes unset.
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;  // 9
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;   // 10
};

// The runtime's objects: we call these.

struct ICoreWebView2Environment : IUnknown {
    VELQUORA_WV2_IID("b96d755e-0319-4e92-a296-23436f46a1fc");
    // The returned HRESULT says only whether creation was started. The controller, or the later
    // failure, arrives through `handler`, so both results need checking.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
    // `headers` is one block of raw header lines separated by CR LF. The response comes back with
    // a reference the caller must release, and is meant for put_Response on the request's event
    // arguments.
    virtual HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) = 0;  // 4
};

struct ICoreWebView2Controller : IUnknown {
    VELQUORA_WV2_IID("4d00c0d1-9434-4eb6-8078-8697a560334f");
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;      // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;       // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;            // 5
    // The rectangle is passed by value and is relative to the window the controller was created
    // in.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;             // 6
    virtual HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoomFactor) = 0;  // 7
    virtual HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoomFactor) = 0;   // 8
    // Three placeholders carry the count from 8 to 12. With one fewer, MoveFocus would call
    // whatever the runtime has at slot 11. A placeholder must not be called: its empty parameter
    // list holds a position and does not describe the real method.
    VELQUORA_WV2_RESERVED(9);
    VELQUORA_WV2_RESERVED(10);
    VELQUORA_WV2_RESERVED(11);
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;  // 12
    VELQUORA_WV2_RESERVED(13);
    VELQUORA_WV2_RESERVED(14);
    VELQUORA_WV2_RESERVED(15);
    VELQUORA_WV2_RESERVED(16);
    VELQUORA_WV2_RESERVED(17);
    VELQUORA_WV2_RESERVED(18);
    VELQUORA_WV2_RESERVED(19);
    VELQUORA_WV2_RESERVED(20);
    VELQUORA_WV2_RESERVED(21);
    VELQUORA_WV2_RESERVED(22);
    VELQUORA_WV2_RESERVED(23);
    // Shuts the web view down, which is separate from releasing the COM reference: the pointer
    // still has to be released afterwards.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                         // 24
    // The way from the hosting side to the web view itself. The returned pointer carries its own
    // reference, to be released independently of the controller's.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;  // 25
};

// Inheritance appends these methods after slot 25. Get this interface through QueryInterface with
// its own identity, never by a cast: a runtime that lacks it has no entries there to call.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    VELQUORA_WV2_IID("c979903e-d4ca-4228-92eb-47ee3fa96eab");
    virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;  // 26
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;   // 27
};

// Slots 3 to 60 are all accounted for, because the later versions of the interface continue from
// 61.
struct ICoreWebView2 : IUnknown {
    VELQUORA_WV2_IID("76eceacb-0462-4d94-ac83-423a6793775e");
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    // The returned string is allocated for the caller, who frees it with CoTaskMemFree. This goes
    // for the other LPWSTR getters on the runtime's objects too.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;                         // 4
    // Starts the navigation and returns before the page has loaded; the outcome is reported
    // through the NavigationCompleted event.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                           // 5
    VELQUORA_WV2_RESERVED(6);
    VELQUORA_WV2_RESERVED(7);
    VELQUORA_WV2_RESERVED(8);
    // `token` identifies the registration for later removal. No method declared here takes a token
    // back, so a handler added through these declarations cannot be removed on its own.
    virtual HRESULT STDMETHODCALLTYPE
    add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* eventHandler,
                       EventRegistrationToken* token) = 0;  // 9
    VELQUORA_WV2_RESERVED(10);
    VELQUORA_WV2_RESERVED(11);
    VELQUORA_WV2_RESERVED(12);
    VELQUORA_WV2_RESERVED(13);
    VELQUORA_WV2_RESERVED(14);
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;  // 15
    VELQUORA_WV2_RESERVED(16);
    VELQUORA_WV2_RESERVED(17);
    VELQUORA_WV2_RESERVED(18);
    VELQUORA_WV2_RESERVED(19);
    VELQUORA_WV2_RESERVED(20);
    VELQUORA_WV2_RESERVED(21);
    VELQUORA_WV2_RESERVED(22);
    VELQUORA_WV2_RESERVED(23);
    VELQUORA_WV2_RESERVED(24);
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;  // 25
    VELQUORA_WV2_RESERVED(26);
    // Affects documents created later, not the current one, and runs before their own scripts.
    // Registration is asynchronous: a navigation begun before the handler is called may miss the
    // script.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    VELQUORA_WV2_RESERVED(28);
    // Runs in the current document of the main frame. The result arrives through the handler,
    // after this call has returned.
    virtual HRESULT STDMETHODCALLTYPE
    ExecuteScript(LPCWSTR javaScript,
                  ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
    VELQUORA_WV2_RESERVED(30);
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;  // 31
    VELQUORA_WV2_RESERVED(32);
    VELQUORA_WV2_RESERVED(33);
    // Delivers messages posted by the top-level document. Those from a child frame go to the frame
    // object's own event, on ICoreWebView2Frame2.
    virtual HRESULT STDMETHODCALLTYPE
    add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                           EventRegistrationToken* token) = 0;  // 34
    VELQUORA_WV2_RESERVED(35);
    VELQUORA_WV2_RESERVED(36);
    VELQUORA_WV2_RESERVED(37);
    VELQUORA_WV2_RESERVED(38);
    VELQUORA_WV2_RESERVED(39);
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;  // 40
    VELQUORA_WV2_RESERVED(41);
    VELQUORA_WV2_RESERVED(42);
    VELQUORA_WV2_RESERVED(43);
    VELQUORA_WV2_RESERVED(44);
    VELQUORA_WV2_RESERVED(45);
    VELQUORA_WV2_RESERVED(46);
    VELQUORA_WV2_RESERVED(47);
    VELQUORA_WV2_RESERVED(48);
    VELQUORA_WV2_RESERVED(49);
    VELQUORA_WV2_RESERVED(50);
    virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;  // 51
    VELQUORA_WV2_RESERVED(52);
    VELQUORA_WV2_RESERVED(53);
    VELQUORA_WV2_RESERVED(54);
    // Registering the handler is not enough: the event is raised only for requests that match a
    // filter, so one of the two filter methods has to be called as well.
    virtual HRESULT STDMETHODCALLTYPE
    add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler,
                             EventRegistrationToken* token) = 0;  // 55
    VELQUORA_WV2_RESERVED(56);
    // Older runtimes only: fires for the main frame and same-origin frames.
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;  // 57
    // Nothing callable follows in this interface, yet these three are needed: without them the
    // derived interface would start at 58, and add_FrameCreated would land on slot 70 instead of
    // 73.
    VELQUORA_WV2_RESERVED(58);
    VELQUORA_WV2_RESERVED(59);
    VELQUORA_WV2_RESERVED(60);
};

// ICoreWebView2_2 and _3 (slots 61 to 72) are used only as the base of _4.
struct ICoreWebView2_4 : ICoreWebView2 {
    VELQUORA_WV2_IID("20d02d59-6df2-42dc-bd06-f98a694b1302");
    // Twelve placeholders, 61 to 72, bring the next method to 73.
    VELQUORA_WV2_RESERVED(61);
    VELQUORA_WV2_RESERVED(62);
    VELQUORA_WV2_RESERVED(63);
    VELQUORA_WV2_RESERVED(64);
    VELQUORA_WV2_RESERVED(65);
    VELQUORA_WV2_RESERVED(66);
    VELQUORA_WV2_RESERVED(67);
    VELQUORA_WV2_RESERVED(68);
    VELQUORA_WV2_RESERVED(69);
    VELQUORA_WV2_RESERVED(70);
    VELQUORA_WV2_RESERVED(71);
    VELQUORA_WV2_RESERVED(72);
    virtual HRESULT STDMETHODCALLTYPE add_FrameCreated(ICoreWebView2FrameCreatedEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;  // 73
};

// ICoreWebView2_5 to _21 (slots 74 to 122) are used only as the base of _22.
struct ICoreWebView2_22 : ICoreWebView2_4 {
    VELQUORA_WV2_IID("db75dfc7-a857-4632-a398-6969dde26c0a");
    // Forty-nine placeholders, 74 to 122, stand for the methods of the versions in between. The
    // number in each name is its slot, so a gap or a repeat in the sequence shows a miscount.
    VELQUORA_WV2_RESERVED(74);
    VELQUORA_WV2_RESERVED(75);
    VELQUORA_WV2_RESERVED(76);
    VELQUORA_WV2_RESERVED(77);
    VELQUORA_WV2_RESERVED(78);
    VELQUORA_WV2_RESERVED(79);
    VELQUORA_WV2_RESERVED(80);
    VELQUORA_WV2_RESERVED(81);
    VELQUORA_WV2_RESERVED(82);
    VELQUORA_WV2_RESERVED(83);
    VELQUORA_WV2_RESERVED(84);
    VELQUORA_WV2_RESERVED(85);
    VELQUORA_WV2_RESERVED(86);
    VELQUORA_WV2_RESERVED(87);
    VELQUORA_WV2_RESERVED(88);
    VELQUORA_WV2_RESERVED(89);
    VELQUORA_WV2_RESERVED(90);
    VELQUORA_WV2_RESERVED(91);
    VELQUORA_WV2_RESERVED(92);
    VELQUORA_WV2_RESERVED(93);
    VELQUORA_WV2_RESERVED(94);
    VELQUORA_WV2_RESERVED(95);
    VELQUORA_WV2_RESERVED(96);
    VELQUORA_WV2_RESERVED(97);
    VELQUORA_WV2_RESERVED(98);
    VELQUORA_WV2_RESERVED(99);
    VELQUORA_WV2_RESERVED(100);
    VELQUORA_WV2_RESERVED(101);
    VELQUORA_WV2_RESERVED(102);
    VELQUORA_WV2_RESERVED(103);
    VELQUORA_WV2_RESERVED(104);
    VELQUORA_WV2_RESERVED(105);
    VELQUORA_WV2_RESERVED(106);
    VELQUORA_WV2_RESERVED(107);
    VELQUORA_WV2_RESERVED(108);
    VELQUORA_WV2_RESERVED(109);
    VELQUORA_WV2_RESERVED(110);
    VELQUORA_WV2_RESERVED(111);
    VELQUORA_WV2_RESERVED(112);
    VELQUORA_WV2_RESERVED(113);
    VELQUORA_WV2_RESERVED(114);
    VELQUORA_WV2_RESERVED(115);
    VELQUORA_WV2_RESERVED(116);
    VELQUORA_WV2_RESERVED(117);
    VELQUORA_WV2_RESERVED(118);
    VELQUORA_WV2_RESERVED(119);
    VELQUORA_WV2_RESERVED(120);
    VELQUORA_WV2_RESERVED(121);
    VELQUORA_WV2_RESERVED(122);
    // Adds a choice of request source to the older filter at slot 57. Passing the ALL flags also
    // covers requests that filter leaves out, such as those of cross-origin frames and workers.
    virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;  // 123
};

// Only setters are named; the getter that precedes each one is a placeholder. A setting generally
// takes effect at the next top-level navigation, so it has to be put before the Navigate it should
// govern.
struct ICoreWebView2Settings : IUnknown {
    VELQUORA_WV2_IID("e562e4f0-d7fa-43ac-8d71-c05150499f00");
    VELQUORA_WV2_RESERVED(3);
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;  // 4
    VELQUORA_WV2_RESERVED(5);
    VELQUORA_WV2_RESERVED(6);
    VELQUORA_WV2_RESERVED(7);
    VELQUORA_WV2_RESERVED(8);
    VELQUORA_WV2_RESERVED(9);
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL isStatusBarEnabled) = 0;  // 10
    VELQUORA_WV2_RESERVED(11);
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;  // 12
    VELQUORA_WV2_RESERVED(13);
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
    VELQUORA_WV2_RESERVED(15);
    VELQUORA_WV2_RESERVED(16);
    VELQUORA_WV2_RESERVED(17);
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;  // 18
    // Slots 19 and 20 close this version, so that the next one begins at 21.
    VELQUORA_WV2_RESERVED(19);
    VELQUORA_WV2_RESERVED(20);
};

// From here each settings version derives from the one before, so one pointer to a later version
// reaches all earlier setters. Each version has to be asked for through QueryInterface, and a
// failure means that the runtime does not offer it.
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    VELQUORA_WV2_IID("ee9a0f68-f46c-4e32-ac23-ef8cac224d2a");
    VELQUORA_WV2_RESERVED(21);
    virtual HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) = 0;  // 22
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    VELQUORA_WV2_IID("fdb5ab74-af33-4854-84f0-0a631deb5eba");
    // One getter placeholder and one setter: this version adds just slots 23 and 24.
    VELQUORA_WV2_RESERVED(23);
    virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL value) = 0;  // 24
};

// ICoreWebView2Settings4 (slots 25 to 28) is used only as the base of _5.
struct ICoreWebView2Settings5 : ICoreWebView2Settings3 {
    VELQUORA_WV2_IID("183e7052-1d03-43a0-ab99-98e043b66b39");
    VELQUORA_WV2_RESERVED(25);
    VELQUORA_WV2_RESERVED(26);
    VELQUORA_WV2_RESERVED(27);
    VELQUORA_WV2_RESERVED(28);
    // The first four placeholders cover the skipped version; this fifth one is the getter paired
    // with the setter at slot 30.
    VELQUORA_WV2_RESERVED(29);
    virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL value) = 0;  // 30
};

struct ICoreWebView2Settings6 : ICoreWebView2Settings5 {
    VELQUORA_WV2_IID("11cb3acd-9bc8-43b8-83bf-f40753714f87");
    VELQUORA_WV2_RESERVED(31);
    virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL value) = 0;  // 32
};

// ICoreWebView2Settings7 and 8 (slots 33 to 36) are used only as the base of 9.
struct ICoreWebView2Settings9 : ICoreWebView2Settings6 {
    VELQUORA_WV2_IID("0528a73b-e92d-49f4-927a-e547dddaa37d");
    VELQUORA_WV2_RESERVED(33);
    VELQUORA_WV2_RESERVED(34);
    VELQUORA_WV2_RESERVED(35);
    VELQUORA_WV2_RESERVED(36);
    // The getter of the property set at 38. The four placeholders before it belong to the two
    // skipped versions.
    VELQUORA_WV2_RESERVED(37);
    virtual HRESULT STDMETHODCALLTYPE put_IsNonClientRegionSupportEnabled(BOOL value) = 0;  // 38
};

// Handling a request means reading it with get_Request, building a response with the environment,
// and handing that over with put_Response.
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    VELQUORA_WV2_IID("453e667f-12c7-49d4-be6d-ddbe7956f57a");
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;  // 3
    VELQUORA_WV2_RESERVED(4);
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;  // 5
    // Lets the answer come after Invoke has returned. It has to be taken during Invoke, and
    // Complete must then be called on it once the response is set, or the request stays pending.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;             // 6
};

// Read-only as declared: with the getter at each odd slot, the placeholders at 4, 6 and 8 hold the
// places of the matching setters.
struct ICoreWebView2WebResourceRequest : IUnknown {
    VELQUORA_WV2_IID("97055cd4-512c-4264-8b5f-e3f446cea6a5");
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;  // 3
    VELQUORA_WV2_RESERVED(4);
    virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;  // 5
    VELQUORA_WV2_RESERVED(6);
    virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;  // 7
    VELQUORA_WV2_RESERVED(8);
    virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;  // 9
};

// Handed back to the runtime as it is; we call none of its methods.
struct ICoreWebView2WebResourceResponse : IUnknown {
    VELQUORA_WV2_IID("aafcc94f-fa27-48fd-97df-830ef75aaec9");
};

struct ICoreWebView2HttpRequestHeaders : IUnknown {
    VELQUORA_WV2_IID("e86cac0e-5523-465c-b536-8fb9fc8c8c60");
    VELQUORA_WV2_RESERVED(3);
    VELQUORA_WV2_RESERVED(4);
    VELQUORA_WV2_RESERVED(5);
    VELQUORA_WV2_RESERVED(6);
    VELQUORA_WV2_RESERVED(7);
    // The headers are read by enumeration; the five slots before this one are not used.
    virtual HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) = 0;  // 8
};

struct ICoreWebView2HttpHeadersCollectionIterator : IUnknown {
    VELQUORA_WV2_IID("0702fc30-f43b-47bb-ab52-a42cb552ad9f");
    // Check get_HasCurrentHeader before the first read, since a collection can be empty, then
    // alternate this call with MoveNext until it reports no more. Name and value are two separate
    // allocations, and both have to be freed.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) = 0;  // 3
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* hasCurrent) = 0;         // 4
    virtual HRESULT STDMETHODCALLTYPE MoveNext(BOOL* hasNext) = 0;                        // 5
};

struct ICoreWebView2Deferral : IUnknown {
    VELQUORA_WV2_IID("c10e7f7b-b585-46f0-a623-8befbf3e4ee0");
    // Ends the wait begun by GetDeferral. Releasing the deferral is still needed afterwards.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;  // 3
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    VELQUORA_WV2_IID("0f99a40c-e962-4207-9e92-e3d542eff849");
    // The URI of the document that posted the message, which a receiver can use to tell origins
    // apart.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* value) = 0;                // 3
    // Works for whatever type of value was posted: the string hi arrives as "hi" with its quotes,
    // and an object as its JSON text.
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* value) = 0;      // 4
    // Succeeds only if the page posted a string, and then gives it unquoted: hi stays hi. For an
    // object or a number it returns E_INVALIDARG, so the HRESULT has to be checked before the
    // pointer is used.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* value) = 0;  // 5
};

// Which of the runtime's processes failed.
enum COREWEBVIEW2_PROCESS_FAILED_KIND {
    // The values are fixed by the runtime. The first two call for different recovery: once the
    // browser process has exited, the web view is gone and has to be created again, whereas after
    // a renderer exit the web view object survives and can be reloaded.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    VELQUORA_WV2_IID("8155a9a4-1474-4a86-8cae-151b0fa6b8ca");
    // The kind is written through the pointer, so it is valid only if the call succeeds.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;  // 3
};

// Event arguments whose content we do not read.
struct ICoreWebView2ContentLoadingEventArgs : IUnknown {
    // With only the identity declared, the type has just IUnknown's three slots. That is enough
    // for it to be passed to Invoke; reading anything from it would first need its real slots
    // declared.
    VELQUORA_WV2_IID("0c8a1275-9b6b-4901-87ad-70df25bafa6e");
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    VELQUORA_WV2_IID("30d68b7d-20d9-4752-a9ca-ec8448fbb5c1");
};

struct ICoreWebView2FrameCreatedEventArgs : IUnknown {
    VELQUORA_WV2_IID("4d6e7b5e-9baa-11eb-a8b3-0242ac130003");
    // The frame comes back as the base interface, with a reference to release. Listening to its
    // messages needs a further QueryInterface for ICoreWebView2Frame2.
    virtual HRESULT STDMETHODCALLTYPE get_Frame(ICoreWebView2Frame** value) = 0;  // 3
};

struct ICoreWebView2Frame : IUnknown {
    VELQUORA_WV2_IID("f1131a5e-9ba9-11eb-a8b3-0242ac130003");
    // None of the eight slots is called; they are here so that the derived interface starts at 11.
    VELQUORA_WV2_RESERVED(3);
    VELQUORA_WV2_RESERVED(4);
    VELQUORA_WV2_RESERVED(5);
    VELQUORA_WV2_RESERVED(6);
    VELQUORA_WV2_RESERVED(7);
    VELQUORA_WV2_RESERVED(8);
    VELQUORA_WV2_RESERVED(9);
    VELQUORA_WV2_RESERVED(10);
};

struct ICoreWebView2Frame2 : ICoreWebView2Frame {
    VELQUORA_WV2_IID("7a6a5834-d185-4dbf-b63f-4a9bc43107d4");
    VELQUORA_WV2_RESERVED(11);
    VELQUORA_WV2_RESERVED(12);
    VELQUORA_WV2_RESERVED(13);
    VELQUORA_WV2_RESERVED(14);
    VELQUORA_WV2_RESERVED(15);
    VELQUORA_WV2_RESERVED(16);
    VELQUORA_WV2_RESERVED(17);
    VELQUORA_WV2_RESERVED(18);
    VELQUORA_WV2_RESERVED(19);
    VELQUORA_WV2_RESERVED(20);
    VELQUORA_WV2_RESERVED(21);
    // Messages are received per frame, so the handler has to be added to each frame as it is
    // reported by the FrameCreated event.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
        ICoreWebView2FrameWebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;  // 22
};

#undef VELQUORA_WV2_RESERVED
#undef VELQUORA_WV2_IID

// The loader's entry point, looked up by name in WebView2Loader.dll.
using CreateEnvironmentWithOptions = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// A bare file name without a directory, so where the library is found depends on how the caller
// loads it.
inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";
// Narrow, unlike the file name, because GetProcAddress takes char names only. The spelling must
// match the export exactly, and the compiler cannot check that the address found really has the
// signature of the pointer type above.
inline constexpr const char* create_environment_export = "CreateCoreWebView2EnvironmentWithOptions";
// The SDK level these declarations follow; the runtime must be at least this new
// for every interface above.
inline constexpr const wchar_t* target_browser_version = L"144.0.3719.77";

}  // namespace velquora::platform::win32::webview2
