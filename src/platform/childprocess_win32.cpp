// Child processes on Windows: CreateProcess with anonymous pipes. Pipes cannot be polled, so
// reads look with PeekNamedPipe first and waits look again in short slices.
#include "platform/childprocess.h"

#include "platform/win32util.h"

#include <algorithm>
#include <thread>

namespace velt::platform {

using win32::handletoint;
using win32::inttohandle;

namespace {

constexpr DWORD waitslicems = 2;

void closeh(int& h) {
    if (h >= 0) CloseHandle(inttohandle(h));
    h = -1;
}

// An argument as the C runtime's command-line parser reads it back.
void appendquoted(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == L'\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (arg[i] == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        line += arg[i];
    }
    line += L'"';
}

// Bytes waiting on a pipe; -1 at its end.
long waiting(int h) {
    DWORD avail = 0;
    if (!PeekNamedPipe(inttohandle(h), nullptr, 0, nullptr, &avail, nullptr)) return -1;
    return static_cast<long>(avail);
}

size_t drain(int& h, std::string& out, size_t maxbytes) {
    size_t got = 0;
    char buf[4096];
    while (h >= 0 && got < maxbytes) {
        const long avail = waiting(h);
        if (avail < 0) {
            closeh(h);
            break;
        }
        if (avail == 0) break;
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min({sizeof buf, maxbytes - got, static_cast<size_t>(avail)}));
        if (!ReadFile(inttohandle(h), buf, want, &n, nullptr) || n == 0) {
            closeh(h);
            break;
        }
        out.append(buf, n);
        got += n;
    }
    return got;
}

}  // namespace

childprocess::~childprocess() { stop(); }

bool childprocess::start(const std::string& program, const std::vector<std::string>& args, bool inputpipe) {
    stop();
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outr = nullptr, outw = nullptr, errr = nullptr, errw = nullptr, inr = nullptr, inw = nullptr;
    auto closeall = [&] {
        for (HANDLE h : {outr, outw, errr, errw, inr, inw})
            if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    };
    bool piped = CreatePipe(&outr, &outw, &inherit, 0) && CreatePipe(&errr, &errw, &inherit, 0);
    if (piped && inputpipe) {
        piped = CreatePipe(&inr, &inw, &inherit, 0);
    } else if (piped) {
        inr = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        piped = inr != INVALID_HANDLE_VALUE;
    }
    // Our ends stay ours.
    for (HANDLE h : {outr, errr, inw})
        if (piped && h) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    if (!piped) {
        closeall();
        return false;
    }
    std::wstring line;
    appendquoted(line, win32::widen(program));
    for (const std::string& a : args) appendquoted(line, win32::widen(a));
    STARTUPINFOW si {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inr;
    si.hStdOutput = outw;
    si.hStdError = errw;
    PROCESS_INFORMATION pi {};
    // The command line is searched along PATH (".exe" added) like a shell would.
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &si, &pi);
    CloseHandle(outw);
    CloseHandle(errw);
    CloseHandle(inr);
    outw = errw = inr = nullptr;
    if (!ok) {
        closeall();
        return false;
    }
    CloseHandle(pi.hThread);
    pid_ = static_cast<int>(pi.dwProcessId);
    process_ = reinterpret_cast<intptr_t>(pi.hProcess);
    outfd_ = handletoint(outr);
    errfd_ = handletoint(errr);
    infd_ = inputpipe ? handletoint(inw) : -1;
    exited_ = false;
    status_ = 0;
    return true;
}

bool childprocess::writeinput(std::string_view bytes) {
    if (infd_ < 0) return false;
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(inttohandle(infd_), bytes.data(), static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20)),
                       &n, nullptr) ||
            n == 0)
            return false;
        bytes.remove_prefix(n);
    }
    return true;
}

void childprocess::closeinput() { closeh(infd_); }

// A console child of ours has no stop request that reaches it alone: both forms terminate it.
// What it wrote is atomic on the disk and its folder lock ends with it.
void childprocess::signalstop(bool) {
    if (pid_ > 0 && !reap(false) && process_) TerminateProcess(reinterpret_cast<HANDLE>(process_), 1);
}

bool childprocess::waitoutput(uint32_t ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        bool open = false;
        for (int h : {outfd_, errfd_}) {
            if (h < 0) continue;
            open = true;
            if (waiting(h) != 0) return true;  // bytes, or the end to read
        }
        if (!open) {
            // Nothing left to read: the wait is for the child's end alone.
            if (!reap(false) && process_)
                WaitForSingleObject(reinterpret_cast<HANDLE>(process_), std::min<DWORD>(ms, 5));
            return false;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return false;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(waitslicems, until - now)));
    }
}

size_t childprocess::readavailable(std::string& out, std::string& err, size_t maxbytes) {
    size_t got = drain(outfd_, out, maxbytes);
    got += drain(errfd_, err, maxbytes - got);
    return got;
}

bool childprocess::reap(bool wait) {
    if (pid_ <= 0 || exited_) return exited_;
    HANDLE p = reinterpret_cast<HANDLE>(process_);
    if (!p) return exited_ = true;
    if (WaitForSingleObject(p, wait ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(p, &code);
    status_ = static_cast<int>(code & 0xff);
    CloseHandle(p);
    process_ = 0;
    exited_ = true;
    return true;
}

bool childprocess::finished() {
    if (pid_ <= 0) return true;
    return reap(false) && outfd_ < 0 && errfd_ < 0;
}

void childprocess::closepipes() {
    closeh(outfd_);
    closeh(errfd_);
    closeh(infd_);
}

void childprocess::stop(uint32_t gracems) {
    // A console program has no polite stop that reaches it alone: it is given the grace time
    // to end by itself, then terminated.
    if (pid_ > 0 && !reap(false)) {
        HANDLE p = reinterpret_cast<HANDLE>(process_);
        closeh(infd_);  // a child that reads its input ends at its end
        if (WaitForSingleObject(p, gracems) != WAIT_OBJECT_0) TerminateProcess(p, 1);
        reap(true);
    }
    if (process_) CloseHandle(reinterpret_cast<HANDLE>(process_));
    process_ = 0;
    closepipes();
    pid_ = -1;
    exited_ = false;
}

void childprocess::detach() {
    if (pid_ > 0 && !reap(false)) {
        // The pipes are drained until the child ends: a full pipe would stop it.
        HANDLE p = reinterpret_cast<HANDLE>(process_);
        int hs[2] = {outfd_, errfd_};
        outfd_ = errfd_ = -1;
        process_ = 0;
        std::thread([p, hs]() mutable {
            std::string sink;
            while (hs[0] >= 0 || hs[1] >= 0) {
                sink.clear();
                drain(hs[0], sink, 1 << 16);
                sink.clear();
                drain(hs[1], sink, 1 << 16);
                if (WaitForSingleObject(p, 50) == WAIT_OBJECT_0 && waiting(hs[0]) <= 0 && waiting(hs[1]) <= 0) break;
            }
            closeh(hs[0]);
            closeh(hs[1]);
            CloseHandle(p);
        }).detach();
    }
    if (process_) CloseHandle(reinterpret_cast<HANDLE>(process_));
    process_ = 0;
    closepipes();
    pid_ = -1;
    exited_ = false;
}

// Pipes cannot be waited for: the wait looks at them in short slices, and waits for the wake-up
// event in between.
struct childwaiter::impl {
    HANDLE woken = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset
};

childwaiter::childwaiter() : d_(std::make_unique<impl>()) {}

childwaiter::~childwaiter() {
    if (d_->woken) CloseHandle(d_->woken);
}

bool childwaiter::wait(const std::vector<childprocess*>& children, uint32_t ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (;;) {
        for (const childprocess* c : children)
            for (int h : {c->outfd_, c->errfd_})
                if (h >= 0 && waiting(h) != 0) return true;  // bytes, or the end to read
        const ULONGLONG now = GetTickCount64();
        if (now >= until) return false;
        const DWORD slice = static_cast<DWORD>(std::min<ULONGLONG>(children.empty() ? until - now : 10, until - now));
        if (!d_->woken) {
            Sleep(slice);
            continue;
        }
        if (WaitForSingleObject(d_->woken, slice) == WAIT_OBJECT_0) return true;
    }
}

void childwaiter::wake() {
    if (d_->woken) SetEvent(d_->woken);
}

}  // namespace velt::platform
