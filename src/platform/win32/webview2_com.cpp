/*
 * Carries strings across the COM boundary and turns failure codes into readable errors. Incoming
 * strings become UTF-8 and are freed, outgoing ones are copied into COM task memory, and
 * runtime_error wraps the text hresult_text builds.
 */
#include "platform/win32/webview2_com.hpp"

#include <cstring>

#include "base/text_format.hpp"
#include "base/wide_text.hpp"

namespace velquora::platform::win32::webview2 {

std::string take_string(LPWSTR text)
{
    if (text == nullptr) {
        return {};
    }
    std::string utf8 = base::to_utf8(text);
    ::CoTaskMemFree(text);
    return utf8;
}

LPWSTR co_task_copy(const std::wstring& text)
{
    // The extra unit is the terminating null: "abc" takes 4 units, 8 bytes with the two-byte
    // wchar_t of Windows.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
    if (copy != nullptr) {
        std::memcpy(copy, text.c_str(), bytes);
    }
    return copy;
}

std::string hresult_text(HRESULT result)
{
    LPWSTR buffer = nullptr;
    // ALLOCATE_BUFFER makes the system store a pointer in `buffer`, hence the cast; IGNORE_INSERTS
    // leaves placeholders alone, as no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) {
        message = base::to_utf8(std::wstring_view(buffer, length));
    }
    if (buffer != nullptr) {
        ::LocalFree(buffer);
    }
    // System messages usually end in ".\r\n", which would split the text from the code appended
    // below.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    const auto code = static_cast<unsigned long>(result);
    return message.empty() ? base::format("0x{:08X}", code) : base::format("{} (0x{:08X})", message, code);
}

base::Error runtime_error(HRESULT result)
{
    return base::Error::format("WebView2 error: {}", hresult_text(result));
}

}  // namespace velquora::platform::win32::webview2
