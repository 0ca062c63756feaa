/*
 * Turns the OLE callbacks of a drag over a window into window events. DragEnter reads the file
 * list and sets a flag that the later callbacks of the same drag rely on, both to decide whether
 * to report and to choose the drop effect; leaving or dropping clears it. FileDropWatch ties the
 * registration of such a target to its own lifetime.
 */
#include "platform/win32/file_drop_win32.hpp"

#include <string>
#include <vector>

#include <shellapi.h>

#include "base/wide_text.hpp"
#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::win32 {
namespace {

// The files a drag carries; none when it carries no CF_HDROP.
std::vector<std::string> dragged_files(IDataObject* data)
{
    std::vector<std::string> paths;
    // Only global memory is asked for, which is why medium.hGlobal can be used below.
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || data->GetData(&format, &medium) != S_OK) {
        return paths;
    }
    if (auto* drop = static_cast<HDROP>(::GlobalLock(medium.hGlobal))) {
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // Without a buffer the call returns the length excluding the terminator. "C:\a.txt"
            // gives 8, so the string holds 8 characters and the next call is told 9, the
            // terminator landing on the string's own closing null.
            std::wstring path(::DragQueryFileW(drop, i, nullptr, 0), L'\0');
            const UINT written = ::DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
            // A failed query writes nothing, which leaves the path empty and so skipped.
            path.resize(written);
            if (!path.empty()) {
                paths.push_back(base::to_utf8(path));
            }
        }
        ::GlobalUnlock(medium.hGlobal);
    }
    ::ReleaseStgMedium(&medium);
    return paths;
}

class FileDropTarget final : public webview2::ComObject<FileDropTarget, IDropTarget> {
  public:
    FileDropTarget(HWND window, std::function<void(const WindowEvent&)> report)
        : window_(window), report_(std::move(report))
    {
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override
    {
        auto paths = dragged_files(data);
        carrying_files_ = !paths.empty();
        if (carrying_files_) {
            report_(window_event::DragEnter{std::move(paths), client_position(point)});
        }
        return answer(effect);
    }
    // OLE passes no data object here, so the flag from DragEnter decides.
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override
    {
        if (carrying_files_) {
            report_(window_event::DragOver{client_position(point)});
        }
        return answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override
    {
        if (carrying_files_) {
            carrying_files_ = false;
            report_(window_event::DragLeave{});
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override
    {
        // The effect is worked out from carrying_files_, so this must come before the flag is
        // cleared; otherwise an accepted drop would be answered with DROPEFFECT_NONE.
        const HRESULT answered = answer(effect);
        if (carrying_files_) {
            carrying_files_ = false;
            // The files are read again because DragEnter moved its list into its own event.
            report_(window_event::DragDrop{dragged_files(data), client_position(point)});
        }
        return answered;
    }

  private:
    // The destructor is private so that the object cannot be deleted directly or placed on the
    // stack; the base needs friendship to reach it.
    friend class webview2::ComObject<FileDropTarget, IDropTarget>;
    ~FileDropTarget() = default;

    HRESULT answer(DWORD* effect) const
    {
        if (effect == nullptr) {
            return E_INVALIDARG;
        }
        *effect = carrying_files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }

    // OLE gives screen coordinates; the events want the client area's.
    [[nodiscard]] PhysicalPosition client_position(POINTL point) const
    {
        POINT client{point.x, point.y};
        ::ScreenToClient(window_, &client);
        return {client.x, client.y};
    }

    HWND window_;
    std::function<void(const WindowEvent&)> report_;
    // True from a DragEnter with files until the DragLeave or Drop that ends that drag.
    bool carrying_files_ = false;
};

}  // namespace

IDropTarget* new_file_drop_target(HWND window, std::function<void(const WindowEvent&)> report)
{
    return new FileDropTarget(window, std::move(report));
}

FileDropWatch::FileDropWatch(HWND window, std::function<void(const WindowEvent&)> report) : window_(window)
{
    IDropTarget* target = new_file_drop_target(window, std::move(report));
    registered_ = ::RegisterDragDrop(window, target) == S_OK;
    // OLE holds its own reference while the target is registered.
    target->Release();
}

FileDropWatch::~FileDropWatch()
{
    // Revoking without having registered could remove a target that someone else put on the
    // window.
    if (registered_) {
        ::RevokeDragDrop(window_);
    }
}

}  // namespace velquora::platform::win32
