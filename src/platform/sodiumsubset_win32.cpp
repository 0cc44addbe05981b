// The libsodium subset of platform/win32/sodium.h.
#include <sodium.h>

#include "platform/win32util.h"

#include <bcrypt.h>
#include <gcrypt.h>

#include <cstring>

namespace {

constexpr char b64std[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char b64url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The bit of value 4 picks the alphabet with - and _, the bit of value 2 turns padding off:
// variant 1 is the standard alphabet with =, variant 7 the URL one without.
bool urlsafe(int variant) { return (variant & 4) != 0; }
bool padded(int variant) { return (variant & 2) == 0; }

int hexvalue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" {

int sodium_init(void) {
    // gcry_check_version also sets libgcrypt up, which has to come before its other functions. The
    // static does it once; later calls return the same result.
    static const bool ok = gcry_check_version(nullptr) != nullptr;
    return ok ? 0 : -1;
}

// SecureZeroMemory is not optimised away, as a plain memset on a buffer that is not read again may
// be.
void sodium_memzero(void* pnt, size_t len) { SecureZeroMemory(pnt, len); }

int sodium_memcmp(const void* b1, const void* b2, size_t len) {
    const volatile unsigned char* a = static_cast<const volatile unsigned char*>(b1);
    const volatile unsigned char* b = static_cast<const volatile unsigned char*>(b2);
    unsigned char diff = 0;
    // Looks at every byte without stopping at the first difference, so the time taken does not
    // tell where two secrets differ. The result is only equal or not, with no order as in memcmp.
    for (size_t i = 0; i < len; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0 ? 0 : -1;
}

void randombytes_buf(void* buf, size_t size) {
    // The system's generator; without it the process must not go on with predictable bytes.
    if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(buf), static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        TerminateProcess(GetCurrentProcess(), 3);
}

int crypto_generichash(unsigned char* out, size_t outlen, const unsigned char* in, unsigned long long inlen,
                       const unsigned char* key, size_t keylen) {
    // Accepts just the one digest length and no key, because the call below writes a fixed 32
    // bytes and takes neither. Calling sodium_init() here covers callers that have not done so.
    if (outlen != crypto_generichash_BYTES || (key && keylen) || sodium_init() != 0) return -1;
    gcry_md_hash_buffer(GCRY_MD_BLAKE2B_256, out, in, static_cast<size_t>(inlen));
    return 0;
}

char* sodium_bin2hex(char* hex, size_t hex_maxlen, const unsigned char* bin, size_t bin_len) {
    // Two digits per byte and the terminator: 3 bytes need 7 characters. Too small a buffer gives
    // null and is left untouched.
    if (hex_maxlen < bin_len * 2 + 1) return nullptr;
    for (size_t i = 0; i < bin_len; ++i) {
        hex[2 * i] = "0123456789abcdef"[bin[i] >> 4];
        hex[2 * i + 1] = "0123456789abcdef"[bin[i] & 15];
    }
    hex[bin_len * 2] = 0;
    return hex;
}

// Characters in ignore are skipped between bytes but not inside a pair: with ":" ignored, "ab:cd"
// gives two bytes, while "a:bcd" fails.
int sodium_hex2bin(unsigned char* bin, size_t bin_maxlen, const char* hex, size_t hex_len, const char* ignore,
                   size_t* bin_len, const char** hex_end) {
    size_t n = 0, i = 0;
    int result = 0;
    while (i + 1 < hex_len + 1 && i < hex_len) {
        const int hi = hexvalue(hex[i]);
        if (hi < 0) {
            if (ignore && std::strchr(ignore, hex[i])) {
                ++i;
                continue;
            }
            break;
        }
        const int lo = i + 1 < hex_len ? hexvalue(hex[i + 1]) : -1;
        if (lo < 0 || n >= bin_maxlen) {
            result = -1;
            break;
        }
        bin[n++] = static_cast<unsigned char>(hi << 4 | lo);
        i += 2;
    }
    if (i < hex_len && !hex_end) result = -1;  // text left over that nobody asked for
    // Points at the first character not used, so a caller that passes hex_end checks for leftover
    // text itself.
    if (hex_end) *hex_end = hex + i;
    if (bin_len) *bin_len = result == 0 ? n : 0;
    return result;
}

size_t sodium_base64_encoded_len(size_t bin_len, int variant) {
    const size_t full = bin_len / 3 * 4, rest = bin_len % 3;
    // One byte left over needs 2 characters and two need 3, or 4 either way with padding. For 4
    // bytes the result is 9 padded and 7 unpadded, terminator included.
    const size_t tail = rest == 0 ? 0 : padded(variant) ? 4 : rest + 1;
    return full + tail + 1;
}

char* sodium_bin2base64(char* b64, size_t b64_maxlen, const unsigned char* bin, size_t bin_len, int variant) {
    if (b64_maxlen < sodium_base64_encoded_len(bin_len, variant)) return nullptr;
    const char* alphabet = urlsafe(variant) ? b64url : b64std;
    size_t o = 0;
    for (size_t i = 0; i < bin_len; i += 3) {
        const unsigned v = unsigned(bin[i]) << 16 | (i + 1 < bin_len ? unsigned(bin[i + 1]) << 8 : 0u) |
                           (i + 2 < bin_len ? unsigned(bin[i + 2]) : 0u);
        // Missing input bytes count as zero in v, and only the characters that carry input bits
        // are written: the single byte "M" gives "TQ", then "==" if padded.
        const size_t chars = i + 2 < bin_len ? 4 : i + 1 < bin_len ? 3 : 2;
        for (size_t k = 0; k < 4; ++k) {
            if (k < chars)
                b64[o++] = alphabet[(v >> (18 - 6 * k)) & 63];
            else if (padded(variant))
                b64[o++] = '=';
        }
    }
    b64[o] = 0;
    return b64;
}

int sodium_base642bin(unsigned char* bin, size_t bin_maxlen, const char* b64, size_t b64_len, const char* ignore,
                      size_t* bin_len, const char** b64_end, int variant) {
    const char* alphabet = urlsafe(variant) ? b64url : b64std;
    unsigned acc = 0;
    int bits = 0;
    size_t n = 0, i = 0;
    int result = 0;
    for (; i < b64_len; ++i) {
        const char c = b64[i];
        // strchr also finds the terminator, so a zero character would pass as index 64 without
        // this check.
        const char* at = c ? std::strchr(alphabet, c) : nullptr;
        if (!at) {
            if (ignore && std::strchr(ignore, c)) continue;
            break;
        }
        acc = acc << 6 | unsigned(at - alphabet);
        bits += 6;
        // Each character adds 6 bits and a byte is taken once 8 are there. For "TWE", 12 bits give
        // "M" and keep 4, then 10 give "a" and keep 2, which must be zero.
        if (bits >= 8) {
            bits -= 8;
            if (n >= bin_maxlen) {
                result = -1;
                break;
            }
            bin[n++] = static_cast<unsigned char>(acc >> bits);
        }
    }
    // A last group of one character, or bits left that are not zero, is no encoding.
    if (bits >= 6 || (acc & ((1u << bits) - 1)) != 0) result = -1;
    if (result == 0 && padded(variant)) {
        while (i < b64_len && b64[i] == '=') ++i;
    }
    if (i < b64_len && !b64_end) result = -1;
    if (b64_end) *b64_end = b64 + i;
    // On failure the length is 0 even though bin may already hold some decoded bytes.
    if (bin_len) *bin_len = result == 0 ? n : 0;
    return result;
}

}  // extern "C"
