// The taskbar progress through our ITaskbarList3 declaration: each declared method
// against the slot the shell's interface definition gives it (called on an object
// whose every slot records its own index), the calls a fraction turns into (on a
// recording taskbar list of ours), and the shell's own object as Wine provides it.

#include "platform/win32/taskbar_progress_win32.hpp"

#include <array>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace velquora::platform::win32 {
namespace {

using taskbar::ITaskbarList3;
using taskbar::ProgressState;

// An object laid out as COM expects: a pointer to a table of functions, entry N
// writing N into the object. Extra arguments are ignored, as the x64 calling
// convention allows (the caller owns the argument area).
struct SlotRecorder {
    const void* const* table;
    int last = -1;
};

template <std::size_t N> HRESULT STDMETHODCALLTYPE record_slot(SlotRecorder* self)
{
    self->last = static_cast<int>(N);
    return S_OK;
}

template <std::size_t... N>
constexpr std::array<const void*, sizeof...(N)> make_table(std::index_sequence<N...>)
{
    return {reinterpret_cast<const void*>(&record_slot<N>)...};
}

const std::array<const void*, 24> recording_table = make_table(std::make_index_sequence<24>());

template <typename C, typename... A> int slot_of(HRESULT (STDMETHODCALLTYPE C::*method)(A...))
{
    SlotRecorder recorder{recording_table.data()};
    auto* object = reinterpret_cast<ITaskbarList3*>(&recorder);
    (object->*method)(A{}...);
    return recorder.last;
}

TEST(TaskbarListDeclaration, EveryMethodSitsAtItsDocumentedSlot)
{
    EXPECT_EQ(slot_of(&ITaskbarList3::HrInit), 3);
    EXPECT_EQ(slot_of(&ITaskbarList3::SetProgressValue), 9);
    EXPECT_EQ(slot_of(&ITaskbarList3::SetProgressState), 10);
}

TEST(TaskbarListDeclaration, IdentitiesAreTheShellsOwn)
{
    // Field by field, so that a slip in the text form shows where.
    EXPECT_EQ(ITaskbarList3::iid.Data1, 0xea1afb91UL);
    EXPECT_EQ(ITaskbarList3::iid.Data2, 0x9e28);
    EXPECT_EQ(ITaskbarList3::iid.Data3, 0x4b86);
    EXPECT_EQ(ITaskbarList3::iid.Data4[0], 0x90);
    EXPECT_EQ(ITaskbarList3::iid.Data4[7], 0xaf);
    EXPECT_EQ(taskbar::taskbar_list_clsid.Data1, 0x56fdf344UL);
    EXPECT_EQ(taskbar::taskbar_list_clsid.Data4[7], 0x90);
}

// A taskbar list of ours that notes each call.
class RecordingTaskbarList final : public ITaskbarList3 {
  public:
    struct Call {
        const char* method;
        HWND window;
        ULONGLONG a;
        ULONGLONG b;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE reserved_4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved_5() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved_6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved_7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE reserved_8() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) override
    {
        calls.push_back({"SetProgressValue", window, completed, total});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, ProgressState state) override
    {
        calls.push_back({"SetProgressState", window, static_cast<ULONGLONG>(state), 0});
        return S_OK;
    }
};

TEST(TaskbarProgress, AFractionSetsTheNormalStateThenItsValueAndNoneClears)
{
    auto* const window = reinterpret_cast<HWND>(0x1234);
    RecordingTaskbarList list;
    EXPECT_EQ(show_taskbar_progress(list, window, 0.25), S_OK);
    EXPECT_EQ(show_taskbar_progress(list, window, 1.5), S_OK);  // held to the whole
    EXPECT_EQ(show_taskbar_progress(list, window, std::nullopt), S_OK);
    const std::vector<RecordingTaskbarList::Call> expected{
        {"SetProgressState", window, 0x2, 0}, {"SetProgressValue", window, 250, 1000},
        {"SetProgressState", window, 0x2, 0}, {"SetProgressValue", window, 1000, 1000},
        {"SetProgressState", window, 0x0, 0},
    };
    EXPECT_EQ(list.calls, expected);
}

// The shell's own taskbar list, reached through our declaration. Wine registers the
// class; whether a taskbar shows anything is not visible from here, only that each
// call lands in a method that answers.
TEST(TaskbarProgress, TheShellsTaskbarListAnswersThroughOurDeclaration)
{
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    void* object = nullptr;
    const HRESULT created = ::CoCreateInstance(taskbar::taskbar_list_clsid, nullptr, CLSCTX_INPROC_SERVER,
                                               ITaskbarList3::iid, &object);
    ASSERT_EQ(created, S_OK) << std::hex << created;
    auto* list = static_cast<ITaskbarList3*>(object);
    EXPECT_EQ(list->HrInit(), S_OK);
    const HWND window = ::GetDesktopWindow();
    RecordProperty("SetProgressState",
                   static_cast<int>(list->SetProgressState(window, ProgressState::normal)));
    RecordProperty("SetProgressValue", static_cast<int>(list->SetProgressValue(window, 1, 2)));
    RecordProperty("clear", static_cast<int>(list->SetProgressState(window, ProgressState::none)));
    list->Release();
    ::CoUninitialize();
}

}  // namespace
}  // namespace velquora::platform::win32
