// The missing-runtime dialog as a task dialog: common controls version 6 (from the
// program's manifest) draw it, and its link is opened by us, not by the dialog.

#include <string>
#include <string_view>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/missing_runtime_dialog.hpp"

namespace velquora::platform::win32 {

namespace {

constexpr std::wstring_view download_url =
    L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/#download-section";
constexpr wchar_t dialog_title[] = L"Error";

// The link's target and its text are both the address.
std::wstring dialog_text()
{
    std::wstring text =
        L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
    text.append(L"<A HREF=\"").append(download_url).append(L"\">").append(download_url).append(L"</A>");
    text.append(
        L"\n\nYou may have it installed on another user account, but it is not available for this one.\n");
    return text;
}

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR)
{
    // Only the dialog's own link is opened: whatever else a link could carry never
    // reaches the shell.
    if (notification == TDN_HYPERLINK_CLICKED && lparam != 0 &&
        std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == download_url) {
        ::ShellExecuteW(nullptr, L"open", download_url.data(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return S_OK;
}

}  // namespace

void show_missing_runtime_dialog()
{
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_ENABLE_HYPERLINKS;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = dialog_title;
    config.pszMainIcon = TD_ERROR_ICON;
    const std::wstring text = dialog_text();
    config.pszContent = text.c_str();
    config.pfCallback = &on_notification;
    // Nothing follows from the answer: the web view's creation fails either way.
    ::TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace velquora::platform::win32
