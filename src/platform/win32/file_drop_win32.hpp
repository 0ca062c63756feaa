#pragma once
// Native file drags over a window: an OLE drop target. Private to
// src/platform/win32/.

#include <functional>

#include <ole2.h>

#include "platform/window.hpp"

namespace velquora::platform::win32 {

// A drop target that reports drags carrying files (CF_HDROP) over `window` as
// DragEnter, DragOver, DragDrop and DragLeave, with positions in physical pixels of
// the window's client area, and accepts them as copies. Drags without files are
// refused and not reported. The caller owns the one reference returned.
IDropTarget* new_file_drop_target(HWND window, std::function<void(const WindowEvent&)> report);

// The drop target registered on a window while this lives (RegisterDragDrop); the
// window must outlive it. A window that cannot take one (no OLE on the thread, or a
// target already there) reports no drags.
class FileDropWatch {
  public:
    FileDropWatch(HWND window, std::function<void(const WindowEvent&)> report);
    ~FileDropWatch();
    FileDropWatch(const FileDropWatch&) = delete;
    FileDropWatch& operator=(const FileDropWatch&) = delete;

    [[nodiscard]] bool registered() const noexcept { return registered_; }

  private:
    HWND window_;
    bool registered_ = false;
};

}  // namespace velquora::platform::win32
