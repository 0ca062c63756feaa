/*
 * Starts the creation of a WebView2 environment through a loader DLL found at run time.
 * create_environment loads the DLL, looks up its entry point, and passes it an options object and
 * a completion handler. The result arrives in two stages: the returned HRESULT tells whether the
 * request was started, and `done` later receives the outcome with the environment. The options
 * object guards its fields with one mutex.
 */
#include "platform/win32/webview2_loader.hpp"

#include <atomic>
#include <mutex>
#include <string>

#include "base/wide_text.hpp"

namespace velquora::platform::win32::webview2 {

namespace {

// The runtime reads these values when it creates the environment, possibly on a
// thread of its own, and may also write them: every access is locked.
// Later options interfaces (custom scheme registrations and the like) are not
// offered: the runtime then uses its defaults for them.
class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
  public:
    EnvironmentOptions(std::wstring arguments, std::wstring language)
        : arguments_(std::move(arguments)), language_(std::move(language))
    {
    }

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override
    {
        return get(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override
    {
        return put(arguments_, value);
    }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override
    {
        return get(version_, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override
    {
        return put(version_, value);
    }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override
    {
        if (allow == nullptr) {
            return E_POINTER;
        }
        const std::lock_guard lock(mutex_);
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override
    {
        const std::lock_guard lock(mutex_);
        single_sign_on_ = allow;
        return S_OK;
    }

  private:
    // The base's Release deletes the object as this type, so it needs access to the private
    // destructor. Keeping that private forces the object onto the heap, where its reference count
    // alone ends its life.
    friend class ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions>;
    ~EnvironmentOptions() = default;

    HRESULT get(const std::wstring& field, LPWSTR* value)
    {
        if (value == nullptr) {
            return E_POINTER;
        }
        // The lock covers the whole copy, since a concurrent put could reallocate the string while
        // it is read. The caller owns the copy and frees it with CoTaskMemFree.
        const std::lock_guard lock(mutex_);
        *value = co_task_copy(field);
        return *value != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put(std::wstring& field, LPCWSTR value)
    {
        const std::lock_guard lock(mutex_);
        // Null clears the field; otherwise the characters are copied, so the caller's buffer need
        // not outlive the call.
        field = value != nullptr ? value : L"";
        return S_OK;
    }

    std::mutex mutex_;
    std::wstring arguments_;
    std::wstring language_;
    std::wstring version_ = target_browser_version;
    BOOL single_sign_on_ = FALSE;
};

}  // namespace

base::Path program_folder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        // On truncation the call returns the full buffer size, so only a smaller length means the
        // path fitted. With 260 units, a result of 260 leads to another try with 520.
        if (length < path.size()) {
            path.resize(length);
            return base::Path(base::to_utf8(path)).parent_path();
        }
        path.resize(path.size() * 2);
    }
}

Com<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                              std::wstring language)
{
    return Com<ICoreWebView2EnvironmentOptions>::adopt(
        new EnvironmentOptions(std::move(browser_arguments), std::move(language)));
}

HRESULT create_environment(const base::Path& loader_folder, const WebViewOptions& options,
                           EnvironmentDone done)
{
    // Only the given folder is searched: a loader picked up from the current or the
    // system folders could be anyone's. The module stays loaded for the life of the
    // process, since the runtime's objects live in code it brings in.
    if (loader_folder.empty()) {
        // On this and the other early returns `done` is never called, so the caller must check the
        // returned code as well.
        return runtime_missing;
    }
    const std::wstring path = base::to_wide((loader_folder / "").utf8()) + loader_file_name;
    HMODULE loader = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (loader == nullptr) {
        return runtime_missing;
    }
    auto create = reinterpret_cast<CreateEnvironmentWithOptions>(
        reinterpret_cast<void*>(::GetProcAddress(loader, create_environment_export)));
    if (create == nullptr) {
        return runtime_missing;
    }
    auto environment_options =
        make_environment_options(base::to_wide(options.browser_arguments), base::to_wide(options.language));
    // `done` moves into the handler because it may run after this function has returned. The
    // handler and the options are held here by local references that end on return; the runtime
    // keeps its own for as long as it needs them.
    auto handler =
        Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                ICoreWebView2Environment*>::make([done =
                                                      std::move(done)](
                                                     HRESULT result, ICoreWebView2Environment* environment) {
            // The environment pointer is only lent for the duration of the callback, so share()
            // adds a reference that `done` can keep. It also accepts null, which is what arrives
            // when creation failed.
            done(result, Com<ICoreWebView2Environment>::share(environment));
            return S_OK;
        });
    const std::wstring data_folder = base::to_wide(options.data_folder.utf8());
    // A null first argument selects the installed runtime rather than a fixed folder, and a null
    // data folder leaves that location to the runtime's default.
    return create(nullptr, data_folder.empty() ? nullptr : data_folder.c_str(), environment_options.get(),
                  handler.get());
}

}  // namespace velquora::platform::win32::webview2
