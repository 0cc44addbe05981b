// System services on Windows: known folders, module path, names, memory status, the shell's
// "open", the registry, the multimedia timer and the console's control events.
#include "platform/system.h"

#include "platform/win32util.h"

#include <io.h>
#include <knownfolders.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>

namespace velt::platform {

using win32::narrow;
using win32::widen;

namespace {

// Stops at three characters so that a drive root keeps its slash: "C:\Users\" becomes "C:/Users",
// but "C:\" becomes "C:/".
std::string slashes(std::string p) {
    for (char& c : p)
        if (c == '\\') c = '/';
    while (p.size() > 3 && p.back() == '/') p.pop_back();
    return p;
}

std::string knownfolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::string out;
    // KF_FLAG_CREATE makes the folder if it does not exist yet. The returned string belongs to the
    // caller and is released below, after the text has been copied.
    if (SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path) == S_OK && path) out = slashes(narrow(path));
    if (path) CoTaskMemFree(path);
    return out;
}

// "HKEY_CURRENT_USER/Software/.../name": the root, the key below it and the value's name.
bool splitregistrypath(const std::string& path, HKEY& root, std::wstring& key, std::wstring& value) {
    // "HKEY_CURRENT_USER/Software/x/size" splits at 17 and at the last slash into the key
    // "Software\x" and the value "size". A path with fewer than two slashes has no key part and is
    // refused. Since the last slash always splits, a value's name cannot contain one.
    const size_t first = path.find('/'), last = path.rfind('/');
    if (first == std::string::npos || last == first) return false;
    const std::string top = path.substr(0, first);
    if (top == "HKEY_CURRENT_USER")
        root = HKEY_CURRENT_USER;
    else if (top == "HKEY_LOCAL_MACHINE")
        root = HKEY_LOCAL_MACHINE;
    else
        return false;
    key = widen(path.substr(first + 1, last - first - 1));
    for (wchar_t& c : key)
        if (c == L'/') c = L'\\';
    value = widen(path.substr(last + 1));
    return true;
}

}  // namespace

std::string getspecialfolder(specialfolder which) {
    switch (which) {
        case specialfolder::roamingappdata: return knownfolder(FOLDERID_RoamingAppData);
        case specialfolder::localappdata: return knownfolder(FOLDERID_LocalAppData);
        case specialfolder::commonappdata: return knownfolder(FOLDERID_ProgramData);
        case specialfolder::profile: return knownfolder(FOLDERID_Profile);
        case specialfolder::desktop: return knownfolder(FOLDERID_Desktop);
        case specialfolder::fonts: return knownfolder(FOLDERID_Fonts);
        case specialfolder::downloads: return knownfolder(FOLDERID_Downloads);
    }
    return {};
}

std::string executablepath() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // GetModuleFileNameW does not tell the length it needs: a cut path returns the full buffer
        // size. Only a smaller count proves the path complete, so the buffer otherwise doubles,
        // from 260 to 520 to 1040 characters.
        if (n < buf.size()) return slashes(narrow(std::wstring_view(buf.data(), n)));
        buf.resize(buf.size() * 2);
    }
}

std::string computername() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the buffer size with the terminator and comes back as the length without it.
    DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(buf, &n) ? narrow(std::wstring_view(buf, n)) : std::string();
}

std::string username() {
    wchar_t buf[257] = {};
    DWORD n = 257;
    // Here the returned count includes the terminator, unlike GetComputerNameW's, so the name is
    // read up to its zero and not by n.
    return GetUserNameW(buf, &n) && n > 0 ? narrow(buf) : std::string();
}

std::string osname() {
    // GetVersionEx lies to programs without a manifest; ntdll's own call does not.
    OSVERSIONINFOW v {};
    // The call uses this size to recognize the structure, so it must be set first.
    v.dwOSVersionInfoSize = sizeof v;
    std::string name = "Windows";
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using getversion = LONG(WINAPI*)(OSVERSIONINFOW*);
    // The function is looked up at run time; if it is not found or returns anything but 0, the
    // name stays plain "Windows".
    if (auto rtl = ntdll ? reinterpret_cast<getversion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
        rtl && rtl(&v) == 0)
        name += " " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
                std::to_string(v.dwBuildNumber);
    // Wine says who it is through an export of its ntdll.
    using wineversion = const char*(CDECL*)();
    if (auto wine = ntdll ? reinterpret_cast<wineversion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version"))) : nullptr)
        name += std::string(" (WINE ") + wine() + ")";
    return name;
}

uint64_t availableram() {
    MEMORYSTATUSEX m {};
    // GlobalMemoryStatusEx fails unless the size is filled in beforehand.
    m.dwLength = sizeof m;
    return GlobalMemoryStatusEx(&m) ? m.ullAvailPhys : 0;
}

// The 64-bit count does not wrap as a 32-bit one does after about 49.7 days, so callers may
// compare ticks directly.
uint64_t tickms() { return GetTickCount64(); }

// Sleep wakes on system timer ticks, so the period set by raisetimerprecision() also decides how
// closely ms is met.
void sleepms(uint32_t ms) { Sleep(ms); }

uint32_t currentprocessid() { return GetCurrentProcessId(); }

bool processrunning(uint32_t pid) {
    // SYNCHRONIZE is the one right the wait below needs. An id that no process has fails with
    // ERROR_INVALID_PARAMETER; other errors, such as access denied, count as running.
    HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!p) return GetLastError() != ERROR_INVALID_PARAMETER;  // there, but not ours to open
    // Opening alone proves little, because an ended process can be opened while someone still
    // holds a handle to it. Its handle is signalled once it has ended, so a zero wait that times
    // out means it still runs.
    const bool running = WaitForSingleObject(p, 0) == WAIT_TIMEOUT;
    CloseHandle(p);
    return running;
}

uint32_t currentthreadid() { return GetCurrentThreadId(); }

bool graphicaldisplay() { return true; }

bool shellopen(const std::string& target) {
    const HINSTANCE r = ShellExecuteW(nullptr, L"open", widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // The result is no real handle but a number kept for old callers: above 32 is success, up to
    // 32 an error code.
    return reinterpret_cast<intptr_t>(r) > 32;
}

bool launchdetached(const std::string& path, const std::vector<std::string>& args) {
    // No separate program name is passed to CreateProcessW, so it takes the first part of this
    // line; the quotes keep a path with spaces in one piece.
    std::wstring line = L"\"" + win32::syspath(path) + L"\"";
    for (const std::string& a : args) {
        line += L" \"";
        for (wchar_t c : widen(a)) {
            if (c == L'"') line += L'\\';
            line += c;
        }
        line += L"\"";
    }
    STARTUPINFOW si {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi {};
    // CreateProcessW may write into the command line, so it gets this function's own buffer. The
    // child inherits no handles, has no console of ours and sits in its own process group.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &si, &pi))
        return false;
    // Closing both handles does not end the child; keeping them would leak them and hold its
    // process object after it ends.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool registrysetdword(const std::string& path, uint32_t value) {
    HKEY root {};
    std::wstring key, name;
    if (!splitregistrypath(path, root, key, name)) return false;
    HKEY h {};
    // Opens the key or creates it with its missing parents, asking only for the right to set
    // values. Under HKEY_LOCAL_MACHINE this usually needs administrator rights and otherwise gives
    // false.
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    const DWORD v = value;
    const bool ok = RegSetValueExW(h, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) ==
                    ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

int raisetimerprecision() {
    TIMECAPS caps {};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR) return -1;
    // The smallest period the device offers, but at least 1 ms.
    const UINT period = caps.wPeriodMin < 1 ? 1 : caps.wPeriodMin;
    // The caller must hand this period back to resettimerprecision(), as each timeBeginPeriod
    // needs a timeEndPeriod with the same value.
    return timeBeginPeriod(period) == TIMERR_NOERROR ? static_cast<int>(period) : -1;
}

void resettimerprecision(int period) {
    // The -1 of a failed raise is ignored, so callers can pass the result back unchecked.
    if (period > 0) timeEndPeriod(static_cast<UINT>(period));
}

std::tm localtimeof(std::time_t t) {
    std::tm tm {};
    // Microsoft's localtime_s takes the result first and the time second, the reverse of the C
    // standard's; gmtime_s below does the same.
    localtime_s(&tm, &t);
    return tm;
}

std::tm utctimeof(std::time_t t) {
    std::tm tm {};
    gmtime_s(&tm, &t);
    return tm;
}

std::vector<std::string> environmentstrings() {
    std::vector<std::string> out;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return out;
    // The block is a row of zero-terminated strings closed by an empty one, which ends the loop.
    for (const wchar_t* p = block; *p;) {
        const std::wstring_view one(p);
        // Entries of the drives' current folders ("=C:=C:\...") are no variables.
        if (one.front() != L'=') out.push_back(narrow(one));
        // Steps over the text and its zero: "A=1" has 3 characters, so the next entry starts 4
        // further on.
        p += one.size() + 1;
    }
    // The block is a copy made for this call; the strings in out hold their own text by now.
    FreeEnvironmentStringsW(block);
    return out;
}

// This replaces the whole error mode of the process, and child processes inherit it by default.
void suppresscrashdialogs() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX); }

}  // namespace velt::platform

namespace velt::platform {

namespace {
// Called on the system's own thread while the rest of the program runs on, so the function must be
// fit to run beside it.
void (*stopfn)() = nullptr;
// Runs on a thread of its own that the system starts: Ctrl-C, Ctrl-Break, the console closed,
// log-off and shut-down all stop the program. Returning TRUE keeps the process alive for it.
BOOL WINAPI onconsoleevent(DWORD) {
    // FALSE passes the event to the next handler; the system's default one ends the process.
    if (!stopfn) return FALSE;
    stopfn();
    return TRUE;
}
}  // namespace

void installstophandler(void (*fn)()) {
    // Set before the registration, since an event may arrive as soon as the handler is in place.
    stopfn = fn;
    SetConsoleCtrlHandler(onconsoleevent, TRUE);
}

bool stderristerminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace velt::platform
