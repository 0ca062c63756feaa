#pragma once
// The shell's taskbar-button interface, declared here with the slots this backend
// calls: ITaskbarList3 extends ITaskbarList (HrInit, AddTab, DeleteTab,
// ActivateTab, SetActiveAlt) and ITaskbarList2 (MarkFullscreenWindow), then begins
// with SetProgressValue and SetProgressState. Slots we never call are placeholders
// that keep the later ones where the shell has them; nothing after
// SetProgressState is declared. tests/platform/taskbar_progress_win32_test.cpp
// checks the slots.

#include <windows.h>

#include <unknwn.h>

#include "platform/win32/webview2_api.hpp"

namespace velquora::platform::win32::taskbar {

// The shell's taskbar list object (CLSID_TaskbarList).
inline constexpr CLSID taskbar_list_clsid = webview2::parse_iid("56fdf344-fd6d-11d0-958a-006097c9a090");

// The TBPFLAG values.
enum class ProgressState : int {
    none = 0x0,           // TBPF_NOPROGRESS
    indeterminate = 0x1,  // TBPF_INDETERMINATE
    normal = 0x2,         // TBPF_NORMAL
    error = 0x4,          // TBPF_ERROR
    paused = 0x8,         // TBPF_PAUSED
};

struct ITaskbarList3 : IUnknown {
    static constexpr IID iid = webview2::parse_iid("ea1afb91-9e28-4b86-90e9-9e9f8a5eefaf");
    virtual HRESULT STDMETHODCALLTYPE HrInit() = 0;
    virtual HRESULT STDMETHODCALLTYPE reserved_4() = 0;  // AddTab
    virtual HRESULT STDMETHODCALLTYPE reserved_5() = 0;  // DeleteTab
    virtual HRESULT STDMETHODCALLTYPE reserved_6() = 0;  // ActivateTab
    virtual HRESULT STDMETHODCALLTYPE reserved_7() = 0;  // SetActiveAlt
    virtual HRESULT STDMETHODCALLTYPE reserved_8() = 0;  // MarkFullscreenWindow
    virtual HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, ProgressState state) = 0;
};

}  // namespace velquora::platform::win32::taskbar
