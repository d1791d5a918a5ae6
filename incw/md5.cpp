// MD5 after the RFC 1321 reference structure, on 32-bit words.
#include "incw/md5.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files.h"

namespace {

// One set bit followed by zeros, long enough for the longest run MD5Final asks for: 64 bytes when
// the buffer already holds 56.
const unsigned char kPadding[64] = {0x80};

// The rounds work on one word per block, or on eight blocks side by side
// (two chains of four that the processor runs interleaved).
typedef uint32_t Lanes8 __attribute__((vector_size(32)));

// The steps rotate by 4 to 23 bits, so neither shift reaches the word width. On Lanes8 the same
// expression rotates each lane by itself.
template <class W>
inline W rotl(W x, int n) { return (x << n) | (x >> (32 - n)); }
// Takes y's bit where x has a one and z's bit where x has a zero; G chooses between x and y in the
// same way, with z as the selector.
template <class W>
inline W F(W x, W y, W z) { return (x & y) | (~x & z); }
template <class W>
inline W G(W x, W y, W z) { return (x & z) | (y & ~z); }
template <class W>
inline W H(W x, W y, W z) { return x ^ y ^ z; }
template <class W>
inline W I(W x, W y, W z) { return y ^ (x | ~z); }

// One step: a becomes b + rotl(a + f(b, c, d) + x + ac, s), modulo 2^32. It expands to two
// statements, so it can't stand alone under an unbraced if.
#define MD5_STEP(f, a, b, c, d, x, s, ac) \
  (a) += f((b), (c), (d)) + (x) + (uint32_t)(ac); \
  (a) = rotl((a), (s)) + (b)

// Builds words lowest byte first whatever the host's byte order: 01 02 03 04 gives 0x04030201. len
// counts bytes and must be a multiple of 4.
void decode(uint32_t* out, const unsigned char* in, size_t len) {
  for (size_t i = 0, j = 0; j < len; i++, j += 4)
    out[i] = (uint32_t)in[j] | ((uint32_t)in[j + 1] << 8) | ((uint32_t)in[j + 2] << 16) |
             ((uint32_t)in[j + 3] << 24);
}

// The inverse of decode, with the same byte order and the same rule for len.
void encode(unsigned char* out, const uint32_t* in, size_t len) {
  for (size_t i = 0, j = 0; j < len; i++, j += 4) {
    out[j] = (unsigned char)(in[i] & 0xff);
    out[j + 1] = (unsigned char)((in[i] >> 8) & 0xff);
    out[j + 2] = (unsigned char)((in[i] >> 16) & 0xff);
    out[j + 3] = (unsigned char)((in[i] >> 24) & 0xff);
  }
}

// The four variables swap roles from step to step and each step reads the result of the one
// before, so the order of the lines is part of the algorithm.
template <class W>
void rounds(W state[4], W x[16]) {
  W a = state[0], b = state[1], c = state[2], d = state[3];

  MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
  MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
  MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
  MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
  MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
  MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
  MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
  MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
  MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

  // Step i of this round, counted from 0, takes word (5 * i + 1) mod 16: 1, 6, 11, 0 and so on.
  MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
  MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
  MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
  MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
  MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
  MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
  MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
  MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
  MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // Here the word is (3 * i + 5) mod 16: 5, 8, 11, 14, 1.
  MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
  MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
  MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
  MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
  MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
  MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
  MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

  // Here the word is 7 * i mod 16: 0, 7, 14, 5.
  MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
  MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
  MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
  MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
  MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
  MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
  MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

  // The block's result is added to the state it started from, which chains it to the blocks
  // before.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  decode(x, block, 64);
  rounds(state, x);
  std::memset(x, 0, sizeof x);
}

// The one padded block of a text shorter than 56 bytes.
void short_block(unsigned char block[64], const void* data, size_t length) {
  // length must be at most 55: the 0x80 byte then lands at offset 55 or lower and leaves the last
  // 8 bytes to the bit count.
  std::memset(block, 0, 64);
  // The test keeps a null data pointer out of memcpy when the text is empty.
  if (length) std::memcpy(block, data, length);
  block[length] = 0x80;
  // At most 55 * 8 = 440 bits, so the high word of the count is zero.
  uint32_t bits[2] = {static_cast<uint32_t>(length << 3), 0};
  encode(block + 56, bits, 8);
}

// The same four words MD5Init sets, for the paths that work without a context.
const uint32_t kStart[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

}  // namespace

void MD5Init(MD5_CTX* ctx) {
  ctx->count[0] = ctx->count[1] = 0;
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  std::memset(ctx->buffer, 0, sizeof ctx->buffer);
}

// Bytes that don't fill a block wait in ctx->buffer until a later call completes it. With 60 bytes
// held and 10 arriving, 4 complete the block and 6 stay behind.
void MD5Update(MD5_CTX* ctx, const unsigned char* input, size_t length) {
  if (length == 0) return;
  // The bit count also tells how many bytes are waiting: bytes so far, modulo 64.
  size_t index = (ctx->count[0] >> 3) & 0x3F;
  uint64_t bits = ((uint64_t)ctx->count[1] << 32 | ctx->count[0]) + ((uint64_t)length << 3);
  ctx->count[0] = (uint32_t)bits;
  ctx->count[1] = (uint32_t)(bits >> 32);

  size_t partlen = 64 - index, i = 0;
  if (length >= partlen) {
    std::memcpy(&ctx->buffer[index], input, partlen);
    transform(ctx->state, ctx->buffer);
    // i + 63 < length holds while a whole block is left; these are hashed straight from the input.
    for (i = partlen; i + 63 < length; i += 64) transform(ctx->state, &input[i]);
    index = 0;
  }
  std::memcpy(&ctx->buffer[index], &input[i], length - i);
}

void MD5Final(unsigned char digest[16], MD5_CTX* ctx) {
  unsigned char bits[8];
  // The count has to be saved before the padding goes in, because MD5Update counts the padding
  // too.
  encode(bits, ctx->count, 8);
  size_t index = (ctx->count[0] >> 3) & 0x3f;
  // Pads to 56 modulo 64, always by at least one byte: 3 bytes held take 53, while 60 held take 60
  // and spill into a second block.
  size_t padlen = (index < 56) ? (56 - index) : (120 - index);
  MD5Update(ctx, kPadding, padlen);
  // These 8 bytes complete the last block, so the state is final when it is encoded.
  MD5Update(ctx, bits, 8);
  encode(digest, ctx->state, 16);
  // The start state is wiped as well, so the context needs MD5Init before it is used again.
  std::memset(ctx, 0, sizeof *ctx);
}

void md5tohex(const unsigned char digest[16], char* output) {
  static const char hex[] = "0123456789abcdef";
  if (!output) return;
  for (int i = 0; i < 16; i++) {
    output[2 * i] = hex[digest[i] >> 4];
    output[2 * i + 1] = hex[digest[i] & 15];
  }
  output[32] = 0;
}

void md5digest(unsigned char digest[16], const void* data, size_t length) {
  if (length < 56) {
    // One block: the text, the padding and the bit count, straight to the transform.
    unsigned char block[64];
    short_block(block, data, length);
    uint32_t state[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
    transform(state, block);
    encode(digest, state, 16);
    return;
  }
  MD5_CTX ctx;
  MD5Init(&ctx);
  MD5Update(&ctx, static_cast<const unsigned char*>(data), length);
  MD5Final(digest, &ctx);
}

void md5digest8(unsigned char digest[8][16], const void* const data[8], const size_t length[8]) {
  constexpr int kLanes = 8;
  bool short_texts = true;
  // One text of 56 bytes or more sends all eight through md5digest one at a time.
  for (int k = 0; k < kLanes; k++) short_texts &= length[k] < 56;
  if (!short_texts) {
    for (int k = 0; k < kLanes; k++) md5digest(digest[k], data[k], length[k]);
    return;
  }
  uint32_t words[kLanes][16];
  for (int k = 0; k < kLanes; k++) {
    unsigned char block[64];
    short_block(block, data[k], length[k]);
    decode(words[k], block, 64);
  }
  Lanes8 x[16];
  // Transposes the blocks: x[i] gathers word i of the eight texts, so one pass of rounds advances
  // eight independent digests.
  for (int i = 0; i < 16; i++)
    for (int k = 0; k < kLanes; k++) x[i][k] = words[k][i];
  Lanes8 state[4];
  for (int i = 0; i < 4; i++)
    for (int k = 0; k < kLanes; k++) state[i][k] = kStart[i];
  rounds(state, x);
  for (int k = 0; k < kLanes; k++) {
    uint32_t lane[4] = {state[0][k], state[1][k], state[2][k], state[3][k]};
    encode(digest[k], lane, 16);
  }
}

void md5hex(char* output, const void* data, size_t length) {
  if (!output) return;
  unsigned char digest[16];
  // A null data pointer is hashed as the empty text, whatever length says.
  md5digest(digest, data ? data : "", data ? length : 0);
  md5tohex(digest, output);
}

int32_t md5file(const char* path, char* output) {
  if (!output) return 0;
  // Cleared first, so that each failure return below leaves 32 zero bytes; the terminator is
  // written only on success.
  std::memset(output, 0, 32);
  if (!path || !*path) return 0;
  FILE* f = qplat::open_file(path, "rb");
  if (!f) return 0;
  MD5_CTX ctx;
  MD5Init(&ctx);
  std::vector<unsigned char> block(1 << 16);
  size_t got;
  while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) MD5Update(&ctx, block.data(), got);
  // The stream's error flag has to be read before fclose. fread returns 0 at the end of the file
  // and on an error alike, and only this flag tells them apart.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  unsigned char digest[16];
  MD5Final(digest, &ctx);
  if (failed) return 0;
  md5tohex(digest, output);
  return 1;
}
