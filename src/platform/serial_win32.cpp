// COM ports on Windows: the names QueryDosDevice lists, opened in the device namespace
// ("\\.\COM5"), 115200 8N1 without flow control, reads that return at once with what is
// waiting. Waits look at the input queue in short slices, so a raised stop ends them soon.
#include "platform/serial.h"

#include "platform/win32util.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace velt::platform {

namespace {

constexpr const char* kportsenv = "VELTCONNECT_SERIAL_PORTS";  // ';'-separated extra names
constexpr DWORD kdevicelistbytes = 50000;
constexpr DWORD ktargetchars = 1000;
constexpr DWORD kwaitslicems = 2;

HANDLE h_(serialhandle h) { return win32::inttohandle(h); }

std::string targetof(const std::string& name) {
    std::wstring buf(ktargetchars, L'\0');
    const DWORD n = QueryDosDeviceW(win32::widen(name).c_str(), buf.data(), ktargetchars - 1);
    if (n == 0) return {};
    return win32::narrow(buf.c_str());
}

// "COM5" is opened as "\\.\COM5"; a target path ("\Device\...") in the device namespace too.
std::wstring devicepath(const std::string& path) {
    if (path.rfind("\\\\", 0) == 0) return win32::widen(path);
    if (isserialdevicename(path)) return L"\\\\.\\" + win32::widen(path);
    const size_t slash = path.find('\\');
    if (slash != std::string::npos) return L"\\\\." + win32::widen(path.substr(slash));
    return win32::syspath(path);
}

}  // namespace

// The COM names worth listing: "com" in any case, a digit after it, shorter than 10 characters.
bool isserialdevicename(const std::string& name) {
    if (name.size() < 4 || name.size() >= 10) return false;
    if (std::tolower(static_cast<unsigned char>(name[0])) != 'c' ||
        std::tolower(static_cast<unsigned char>(name[1])) != 'o' ||
        std::tolower(static_cast<unsigned char>(name[2])) != 'm')
        return false;
    return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<serialportinfo> listserialports() {
    std::vector<std::string> names;
    std::wstring all(kdevicelistbytes / sizeof(wchar_t), L'\0');
    const DWORD n = QueryDosDeviceW(nullptr, all.data(), static_cast<DWORD>(all.size() - 1));
    for (size_t pos = 0; pos < n && all[pos];) {
        const std::wstring one(all.c_str() + pos);
        pos += one.size() + 1;
        std::string name = win32::narrow(one);
        if (isserialdevicename(name) && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    }
    if (const char* extra = std::getenv(kportsenv)) {
        std::string list = extra;
        size_t pos = 0;
        while (pos <= list.size()) {
            size_t end = list.find(';', pos);
            if (end == std::string::npos) end = list.size();
            std::string p = list.substr(pos, end - pos);
            pos = end + 1;
            if (!p.empty() && std::find(names.begin(), names.end(), p) == names.end()) names.push_back(p);
        }
    }
    // Natural order: COM2 before COM10.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const bool ca = isserialdevicename(a), cb = isserialdevicename(b);
        if (ca != cb) return ca;
        if (!ca) return false;
        return std::atol(a.c_str() + 3) < std::atol(b.c_str() + 3);
    });
    std::vector<serialportinfo> ports;
    for (const std::string& name : names) ports.push_back({name, targetof(name)});
    return ports;
}

serialhandle serialopen(const std::string& path, std::string& error) {
    // Not shared: a second program on the same port would steal answers.
    HANDLE h = CreateFileW(devicepath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = win32::errortext(GetLastError());
        return invalidserial;
    }
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS to {};
    bool ok = GetCommState(h, &dcb);
    if (ok) {
        dcb.BaudRate = CBR_115200;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fTXContinueOnXoff = TRUE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fAbortOnError = FALSE;
        dcb.XonChar = dcb.XoffChar = dcb.ErrorChar = dcb.EofChar = dcb.EvtChar = 0;
        ok = SetCommState(h, &dcb);
    }
    if (ok) {
        // A read returns at once with whatever is waiting.
        to.ReadIntervalTimeout = MAXDWORD;
        to.WriteTotalTimeoutConstant = 5000;
        ok = SetCommTimeouts(h, &to);
    }
    if (ok) SetCommMask(h, EV_RXCHAR);
    if (!ok) {
        error = win32::errortext(GetLastError());
        CloseHandle(h);
        return invalidserial;
    }
    return win32::handletoint(h);
}

void serialclose(serialhandle h) {
    if (h != invalidserial) CloseHandle(h_(h));
}

bool serialwrite(serialhandle h, const void* data, std::size_t len, int timeoutms) {
    COMMTIMEOUTS to {};
    if (GetCommTimeouts(h_(h), &to) && to.WriteTotalTimeoutConstant != static_cast<DWORD>(timeoutms)) {
        to.WriteTotalTimeoutConstant = static_cast<DWORD>(std::max(timeoutms, 1));
        SetCommTimeouts(h_(h), &to);
    }
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        DWORD n = 0;
        if (!WriteFile(h_(h), p, static_cast<DWORD>(std::min<std::size_t>(len, 1u << 20)), &n, nullptr) || n == 0)
            return false;
        p += n;
        len -= n;
    }
    return true;
}

long serialread(serialhandle h, void* buf, std::size_t cap) {
    DWORD n = 0;
    if (!ReadFile(h_(h), buf, static_cast<DWORD>(std::min<std::size_t>(cap, 1u << 20)), &n, nullptr)) return -1;
    return static_cast<long>(n);
}

bool serialwait(serialhandle h, int timeoutms, stopwatchhandle) {
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(std::max(0, timeoutms));
    for (;;) {
        DWORD errors = 0;
        COMSTAT st {};
        // A port that fails to answer is reported as ready: the read that follows says why.
        if (!ClearCommError(h_(h), &errors, &st) || st.cbInQue > 0) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= until || stopraised()) return false;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(kwaitslicems, until - now)));
    }
}

}  // namespace velt::platform
