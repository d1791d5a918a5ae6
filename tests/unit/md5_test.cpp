/*
 * Checks the MD5 routines against known digests, in one call, in pieces and over files. The
 * in-memory and file tests share a generated byte pattern, and TempFile puts such bytes on disk
 * for the length of a scope.
 */
#include "incw/md5.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string hexof(const std::string& data) {
  // 32 hex digits and the terminator.
  char out[33];
  md5hex(out, data.data(), data.size());
  return out;
}

std::vector<unsigned char> pattern(size_t n) {
  std::vector<unsigned char> d(n);
  // Gives 3, 10, 17 and so on, repeating after 256 bytes. The fixed digest of the large file below
  // depends on this formula.
  for (size_t i = 0; i < n; i++) d[i] = static_cast<unsigned char>((i * 7 + 3) & 255);
  return d;
}

struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<unsigned char>& bytes) {
    char tmpl[] = "/tmp/md5testXXXXXX";
    int fd = mkstemp(tmpl);
    // mkstemp writes the real name over the X characters, so the path is copied after the call.
    path = tmpl;
    if (!bytes.empty()) {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    close(fd);
  }
  ~TempFile() { unlink(path.c_str()); }
};

// Padding takes at least one byte plus an eight-byte length: 55 + 1 + 8 is exactly one block of
// 64, and one byte more spills into a second.
TEST(Md5, ReferenceSuiteAndBlockBoundaries) {
  struct Case {
    std::string in;
    const char* hex;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Padding edges: 55 bytes fit one block, 56 need a second, 64 fill one.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
  };
  for (const Case& c : cases) EXPECT_EQ(hexof(c.in), c.hex) << c.in.size() << " bytes";
}

TEST(Md5, PiecewiseUpdatesMatchOneShotAndFinalWipes) {
  std::vector<unsigned char> data = pattern(1000);
  // The sizes lie around the 64-byte block, so input is buffered, passed whole or split across
  // blocks. Pieces of 999 leave a last update of a single byte.
  for (size_t piece : {1u, 3u, 63u, 64u, 65u, 999u}) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    for (size_t i = 0; i < data.size(); i += piece)
      MD5Update(&ctx, data.data() + i, std::min(piece, data.size() - i));
    unsigned char digest[16];
    MD5Final(digest, &ctx);
    char hex[33];
    md5tohex(digest, hex);
    char whole[33];
    md5hex(whole, data.data(), data.size());
    EXPECT_STREQ(hex, whole) << "pieces of " << piece;
    MD5_CTX zero;
    std::memset(&zero, 0, sizeof zero);
    // MD5Final must clear the whole context, since the compare covers every byte of the structure.
    EXPECT_EQ(std::memcmp(&ctx, &zero, sizeof ctx), 0);
  }
}

TEST(Md5, HexFormIsLowerCaseAndTerminated) {
  unsigned char digest[16];
  // Multiplying by 17 repeats one hex digit in both halves of a byte, 10 giving aa, so all sixteen
  // digits are covered and an upper-case letter would show.
  for (int i = 0; i < 16; i++) digest[i] = static_cast<unsigned char>(i * 17);
  char out[34];
  // With X in every byte, a missing terminator after the 32 digits would fail the compare.
  std::memset(out, 'X', sizeof out);
  md5tohex(digest, out);
  EXPECT_STREQ(out, "00112233445566778899aabbccddeeff");
  md5tohex(digest, nullptr);  // tolerated
}

TEST(Md5, FileDigests) {
  char out[33];
  {
    TempFile empty({});
    EXPECT_EQ(md5file(empty.path.c_str(), out), 1);
    EXPECT_STREQ(out, "d41d8cd98f00b204e9800998ecf8427e");
  }
  {
    // Larger than one read, not a multiple of the block size.
    TempFile big(pattern(200003));
    // 200003 is 3125 blocks of 64 and 3 bytes over, so the last block is a partial one.
    EXPECT_EQ(md5file(big.path.c_str(), out), 1);
    EXPECT_STREQ(out, "71ea1a2345bc501090ed0f67ced13f5e");
    std::string dospath = "C:" + big.path;  // the Windows spelling
    // Yields a path such as C:\tmp\name, which md5file must resolve to the same file.
    for (char& c : dospath) c = c == '/' ? '\\' : c;
    EXPECT_EQ(md5file(dospath.c_str(), out), 1);
    EXPECT_STREQ(out, "71ea1a2345bc501090ed0f67ced13f5e");
  }
  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(md5file("/nonexistent/md5/file", out), 0);
  // A failed read must overwrite the X bytes with zeros. The length is given because a plain C
  // string compare would stop at the first zero.
  EXPECT_EQ(std::string(out, 32), std::string(32, '\0'));
  EXPECT_EQ(md5file("/tmp", out), 0);  // a folder cannot be read
  EXPECT_EQ(md5file(nullptr, out), 0);
}

}  // namespace
