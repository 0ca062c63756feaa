// Our WebView2 declarations against the vtable slots the runtime's interface
// definition gives: each declared method is called through our declaration on an
// object whose every vtable entry records its own index. A method one slot off
// would call the runtime's neighbouring method, a fault nothing else here shows.

#include "platform/win32/webview2_api.hpp"

#include <array>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace velquora::platform::win32::webview2 {
namespace {

// Finds out where calls through the WebView2 declarations really land and compares that with
// hand-written slot numbers. make_table fills one shared table with an instance of record_slot per
// slot, slot_of points a Recorder at it and calls the method under test, and the SLOT macro turns
// an interface and method into a row for the test's loop. A separate test takes an interface
// identifier apart field by field. The table has to reach past the highest slot called: that is
// 123 now, so 130 entries suffice, and a row beyond 129 needs a larger count.
constexpr std::size_t slot_count = 130;

// An object laid out as COM expects: a pointer to a table of functions. Entry N
// writes N into the object. The extra arguments a method passes are ignored, which
// the x64 calling convention allows (the caller owns the argument area).
struct Recorder {
    // Must stay the first member: a virtual call reads the table pointer from the very start of
    // the object.
    const void* const* table;
    // -1 stands for "no entry ran"; it equals none of the expected slots, so such a row fails.
    int last = -1;
};

// A separate function is made for each N, so the code reached knows its own index. `self` arrives
// where a method receives its `this` pointer, which is how the entry finds the recorder.
template <std::size_t N> HRESULT STDMETHODCALLTYPE record_slot(Recorder* self)
{
    self->last = static_cast<int>(N);
    return S_OK;
}

// Expands the index sequence so that position and template argument agree: entry 0 is
// record_slot<0>, entry 5 is record_slot<5>.
template <std::size_t... N>
constexpr std::array<const void*, sizeof...(N)> make_table(std::index_sequence<N...>)
{
    return {reinterpret_cast<const void*>(&record_slot<N>)...};
}

// Const rather than constexpr, because the reinterpret_cast in make_table is not allowed in a
// constant expression. Its initialisation is done before main starts the tests.
const std::array<const void*, slot_count> recording_table =
    make_table(std::make_index_sequence<slot_count>());

// The slot that a call of `method` through interface I lands in.
template <typename I, typename C, typename... A> int slot_of(HRESULT (STDMETHODCALLTYPE C::*method)(A...))
{
    // A new recorder for each call, so an index left by an earlier row cannot pass for this one's.
    Recorder recorder{recording_table.data()};
    I* object = reinterpret_cast<I*>(&recorder);
    (object->*method)(A{}...);
    // The call above passed zero, null or empty values for its parameters; that is enough, since
    // the entries read nothing but `self`.
    return recorder.last;
}

// One row of the comparison: the method's name for the failure message, the slot reached and the
// slot wanted.
struct Case {
    const char* method;
    int slot;
    int expected;
};

// SLOT(ICoreWebView2, Navigate, 5) becomes a Case with the text "ICoreWebView2::Navigate", the
// result of slot_of<ICoreWebView2>(&ICoreWebView2::Navigate) and 5. The # operator makes the text,
// so the message cannot drift from the method called.
#define SLOT(I, M, expected)                                                                                 \
    Case                                                                                                     \
    {                                                                                                        \
#I "::" #M, slot_of < I>(&I::M), expected                                                            \
    }

TEST(WebView2Declarations, EveryMethodSitsAtItsDocumentedSlot)
{
    // Slots 0 to 2 belong to IUnknown, so an interface derived directly from it starts at 3. A
    // derived interface continues its base's numbering: ICoreWebView2Controller ends at 25 and
    // ICoreWebView2Controller2 begins at 26. Inherited methods keep their slot, which is why
    // add_FrameCreated is expected at 73 through both ICoreWebView2_4 and ICoreWebView2_22.
    const Case cases[] = {
        SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke, 3),
        SLOT(ICoreWebView2ContentLoadingEventHandler, Invoke, 3),
        SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2NavigationCompletedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2WebMessageReceivedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2WebResourceRequestedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2FrameCreatedEventHandler, Invoke, 3),
        SLOT(ICoreWebView2FrameWebMessageReceivedEventHandler, Invoke, 3),

        SLOT(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments, 3),
        SLOT(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments, 4),
        SLOT(ICoreWebView2EnvironmentOptions, get_Language, 5),
        SLOT(ICoreWebView2EnvironmentOptions, put_Language, 6),
        SLOT(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion, 7),
        SLOT(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion, 8),
        SLOT(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount, 9),
        SLOT(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount, 10),

        SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3),
        SLOT(ICoreWebView2Environment, CreateWebResourceResponse, 4),

        SLOT(ICoreWebView2Controller, get_IsVisible, 3),
        SLOT(ICoreWebView2Controller, put_IsVisible, 4),
        SLOT(ICoreWebView2Controller, get_Bounds, 5),
        SLOT(ICoreWebView2Controller, put_Bounds, 6),
        SLOT(ICoreWebView2Controller, get_ZoomFactor, 7),
        SLOT(ICoreWebView2Controller, put_ZoomFactor, 8),
        SLOT(ICoreWebView2Controller, MoveFocus, 12),
        SLOT(ICoreWebView2Controller, Close, 24),
        SLOT(ICoreWebView2Controller, get_CoreWebView2, 25),
        SLOT(ICoreWebView2Controller2, get_DefaultBackgroundColor, 26),
        SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27),

        SLOT(ICoreWebView2, get_Settings, 3),
        SLOT(ICoreWebView2, get_Source, 4),
        SLOT(ICoreWebView2, Navigate, 5),
        SLOT(ICoreWebView2, add_ContentLoading, 9),
        SLOT(ICoreWebView2, add_NavigationCompleted, 15),
        SLOT(ICoreWebView2, add_ProcessFailed, 25),
        SLOT(ICoreWebView2, AddScriptToExecuteOnDocumentCreated, 27),
        SLOT(ICoreWebView2, ExecuteScript, 29),
        SLOT(ICoreWebView2, Reload, 31),
        SLOT(ICoreWebView2, add_WebMessageReceived, 34),
        SLOT(ICoreWebView2, GoBack, 40),
        SLOT(ICoreWebView2, OpenDevToolsWindow, 51),
        SLOT(ICoreWebView2, add_WebResourceRequested, 55),
        SLOT(ICoreWebView2, AddWebResourceRequestedFilter, 57),
        SLOT(ICoreWebView2_4, add_FrameCreated, 73),
        SLOT(ICoreWebView2_22, add_FrameCreated, 73),
        SLOT(ICoreWebView2_22, Navigate, 5),
        SLOT(ICoreWebView2_22, AddWebResourceRequestedFilterWithRequestSourceKinds, 123),

        SLOT(ICoreWebView2Settings, put_IsScriptEnabled, 4),
        SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10),
        SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12),
        SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14),
        SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18),
        SLOT(ICoreWebView2Settings2, put_UserAgent, 22),
        SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24),
        SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled, 30),
        SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled, 32),
        SLOT(ICoreWebView2Settings9, put_IsNonClientRegionSupportEnabled, 38),
        SLOT(ICoreWebView2Settings9, put_IsStatusBarEnabled, 10),

        SLOT(ICoreWebView2WebResourceRequestedEventArgs, get_Request, 3),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, put_Response, 5),
        SLOT(ICoreWebView2WebResourceRequestedEventArgs, GetDeferral, 6),
        SLOT(ICoreWebView2WebResourceRequest, get_Uri, 3),
        SLOT(ICoreWebView2WebResourceRequest, get_Method, 5),
        SLOT(ICoreWebView2WebResourceRequest, get_Content, 7),
        SLOT(ICoreWebView2WebResourceRequest, get_Headers, 9),
        SLOT(ICoreWebView2HttpRequestHeaders, GetIterator, 8),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, GetCurrentHeader, 3),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, get_HasCurrentHeader, 4),
        SLOT(ICoreWebView2HttpHeadersCollectionIterator, MoveNext, 5),
        SLOT(ICoreWebView2Deferral, Complete, 3),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_Source, 3),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, get_WebMessageAsJson, 4),
        SLOT(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString, 5),
        SLOT(ICoreWebView2FrameCreatedEventArgs, get_Frame, 3),
        SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3),
        SLOT(ICoreWebView2Frame2, add_WebMessageReceived, 22),
    };
    for (const auto& entry : cases) {
        // A non-fatal check, so one run lists all the misplaced methods. A single slot left out of
        // a declaration shows up as a whole run of rows off by one.
        EXPECT_EQ(entry.slot, entry.expected) << entry.method;
    }
}

TEST(WebView2Declarations, IdentitiesAreReadFromTheirTextForm)
{
    // The parser fills the fields in the registry text's order.
    constexpr IID iid = parse_iid("76eceacb-0462-4d94-ac83-423a6793775e");
    // The first three groups of the text are whole numbers: "76eceacb", "0462" and "4d94" become
    // Data1, Data2 and Data3.
    EXPECT_EQ(iid.Data1, 0x76eceacbUL);
    EXPECT_EQ(iid.Data2, 0x0462);
    EXPECT_EQ(iid.Data3, 0x4d94);
    // The last two groups, "ac83" and "423a6793775e", are read as eight separate bytes from left
    // to right, ignoring the dash between them.
    const std::array<unsigned char, 8> tail{0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e};
    for (std::size_t i = 0; i < tail.size(); ++i) {
        EXPECT_EQ(iid.Data4[i], tail[i]) << i;
    }
    // Ties the parsed value to the identifier the declaration carries, so a slip in the
    // interface's own text fails here too.
    EXPECT_TRUE(IsEqualIID(ICoreWebView2::iid, iid));
}

}  // namespace
}  // namespace velquora::platform::win32::webview2
