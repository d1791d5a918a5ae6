// MD5 message digest (RFC 1321) in its reference shape.
#pragma once
#include <cstddef>
#include <cstdint>

struct MD5_CTX {
  uint32_t state[4];
  uint32_t count[2];       // bit count, low word first
  unsigned char buffer[64];
};

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const unsigned char* input, size_t length);
// Writes the 16 digest bytes and wipes the context.
void MD5Final(unsigned char digest[16], MD5_CTX* ctx);

// 32 lower-case hex digits and a terminator; nothing for a null output.
void md5tohex(const unsigned char digest[16], char* output);
// The 16 digest bytes of length bytes.
void md5digest(unsigned char digest[16], const void* data, size_t length);
// The digests of eight texts at once (side by side when all are short).
void md5digest8(unsigned char digest[8][16], const void* const data[8], const size_t length[8]);
// MD5 of length bytes into an output of 33 bytes.
void md5hex(char* output, const void* data, size_t length);
// MD5 of a file's bytes; 1 on success, 0 when it cannot be read (output then
// holds 32 zero bytes).
int32_t md5file(const char* path, char* output);
