// The part of libsodium's interface the program uses, for the Windows build, where Debian has
// no mingw libsodium: the hash is libgcrypt's BLAKE2b (the same bytes as libsodium's generic
// hash without a key), random bytes come from the system (BCryptGenRandom), the rest are plain
// encodings. On the include path of the Windows build only; a use of anything else of
// libsodium fails to compile there, so it gets a Windows form of its own (as the sealed
// passwords and the login's hashes have).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int sodium_init(void);

void sodium_memzero(void* pnt, size_t len);
int sodium_memcmp(const void* b1, const void* b2, size_t len);

void randombytes_buf(void* buf, size_t size);

#define crypto_generichash_BYTES 32U
// Only an unkeyed hash of 32 bytes; -1 for anything else.
int crypto_generichash(unsigned char* out, size_t outlen, const unsigned char* in, unsigned long long inlen,
                       const unsigned char* key, size_t keylen);

char* sodium_bin2hex(char* hex, size_t hex_maxlen, const unsigned char* bin, size_t bin_len);
int sodium_hex2bin(unsigned char* bin, size_t bin_maxlen, const char* hex, size_t hex_len, const char* ignore,
                   size_t* bin_len, const char** hex_end);

#define sodium_base64_VARIANT_ORIGINAL 1
#define sodium_base64_VARIANT_ORIGINAL_NO_PADDING 3
#define sodium_base64_VARIANT_URLSAFE 5
#define sodium_base64_VARIANT_URLSAFE_NO_PADDING 7
size_t sodium_base64_encoded_len(size_t bin_len, int variant);
#define sodium_base64_ENCODED_LEN(BIN_LEN, VARIANT) sodium_base64_encoded_len((BIN_LEN), (VARIANT))
char* sodium_bin2base64(char* b64, size_t b64_maxlen, const unsigned char* bin, size_t bin_len, int variant);
int sodium_base642bin(unsigned char* bin, size_t bin_maxlen, const char* b64, size_t b64_len, const char* ignore,
                      size_t* bin_len, const char** b64_end, int variant);

#ifdef __cplusplus
}
#endif
