// The Win32 file-drop target: what it reports and answers for drags with and
// without files, driven the way OLE drives it, and its registration on a window.

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include "base/wide_text.hpp"
#include "platform/win32/file_drop_win32.hpp"

namespace velquora::platform::win32 {
namespace {

// A drag's data: CF_HDROP with the given files, or nothing at all.
class DraggedData final : public IDataObject {
  public:
    // An empty list stands for a drag without files: QueryGetData then refuses every format.
    explicit DraggedData(std::vector<std::wstring> files) : files_(std::move(files)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // Hands out the pointer without AddRef, which is harmless here because the counts are
        // constants.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    // The count never reaches zero and nothing is deleted, so the object must outlive every use
    // the target makes of it.
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // Builds a new memory block on each call and gives it away through `medium`.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        // DROPFILES, then each wide path with its zero, then one more zero.
        std::wstring list;
        for (const auto& file : files_) {
            list += file;
            list += L'\0';
        }
        list += L'\0';
        // For the single file C:\a.txt the list is 8 characters, its zero and the closing zero: 10
        // units or 20 bytes, after the 20 bytes of DROPFILES.
        const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        auto* header = static_cast<DROPFILES*>(::GlobalLock(memory));
        // An offset in bytes from the start of the block, not a pointer. The list is copied to
        // `header + 1`, which is that same place.
        header->pFiles = sizeof(DROPFILES);
        // Marks the list as UTF-16; without it the reader would take the bytes for ANSI text.
        header->fWide = TRUE;
        std::memcpy(header + 1, list.data(), list.size() * sizeof(wchar_t));
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // Null leaves the freeing of the block to the receiver, by ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override
    {
        // `tymed` is a set of bits, so a request that allows other media besides global memory is
        // accepted too.
        return !files_.empty() && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override
    {
        // COM's contract for this call wants a null `ptd` even when it is not implemented.
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  private:
    std::vector<std::wstring> files_;
};

class FileDrop : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ::OleInitialize(nullptr);
        // A borderless pop-up, so its client area starts at the window's own corner. Placing it
        // away from the screen's origin makes screen and client coordinates differ, and a missing
        // conversion would show in the reported positions.
        window_ = ::CreateWindowExW(0, L"STATIC", L"drops", WS_POPUP | WS_VISIBLE, 120, 80, 400, 300, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        // Skipping here leaves out the test body, but TearDown still runs; hence its null checks.
        if (window_ == nullptr) {
            GTEST_SKIP() << "Wine cannot make windows here: it needs an X display";
        }
        // The callback holds `this`, so the target must not report after the fixture is gone. The
        // fixture keeps a reference, which TearDown releases.
        target_ =
            new_file_drop_target(window_, [this](const WindowEvent& event) { events_.push_back(event); });
    }
    void TearDown() override
    {
        // The target goes first, while its window and OLE are still there.
        if (target_ != nullptr) {
            target_->Release();
        }
        if (window_ != nullptr) {
            ::DestroyWindow(window_);
        }
        ::OleUninitialize();
    }

    // The screen point over `x`, `y` of the window's client area, as OLE gives it.
    POINTL over(LONG x, LONG y) const
    {
        // With the window at 120, 80, the client point 10, 20 becomes the screen point 130, 100.
        POINT point{x, y};
        ::ClientToScreen(window_, &point);
        return {point.x, point.y};
    }

    HWND window_ = nullptr;
    IDropTarget* target_ = nullptr;
    // In order of arrival, so tests can tell events apart by index.
    std::vector<WindowEvent> events_;
};

TEST_F(FileDrop, FilesAreReportedInClientPixelsFromEnterToDropAndAcceptedAsCopies)
{
    // Holds a space, an accent, Chinese characters and an emoji that takes two UTF-16 units, to
    // try the conversion to UTF-8.
    const std::wstring unusual = L"C:\\Users\\d\\donn\u00e9es \u4e2d\u6587 \U0001F600.txt";
    DraggedData files({L"C:\\a.txt", unusual});
    // The source allows all three effects and the target must narrow them to copy. `effect` is
    // both input and output, so it is set again before the next calls.
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    ASSERT_EQ(target_->DragEnter(&files, MK_LBUTTON, over(10, 20), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->DragOver(MK_LBUTTON, over(30, 40), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    effect = DROPEFFECT_COPY;
    ASSERT_EQ(target_->Drop(&files, 0, over(31, 41), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));

    const std::vector<std::string> paths = {"C:\\a.txt", base::to_utf8(unusual)};
    // One event for each of the three calls. The size is asserted before the elements are indexed.
    ASSERT_EQ(events_.size(), 3U);
    const auto* entered = std::get_if<window_event::DragEnter>(&events_[0]);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->paths, paths);
    EXPECT_EQ(entered->position, (PhysicalPosition{10, 20}));
    const auto* moved = std::get_if<window_event::DragOver>(&events_[1]);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->position, (PhysicalPosition{30, 40}));
    const auto* dropped = std::get_if<window_event::DragDrop>(&events_[2]);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->paths, paths);
    // One pixel off the last DragOver, which shows that the drop reports its own point and not a
    // remembered one.
    EXPECT_EQ(dropped->position, (PhysicalPosition{31, 41}));

    // A drag of files that leaves again ends with DragLeave.
    events_.clear();
    ASSERT_EQ(target_->DragEnter(&files, MK_LBUTTON, over(1, 1), &effect), S_OK);
    ASSERT_EQ(target_->DragLeave(), S_OK);
    ASSERT_EQ(events_.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<window_event::DragLeave>(events_[1]));
}

TEST_F(FileDrop, DragsWithoutFilesAreRefusedAndNotReported)
{
    DraggedData text({});
    // Two sources without files: an object that offers no format, and no object at all. The casts
    // give both the one type that a braced list needs.
    for (IDataObject* data : {static_cast<IDataObject*>(&text), static_cast<IDataObject*>(nullptr)}) {
        DWORD effect = DROPEFFECT_COPY;
        ASSERT_EQ(target_->DragEnter(data, MK_LBUTTON, over(5, 5), &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        // Set to copy again, so that a target which leaves the value alone would fail the next
        // check.
        effect = DROPEFFECT_COPY;
        ASSERT_EQ(target_->DragOver(MK_LBUTTON, over(6, 6), &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        effect = DROPEFFECT_COPY;
        ASSERT_EQ(target_->Drop(data, 0, over(6, 6), &effect), S_OK);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        // Called after Drop as well, so that neither way of ending a refused drag may report
        // anything.
        ASSERT_EQ(target_->DragLeave(), S_OK);
    }
    EXPECT_TRUE(events_.empty());
}

TEST_F(FileDrop, AWatchHoldsTheWindowsOneRegistrationUntilItEnds)
{
    const auto ignore = [](const WindowEvent&) {};
    {
        // OLE allows one drop target per window. This succeeds although the fixture already has
        // `target_`, so creating a target does not register it.
        FileDropWatch first(window_, ignore);
        EXPECT_TRUE(first.registered());
        // Fails while `first` lives. As the later object it is also destroyed first, and the
        // registration then ends with `first`.
        FileDropWatch second(window_, ignore);
        EXPECT_FALSE(second.registered());
    }
    // Succeeds only if the end of the block gave the registration back. This watch ends with the
    // test body, before TearDown destroys the window.
    FileDropWatch again(window_, ignore);
    EXPECT_TRUE(again.registered());
}

}  // namespace
}  // namespace velquora::platform::win32
