#pragma once
// The test's handle on the stand-in WebView2 loader (standin_loader.cpp): what the
// backend asked of the "runtime", and the events a test makes the "runtime" fire.
// Both sides are built by this project with the same compiler and C runtime, so the
// standard types may cross the DLL boundary.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <windows.h>

namespace velquora::test::webview2_standin {

struct EnvironmentSeen {
    std::wstring browser_folder;  // empty: null, the loader's own search
    std::wstring user_data_folder;
    std::wstring browser_arguments;
    std::wstring language;
    std::wstring target_version;
    HRESULT later_options_interface = S_OK;  // what a query for a later options interface got
};

struct ResponseSeen {
    bool completed = false;  // the request was let go (deferral completed, or answered at once)
    bool answered = false;   // a response was set
    int status = 0;
    std::wstring reason;
    std::wstring headers;  // as handed over: `Name: value` lines joined by CR LF
    std::string body;
};

class Control {
  public:
    // Forgets every object and record; the next environment starts afresh.
    virtual void reset() = 0;
    // Every call the backend made on the runtime's objects, in order, as
    // "Interface::Method arguments".
    [[nodiscard]] virtual std::vector<std::string> calls() const = 0;
    // The scripts given to AddScriptToExecuteOnDocumentCreated, in order.
    [[nodiscard]] virtual std::vector<std::string> scripts() const = 0;
    [[nodiscard]] virtual std::optional<EnvironmentSeen> environment() const = 0;
    [[nodiscard]] virtual HWND controller_parent() const = 0;

    // The named method ("ICoreWebView2::Navigate") answers `result` from now on.
    virtual void fail(const std::string& method, HRESULT result) = 0;
    // The environment's creation completes with this code (and no environment).
    virtual void refuse_environment(HRESULT result) = 0;
    // ExecuteScript completes with these.
    virtual void set_script_result(HRESULT result, std::wstring json) = 0;

    // Driving the "runtime", on the UI thread; each fires its event at once.
    virtual void set_source(std::wstring url) = 0;
    virtual void content_loading() = 0;
    virtual void navigation_completed() = 0;
    // ProcessFailed with this COREWEBVIEW2_PROCESS_FAILED_KIND value.
    virtual void process_failed(int kind) = 0;
    // Null text: a message that is no string.
    virtual void post_message(std::wstring source, const wchar_t* text) = 0;
    // A new frame; returns its number.
    virtual int create_frame() = 0;
    virtual void frame_post_message(int frame, std::wstring source, const wchar_t* text) = 0;
    // A request through the WebResourceRequested event; returns its number. A null
    // body: the request has no content stream.
    virtual int request(std::wstring uri, std::wstring method,
                        std::vector<std::pair<std::wstring, std::wstring>> headers,
                        std::optional<std::string> body) = 0;
    [[nodiscard]] virtual ResponseSeen response(int request) const = 0;

  protected:
    ~Control() = default;
};

using ControlEntry = Control*(__cdecl*)();
inline constexpr const char* control_export = "velquora_standin_control";

}  // namespace velquora::test::webview2_standin
