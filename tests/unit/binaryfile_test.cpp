// binary readfile and md5_file on fixture files in a fresh temporary folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "interp_fixture.h"

namespace {

// A fresh folder backs each test: fixture writes a file there, a script command reads it by its
// path, and the test checks ip->result or the variable that was filled.
class BinaryFile : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    char tmpl[] = "/tmp/quelt-binary-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so tmpl has to be a writable array and
    // dir is copied from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    ScriptTest::TearDown();
  }
  std::string fixture(const char* name, const std::string& bytes) {
    std::string path = dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the path is handed out.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir;
};

TEST_F(BinaryFile, ReadsEveryByteAndCountsThem) {
  // The explicit length keeps the zero byte; without it the text would end after "ab".
  const std::string ten("ab\0cd\xff\x01xyz", 10);
  std::string path = fixture("ten.bin", ten);
  ASSERT_EQ(call({"binary", "readfile", path, "F"}), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  vormaVar* v = queltGetVar(ip, "F", -1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->size, 10);
  // Only the first size bytes are compared, so value may be longer than the data.
  EXPECT_EQ(v->value.substr(0, 10), ten);
  ASSERT_EQ(call({"binary", "tohex", "F", "-var"}), VORMA_OK);
  EXPECT_EQ(ip->result, "6162006364ff0178797a");
  // The digest covers the size field's bytes, the zero byte included.
  ASSERT_EQ(call({"md5", "F", "-var"}), VORMA_OK);
  std::string by_var = ip->result;
  ASSERT_EQ(call({"md5_file", path}), VORMA_OK);
  EXPECT_EQ(ip->result, by_var);
  EXPECT_EQ(by_var.size(), 32u);
}

TEST_F(BinaryFile, BackslashPathsAndMissingFiles) {
  std::string path = fixture("a.txt", "abc");
  std::string backslashed = path;
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  vormaBackslashEscapes = 0;
  ASSERT_EQ(call({"md5_file", backslashed}), VORMA_OK);
  // The well-known MD5 of "abc", so the backslashed path led to the same file.
  EXPECT_EQ(ip->result, "900150983cd24fb0d6963f7d28e17f72");
  // md5_file answers a missing file with OK and the text 0, while binary readfile fails with an
  // error.
  ASSERT_EQ(call({"md5_file", dir + "/missing"}), VORMA_OK);
  EXPECT_EQ(ip->result, "0");
  EXPECT_EQ(call({"binary", "readfile", dir + "/missing", "F"}), VORMA_ERROR);
  EXPECT_NE(out.find("binary readfile: Unexpected error at level 0 in root"), std::string::npos);
  EXPECT_EQ(var("F"), "");
}

TEST_F(BinaryFile, AnEmptyFileIsRefused) {
  std::string path = fixture("empty", "");
  EXPECT_EQ(call({"binary", "readfile", path, "F"}), VORMA_ERROR);
  EXPECT_NE(out.find("Unexpected error"), std::string::npos);
}

}  // namespace
