// Path texts taken apart and put together.
#include "incw/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Runs a function that edits its path in place. The text is returned as a string because buf ends
// with this call; path must fit QPATH_BUF, and fn must not return null.
std::string inplace(char* (*fn)(char*, int32_t), const char* path, int32_t n) {
  char buf[QPATH_BUF] = {};
  std::strcpy(buf, path);
  return fn(buf, n);
}

struct Case {
  const char* path;
  const char* dir;
  const char* file;
  const char* base;
  const char* ext;
};

// Each path with its directory, file, base name and extension parts.
const Case kParts[] = {
    {"c:\\a\\b.txt", "c:\\a", "b.txt", "b", ".txt"},
    {"c:\\b.txt", "c:\\", "b.txt", "b", ".txt"},
    {"b.txt", "", "b.txt", "b", ".txt"},
    {"c:", "c:", "c:", "", ""},
    {"c:\\", "c:\\", "", "", ""},
    {"c:\\a\\b\\", "c:\\a\\b", "", "", ""},
    {"c:\\a.b\\c", "c:\\a.b", "c", "a.b", ""},  // the last point lies in a directory name
    {"/a.b/c", "/a.b", "c", "a.b", ""},
    {"./x", ".", "x", ".", ""},
    {".", ".", "", "", "."},
    {"..", "..", "", ".", "."},
    {"/", "/", "", "", ""},
    {"\\", "\\", "", "", ""},
    {"/x", "/", "x", "x", ""},
    {"c:/a/b", "c:/a", "b", "b", ""},
    {"a.tar.gz", "", "a.tar.gz", "a.tar", ".gz"},
    {".bashrc", "", ".bashrc", "", ".bashrc"},
    {"c:\\a\\*", "c:\\a", "*", "*", ".*"},
    {"c:\\a\\*.c", "c:\\a", "*.c", "*", ".c"},
    {"c:\\a\\\\b", "c:\\a", "b", "b", ""},
    {"", "", "", "", ""},
};

// Apart from the base name, each part is asked for twice, once with an output buffer and once
// without, and both forms must agree.
TEST(PathParts, DirFileBaseAndExtension) {
  for (const Case& c : kParts) {
    SCOPED_TRACE(c.path);
    // Left unset on purpose: an empty part still has to be written as an empty text.
    char out[QPATH_BUF];
    EXPECT_STREQ(getdirpart(c.path, out, QPATH_MAX), c.dir);
    EXPECT_STREQ(dirpart(c.path), c.dir);
    EXPECT_STREQ(getfilepart(c.path, out), c.file);
    EXPECT_STREQ(filepart(c.path), c.file);
    EXPECT_STREQ(getbasepart(c.path, out), c.base);
    EXPECT_STREQ(getextpart(c.path, out), c.ext);
    EXPECT_STREQ(extpart(c.path), c.ext);
  }
}

TEST(PathParts, NullsAndLimits) {
  char out[QPATH_BUF];
  EXPECT_STREQ(getdirpart(nullptr, out, QPATH_MAX), "");
  EXPECT_STREQ(getfilepart(nullptr, out), "");
  EXPECT_STREQ(getbasepart(nullptr, out), "");
  EXPECT_STREQ(getextpart(nullptr, out), "");
  // A path of size characters or more gives an empty directory part, and
  // nothing past size + 1 bytes of the output is touched.
  char small[9];
  // With size 7, bytes 0 to 7 may be written, so the Z at index 8 must survive.
  std::memset(small, 'Z', sizeof small);
  EXPECT_STREQ(getdirpart("c:\\abcd\\e", small, 7), "");
  EXPECT_EQ(small[8], 'Z');
  // This path has 6 characters, one below the size, and is split as usual; the 9 characters above
  // were too many.
  EXPECT_STREQ(getdirpart("c:\\a\\b", small, 7), "c:\\a");
  // A part longer than a path buffer is not copied at all.
  std::string longname(QPATH_MAX + 5, 'n');
  // The buffer is emptied, so no part from an earlier call remains in it.
  EXPECT_STREQ(getfilepart(("c:\\" + longname).c_str(), out), "");
  EXPECT_STREQ(getextpart(("c:\\x." + longname).c_str(), out), "");
}

TEST(PathUp, CutsTrailingComponents) {
  // Separators and blanks at the end do not count as components: "c:/a/b//" cut by 1 gives "c:/a".
  // A count beyond the components gives an empty text, and 0 changes nothing.
  struct {
    const char* path;
    int32_t n;
    const char* want;
  } cases[] = {
      {"c:\\a\\b\\c", 1, "c:\\a\\b"}, {"c:\\a\\b\\c", 3, "c:"},  {"c:\\a\\b\\", 1, "c:\\a"},
      {"c:\\a\\b", 5, ""},            {"c:\\a\\b", 0, "c:\\a\\b"}, {"c:/a/b//", 1, "c:/a"},
      {"/a/b \t", 1, "/a"},           {"c:\\a/b\\", 1, "c:\\a"},  {"", 1, ""},
      {"abc", 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.n));
    EXPECT_EQ(inplace(pathup, c.path, c.n), c.want);
  }
  // Called directly, since inplace would copy from the null pointer.
  EXPECT_EQ(pathup(nullptr, 1), nullptr);
}

TEST(PathBuild, AppendExtAndTrailSlash) {
  struct {
    const char* path;
    const char* ext;
    const char* want;
  } exts[] = {
      {"c:\\a\\b", "txt", "c:\\a\\b.txt"}, {"c:\\a\\b", ".txt", "c:\\a\\b.txt"}, {"a.tar", "gz", "a.tar.gz"},
      {"", "txt", ""},                     {"a", "", "a"},
  };
  // The point is added only where the extension lacks one, and an empty path or extension leaves
  // the text alone.
  for (const auto& c : exts) {
    char buf[QPATH_BUF] = {};
    std::strcpy(buf, c.path);
    EXPECT_STREQ(appendext(buf, c.ext), c.want) << c.path;
  }
  // No room: the text stays as it was.
  char tight[7] = "abc";
  // "abc.txt" needs 8 bytes with its terminator and tight has 7; "abc.tx" fills it exactly. The
  // second call relies on the first having left "abc".
  EXPECT_STREQ(appendext(tight, "txt", sizeof tight), "abc");
  EXPECT_STREQ(appendext(tight, "tx", sizeof tight), "abc.tx");

  struct {
    const char* path;
    char sep;
    const char* want;
  } slashes[] = {
      {"c:", '\\', "c:"}, {"c:\\a", '\\', "c:\\a\\"}, {"c:\\a\\", '\\', "c:\\a\\"},
      {"/a/", '\\', "/a/"}, {"/a", '/', "/a/"},      {"", '\\', ""},
  };
  // A closing separator of either kind is enough, so "/a/" gets no backslash. A bare drive and an
  // empty path stay as they are.
  for (const auto& c : slashes) {
    char buf[QPATH_BUF] = {};
    std::strcpy(buf, c.path);
    EXPECT_STREQ(addtrailslash(buf, c.sep), c.want) << c.path;
  }
  char full[4] = "abc";
  // The three letters and the terminator fill the buffer, so there is no byte for a separator.
  EXPECT_STREQ(addtrailslash(full, '/', sizeof full), "abc");
}

TEST(PathTests, RootAndWildcards) {
  struct {
    const char* path;
    int32_t root;
  } roots[] = {{"c:\\", 1}, {"C:/", 1}, {"c:", 0}, {"\\", 1}, {"/", 1},
               {"c:\\a", 0}, {"1:\\", 0}, {"", 0},  {"//", 0}};
  // A root is one separator, or a drive letter with colon and separator; "c:" lacks the separator,
  // and a digit is no drive letter.
  for (const auto& c : roots) EXPECT_EQ(isroot(c.path), c.root) << c.path;
  EXPECT_EQ(isroot(nullptr), 0);
  EXPECT_EQ(haswildcard("a*"), 1);
  // The wildcard may stand in a directory name, not just in the last component.
  EXPECT_EQ(haswildcard("c:\\a?\\b"), 1);
  EXPECT_EQ(haswildcard("abc"), 0);
  EXPECT_EQ(haswildcard(nullptr), 0);
}

TEST(FullPath, AbsoluteOnTheText) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  // Drive c: stands for "/", and backslashes become slashes: in "c:\a\..\b" the ".." removes a,
  // which leaves "/b". For a relative path the working directory goes in front, except when it is
  // "/", which would double the slash.
  struct {
    const char* path;
    std::string want;
  } cases[] = {
      {"c:\\a\\..\\b", "/b"},
      {"C:", "/"},
      {"\\x\\.\\y\\", "/x/y/"},
      {"/x//y/../z", "/x/z"},
      {"rel\\f.txt", (here == "/" ? "" : here) + "/rel/f.txt"},
      {".", here},
      {"d:\\x", ""},        // no other drive exists
      {"\\\\srv\\s", ""},   // nor a network
  };
  for (const auto& c : cases) {
    char out[QPATH_MAX];
    // The filler makes sure that the empty results for another drive or a network path are really
    // written by fullpath.
    std::memset(out, 'Z', sizeof out);
    EXPECT_STREQ(fullpath(c.path, out), c.want.c_str()) << c.path;
  }
  char kept[QPATH_MAX] = "kept";
  // An empty or null path leaves the buffer untouched, whereas a path that is refused clears it.
  EXPECT_STREQ(fullpath("", kept), "kept");
  EXPECT_STREQ(fullpath(nullptr, kept), "kept");
  // Too long for the buffer: cleared, nothing copied.
  std::string deep = "/" + std::string(QPATH_MAX, 'd');
  EXPECT_STREQ(fullpath(deep.c_str(), kept), "");
}

}  // namespace
