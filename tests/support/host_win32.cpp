// The build machine is the Linux machine Wine runs on. Wine starts a Linux program
// when asked to start one, but hands back no process and no standard streams, so
// host_peer.sh runs it and the exchange goes through files of a scratch folder.

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

// Winsock first: windows.h would bring in its older predecessor.
#include <winsock2.h>

#include <windows.h>

#include "host.hpp"

namespace velquora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Wine's own exports, absent on Windows: the Unix name of a Windows path (a string
// of the process heap) and Wine's version.
using UnixFileNameFn = char* (*)(const wchar_t* dos_name);

UnixFileNameFn unix_file_name()
{
    // The lookup runs on the first call and the static keeps its answer, null included.
    static const auto fn = reinterpret_cast<UnixFileNameFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return fn;
}

// Quoted so that the usual command-line parsing gives `arg` back.
std::wstring quote_argument(const std::wstring& arg)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        // Backslashes are held back because their meaning depends on what follows: they are
        // literal unless a run of them ends at a quote.
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of n before a quote becomes 2n+1, so a\"b, with one backslash, gets three and then
        // the quote. Before other characters the run is written unchanged.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring widen(const std::string& text)
{
    // The first call only measures. The length is passed explicitly, so no terminator is counted,
    // and empty text yields 0 and an empty string.
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// A file that is missing or cannot be opened reads as empty text, which lets HostProcess poll for
// output before the file exists.
std::string read_whole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path make_folder()
{
    std::random_device random;
    for (;;) {
        const fs::path folder = fs::temp_directory_path() / ("velquora-host-" + std::to_string(random()));
        // False means the name is already taken, so another number is tried; other failures throw
        // and end the loop.
        if (fs::create_directory(folder)) {
            return folder;
        }
    }
}

// Starts host_peer.sh in `mode` for the program; false when Wine would not.
bool launch(const std::string& mode, const fs::path& folder, const std::vector<std::string>& argv)
{
    std::wstring script =
        fs::path(VELQUORA_SOURCE_DIR "/tests/support/host_peer.sh").make_preferred().wstring();
    // The folder is given by its Unix name because the script runs on the Linux side. Paths inside
    // `argv` are passed as they stand, so callers convert them with host_path first.
    std::wstring line =
        quote_argument(script) + L" " + widen(mode) + L" " + quote_argument(widen(host_path(folder)));
    for (const auto& arg : argv) {
        line += L" " + quote_argument(widen(arg));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the mutable buffer of `line`.
    if (!::CreateProcessW(script.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return false;
    }
    // A successful start can still leave the handles null, so they are closed only when there is a
    // process.
    if (process.hProcess != nullptr) {
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    return true;
}

// Hang detectors only: a busy machine may take long, but not this long.
constexpr auto kRunLimit = 10min;
constexpr auto kStartLimit = 2min;

template <typename Done> bool wait_for(Done done, std::chrono::steady_clock::duration limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The deadline is looked at only after a failed check, so a condition that already holds
        // succeeds whatever the limit.
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

}  // namespace

bool on_windows()
{
    return true;
}

bool under_wine()
{
    return unix_file_name() != nullptr;
}

std::optional<std::string> host_unavailable()
{
    if (!under_wine()) {
        return "the build machine's programs (Linux) are reachable from Windows test programs only under "
               "Wine";
    }
    return std::nullopt;
}

std::string host_path(const fs::path& path)
{
    const auto convert = unix_file_name();
    if (convert == nullptr) {
        return path.string();
    }
    // The name comes from the process heap, so it is copied into `result` and then freed with
    // HeapFree. When there is no Unix name, the Windows path is returned instead.
    char* unix_name = convert(fs::absolute(path).wstring().c_str());
    if (unix_name == nullptr) {
        return path.string();
    }
    std::string result(unix_name);
    ::HeapFree(::GetProcessHeap(), 0, unix_name);
    return result;
}

HostResult run_host(const std::vector<std::string>& argv)
{
    if (host_unavailable()) {
        return {};
    }
    const fs::path folder = make_folder();
    HostResult result;
    // The status file is taken as the sign that the run is over, so the output is read only after
    // it appears. A failed start or a timeout leaves the result as default-constructed.
    if (launch("run", folder, argv) && wait_for([&] { return fs::exists(folder / "status"); }, kRunLimit)) {
        result.status = std::stoi(read_whole(folder / "status"));
        result.output = read_whole(folder / "out");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}

struct HostProcess::State {
    fs::path folder;

    // Removing "alive" asks the script to end the program, and "stopped" is its answer. The folder
    // goes last, since both files live in it; after kStartLimit it is removed without the answer.
    void stop() const
    {
        std::error_code ignored;
        fs::remove(folder / "alive", ignored);
        wait_for([&] { return fs::exists(folder / "stopped"); }, kStartLimit);
        fs::remove_all(folder, ignored);
    }
};

HostProcess::HostProcess(const std::vector<std::string>& argv) : state_(new State{make_folder()})
{
    // This file must exist before the launch, because its absence is the signal to stop.
    std::ofstream(state_->folder / "alive").put('\n');
    const fs::path out = state_->folder / "out";
    const bool started =
        !host_unavailable() && launch("serve", state_->folder, argv) &&
        wait_for([&] { return read_whole(out).find('\n') != std::string::npos; }, kStartLimit);
    // A constructor that throws never reaches the destructor, so the state is stopped and freed
    // here.
    if (!started) {
        state_->stop();
        delete state_;
        throw std::runtime_error(argv.back() + " did not start");
    }
    // The wait above ended on a newline, so the first line is complete; the server classes parse
    // it as their port.
    const std::string text = read_whole(out);
    first_line_ = text.substr(0, text.find('\n'));
}

HostProcess::~HostProcess()
{
    state_->stop();
    delete state_;
}

int closed_port()
{
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves port 0, which makes bind pick a free port; getsockname then
    // reports which. The socket closes without ever listening, so the port is free again on
    // return.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::closesocket(sock);
    ::WSACleanup();
    return ntohs(address.sin_port);
}

}  // namespace velquora::test
