#pragma once
// Finding the WebView2 runtime: its loader DLL, loaded at run time from a folder
// (the program's own in production), and the environment it creates with our
// options. Private to src/platform/win32/.

#include <functional>

#include "base/path.hpp"
#include "platform/web_view.hpp"
#include "platform/win32/webview2_api.hpp"
#include "platform/win32/webview2_com.hpp"

namespace velquora::platform::win32::webview2 {

// What the loader answers when no runtime is installed; a missing loader DLL is
// taken as the same thing.
inline constexpr HRESULT runtime_missing = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

using EnvironmentDone = std::function<void(HRESULT, Com<ICoreWebView2Environment>)>;

// The folder of the running program.
base::Path program_folder();

// UI thread (a COM single-threaded apartment). Loads WebView2Loader.dll from
// `loader_folder` and asks it for an environment with the browser arguments,
// language and user-data folder of `options`. A failure before the request is
// under way comes back here (runtime_missing for a missing loader); otherwise
// `done` runs later on the UI thread with the runtime's outcome.
HRESULT create_environment(const base::Path& loader_folder, const WebViewOptions& options,
                           EnvironmentDone done);

// Our ICoreWebView2EnvironmentOptions object, with the given values (UTF-16).
Com<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                              std::wstring language);

}  // namespace velquora::platform::win32::webview2
