// Secrets on Windows: the console's echo switched off for a typed line, and DPAPI
// (CryptProtectData) for secrets only this user on this computer may open again.
#include "platform/secrets.h"

#include "platform/win32util.h"

#include <dpapi.h>

#include <cstdio>
#include <iostream>

namespace velt::platform {

std::optional<std::string> readsecretline(const std::string& prompt) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or file, so it doubles as the test for a console; redirected
    // input gets no prompt.
    const bool console = GetConsoleMode(in, &mode) != 0;
    if (console) {
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (console) {
        SetConsoleMode(in, mode);
        // With echo off the Enter key moves no cursor, so the line break is written here.
        std::fputs("\n", stderr);
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

namespace {

// Seals or opens bytes in one routine, as both directions return a system-allocated buffer that
// needs the same copying, wiping and freeing.
std::optional<std::string> dpapi(std::string_view bytes, bool seal) {
    DATA_BLOB in {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB out {};
    // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise show a dialog.
    const BOOL ok = seal ? CryptProtectData(&in, L"veltconnect", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                         : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok) return std::nullopt;
    std::string result(reinterpret_cast<const char*>(out.pbData), out.cbData);
    // After opening, this buffer holds the clear secret, so it is wiped once copied and before
    // LocalFree gives the memory back.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

}  // namespace

std::optional<std::string> sealforuser(std::string_view clear) { return dpapi(clear, true); }
std::optional<std::string> openforuser(std::string_view sealed) { return dpapi(sealed, false); }

void wipesecret(void* data, std::size_t size) { SecureZeroMemory(data, size); }

}  // namespace velt::platform
