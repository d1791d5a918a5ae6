// Folder, file-operation and file commands on fixtures a script cannot make:
// links (a loop among them), a 5 GiB sparse file, pipes, program headers,
// file times and a second file system. Each test works in a fresh folder and
// reads it back after every change.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "commands/system/dirs.h"
#include "incw/heapstr.h"
#include "tests/unit/interp_fixture.h"
#include "tests/unit/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary and closes at the end of the statement, so the bytes are in the file
// before the next command looks at it. An existing file is replaced.
void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DirsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The fixture files below use relative names, so the current folder must already be the fresh
    // one. The absolute path is kept because tests change folder and compare full paths.
    here = fs::current_path().string();
    put("a.txt", "A");
    put("noext", "N");
    put("my file.txt", "M");
    put(".dot", "D");
    fs::create_directories("sub/deep");
    fs::create_directory("empty");
    put("sub/a.c", "C");
    put("sub/deep/z.c", "Z");
    // The target is the folder that contains sub, so a walk that followed it would go round
    // through sub/loop/sub/loop without end.
    fs::create_directory_symlink("..", "sub/loop");
  }

  // Every entry below the folder with its contents ("<dir>", "-> target",
  // "<other>" for a pipe):
  // what a change left behind.
  std::map<std::string, std::string> tree() {
    std::map<std::string, std::string> t;
    // The standard iterator does not follow folder links by default, so sub/loop cannot trap this
    // walk.
    for (auto it = fs::recursive_directory_iterator(here); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), here).string();
      // The order of the checks matters. is_directory() follows links, so a link to a folder would
      // otherwise be recorded as a folder; and a pipe must be sorted out before slurp(), which
      // would block on it waiting for a writer.
      if (it->is_symlink())
        t[rel] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_directory())
        t[rel] = "<dir>";
      else if (!it->is_regular_file())
        t[rel] = "<other>";
      else
        t[rel] = slurp(it->path().string());
    }
    return t;
  }

  std::string result(std::vector<std::string> words) {
    // A failed command is reported without ending the test, since a function that returns a value
    // cannot use ASSERT. The caller then compares whatever result is left.
    EXPECT_EQ(call(words), VORMA_OK) << words[0] << ": " << message();
    return ip->result;
  }

  TempFolder folder{"quelt-dirs"};
  std::string here;
};

TEST_F(DirsTest, RecursiveListingNeverEntersALinkLoop) {
  auto before = tree();
  EXPECT_EQ(result({"ls", "*.c", "-r", "-list"}), "a.c z.c");
  // The link is an entry of its folder, but the walk stays out of it.
  EXPECT_EQ(result({"ls", "*", "-r", "-ad", "-list"}), "empty sub deep loop");
  EXPECT_EQ(result({"ls", "sub", "-r", "-path", "-list", "names"}), "4");
  // The entries of sub all come before anything from sub/deep: a folder is finished before the
  // walk goes deeper.
  EXPECT_EQ(var("names"), here + "/sub/a.c " + here + "/sub/deep " + here + "/sub/loop " + here + "/sub/deep/z.c");
  EXPECT_EQ(tree(), before);
}

TEST_F(DirsTest, ListDirectoryAppendsToAStringArrayAndStopsDescendingAtMax) {
  char** list = nullptr;
  // Starting from a null list and a count of 0, the call builds the array. Passing n back in below
  // adds deep and loop behind the two files, so the new count is 4.
  int32_t n = vormaListDirectory("*.c", 0, 0, &list, 0, 0, kListFiles);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(list[0], "a.c");
  EXPECT_STREQ(list[1], "z.c");
  n = vormaListDirectory("sub/*", 1, 0, &list, n, 0, kListFolders);
  ASSERT_EQ(n, 4);
  std::string back = here;
  std::replace(back.begin(), back.end(), '/', '\\');
  EXPECT_EQ(std::string(list[2]), back + "\\sub\\deep");
  // One call releases the entries of both listings, so it needs the combined count.
  freestrarray(&list, n);
  // Once the count reaches max no further folder is entered.
  n = vormaListDirectory("*", 0, 0, &list, 0, 3, kListFiles | kListFolders);
  // The six are four files and two folders. The limit of 3 stops the descent but does not cut
  // short the folder being read.
  EXPECT_EQ(n, 6);  // the first folder's six entries, then no deeper
  freestrarray(&list, n);
}

TEST_F(DirsTest, LongFormsWriteTheWholeSizeOfALargeSparseFile) {
  {
    // The inner scope closes the empty file before it is resized.
    std::ofstream big("big.bin");
  }
  // 5 << 30 is 5368709120, more than 32 bits hold, and the ull suffix keeps the shift itself from
  // overflowing. The file is sparse, so it takes almost no disk space.
  fs::resize_file("big.bin", 5ull << 30);
  // 2021-03-04 05:06:07 UTC: the listing writes the time as it stands.
  struct timeval times[2] = {{1614834367, 0}, {1614834367, 0}};
  ASSERT_EQ(utimes("big.bin", times), 0);
  // The plain long form puts the day first and includes seconds; with -r the date starts with the
  // year and ends at the minutes.
  EXPECT_EQ(result({"ls", "big.bin", "-la"}), "04/03/2021 05:06:07      5368709120 big.bin\r\n");
  EXPECT_EQ(result({"ls", "big.bin", "-la", "-list"}), "{04/03/2021 05:06:07 5368709120 big.bin}");
  EXPECT_EQ(result({"ls", "big.bin", "-r", "-la", "-list"}), "{2021/03/04 05:06 5368709120 big.bin}");
  EXPECT_EQ(result({"file", "size", "big.bin"}), "5368709120");
  EXPECT_EQ(result({"file", "stat", "big.bin", "st"}), "1");
  EXPECT_EQ(result({"set", "st(size)"}), "5368709120");
  EXPECT_EQ(result({"set", "st(mtime)"}), "1614834367");
  EXPECT_EQ(result({"set", "st(atime)"}), "1614834367");
  ASSERT_EQ(eval("lsort [array names st]"), VORMA_OK);
  EXPECT_EQ(ip->result, "atime ctime dev drive gid ino mode mtime nlink rdev size uid");
}

TEST_F(DirsTest, CurrentFolderEscapedByGetcwdAsItIsByPwd) {
  // On disk the name is we\ird$[1], with a real backslash. pwd returns it as it is, getcwd puts a
  // backslash before each special character, and -unix turns the backslash into a slash without
  // escaping.
  const std::string odd = "we\\ird$[1]";
  fs::create_directory(odd);
  ASSERT_EQ(chdir(odd.c_str()), 0);
  EXPECT_EQ(result({"pwd"}), here + "/" + odd);
  EXPECT_EQ(result({"getcwd"}), here + "/we\\\\ird\\$\\[1\\]");
  EXPECT_EQ(result({"getcwd", "-unix"}), here + "/we/ird$[1]");
  EXPECT_EQ(result({"pwd", "x", "-unix"}), here + "/we/ird$[1]");
  // A path past 260 characters is refused, not cut.
  EXPECT_EQ(result({"cd", std::string(300, 'x')}), "0");
  EXPECT_EQ(result({"pwd"}), here + "/" + odd);
  // A root keeps its separator.
  for (const char* root : {"C:\\", "C:/", "/", "\\"}) {
    // Each of the four spellings leads to "/". The round ends back in the test folder, so the next
    // starts from the same place.
    EXPECT_EQ(result({"cd", root}), "1") << root;
    EXPECT_EQ(result({"pwd"}), "/");
    EXPECT_EQ(result({"cd", here}), "1");
  }
}

TEST_F(DirsTest, CopyNeverCutsTheSourceOrLeavesAHalfTarget) {
  put("old.txt", "OLD");
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  // A hard link has another path but is the same file, so comparing names would not notice it.
  // Opening it for writing would empty the source.
  fs::create_hard_link("a.txt", "hard.txt");
  auto before = tree();
  // Onto itself by another name, another spelling or a hard link: refused.
  for (const char* target : {"a.txt", "./a.txt", "sub/../a.txt", "hard.txt"}) {
    EXPECT_EQ(result({"copyfile", "a.txt", target, "-y"}), "0") << target;
    EXPECT_EQ(result({"copyfile", "a.txt", target}), "0") << target;
  }
  // A pipe is no file to copy: nothing waits for a writer, nothing is replaced.
  EXPECT_EQ(result({"copyfile", "pipe", "old.txt", "-y"}), "0");
  EXPECT_EQ(tree(), before);
  // With -y the copy replaces the target whole.
  EXPECT_EQ(result({"copyfile", "my file.txt", "old.txt", "-y"}), "1");
  // The snapshot is changed by exactly what the command should do, so the comparison also catches
  // any side effect elsewhere.
  before["old.txt"] = "M";
  EXPECT_EQ(tree(), before);
}

TEST_F(DirsTest, UnlinkRemovesLinksItselfAndReportsFolders) {
  fs::create_symlink("a.txt", "file.lnk");
  fs::create_directory_symlink("sub", "dirlink");
  auto before = tree();
  EXPECT_EQ(result({"unlink", "file.lnk"}), "1");
  EXPECT_EQ(result({"unlink", "dirlink", "-verbose"}), "1");
  // The path printed is that of the link, not of the folder it points to.
  EXPECT_EQ(out, here + "/dirlink\r\n");
  before.erase("file.lnk");
  before.erase("dirlink");
  EXPECT_EQ(tree(), before);  // the targets stay
  EXPECT_EQ(result({"unlink", "empty"}), "0");
  EXPECT_EQ(out, "unlink: " + here + "/empty is a directory (0x10)\r\n");
  // The pattern matches only the folder "empty", so nothing is removed, and -nocomplain suppresses
  // the report seen above.
  EXPECT_EQ(result({"unlink", "e*", "-nocomplain"}), "0");
  EXPECT_EQ(out, "");
  EXPECT_EQ(tree(), before);
}

TEST_F(DirsTest, RenameAndMoveAcrossFileSystems) {
  struct stat a, b;
  // rename() cannot cross file systems, so the test needs two different device numbers and is
  // skipped where /dev/shm is missing or on the same one.
  if (stat("/dev/shm", &b) != 0 || stat(".", &a) != 0 || a.st_dev == b.st_dev) GTEST_SKIP() << "no second file system";
  // A writable array is required, because mkdtemp() puts the final name in place of the X
  // characters.
  char tmpl[] = "/dev/shm/quelt-dirs-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = tmpl;
  put(other + "/taken.txt", "OLD");
  auto before = tree();
  // ren does not fall back to copying: it answers 0 and leaves a.txt where it is, which the
  // movefile below depends on.
  EXPECT_EQ(result({"ren", "a.txt", other + "/a.txt"}), "0");
  EXPECT_EQ(result({"movefile", "a.txt", other + "/taken.txt", "-overwrite"}), "1");
  EXPECT_EQ(slurp(other + "/taken.txt"), "A");
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);  // no temporary left
  before.erase("a.txt");
  EXPECT_EQ(tree(), before);
  // This folder lies outside the fixture's own, so it is removed here.
  fs::remove_all(other);
}

TEST_F(DirsTest, RuntypeReadsTheProgramHeader) {
  // Builds the shortest usable PE header. Offset 60 points to the signature at 0x80; four
  // signature bytes and the 20-byte file header put the magic at 0x80 + 24, low byte first. 0x10b
  // marks 32-bit and 0x20b 64-bit.
  auto pe = [](uint16_t magic) {
    std::string h(0x80 + 26, '\0');
    h[0] = 'M';
    h[1] = 'Z';
    h[60] = static_cast<char>(0x80);
    // The length is given because the signature contains zero bytes, at which a plain C string
    // would end.
    h.replace(0x80, 4, std::string("PE\0\0", 4));
    h[0x80 + 24] = static_cast<char>(magic & 0xff);
    h[0x80 + 25] = static_cast<char>(magic >> 8);
    return h;
  };
  // The fifth ELF byte is the class, 1 or 2. The literal is split after \x7f because the E would
  // otherwise be read as another hex digit. "MZ plain" is too short to hold the offset at 60, so
  // it counts as dos.
  const struct {
    std::string bytes;
    const char* number;
    const char* name;
  } cases[] = {
      {std::string("\x7f" "ELF\x01", 5), "0", "32bit"}, {std::string("\x7f" "ELF\x02", 5), "6", "64bit"},
      {pe(0x10b), "0", "32bit"},                          {pe(0x20b), "6", "64bit"},
      {"MZ plain", "1", "dos"},                           {"#!/bin/sh\n", "-1", "unknown"},
      {"", "-1", "unknown"},
  };
  for (const auto& c : cases) {
    put("prog", c.bytes);
    EXPECT_EQ(result({"file", "runtype", "prog"}), c.number) << c.name;
    EXPECT_EQ(result({"file", "runtype", "prog", "-v"}), c.name);
  }
}

TEST_F(DirsTest, AttributesShortcutsAndExecutables) {
  // Without the owner's write permission the file reports -readonly 1. The hidden mark of .dot
  // comes from its leading dot.
  fs::permissions("a.txt", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(result({"file", "attributes", "a.txt"}),
            "-archive 1 -hidden 0 -system 0 -readonly 1 -longname a.txt -shortname a.txt");
  EXPECT_EQ(result({"file", "attributes", ".dot"}),
            "-archive 1 -hidden 1 -system 0 -readonly 0 -longname .dot -shortname .dot");
  EXPECT_EQ(result({"file", "attributes", "sub"}),
            "-archive 0 -hidden 0 -system 0 -readonly 0 -longname sub -shortname sub");
  EXPECT_EQ(result({"file", "attributes", "*.txt"}), "");
  EXPECT_EQ(result({"file", "attributes", "none"}), "");
  // Shortcuts are links named *.lnk.
  fs::create_symlink("sub/a.c", "c.lnk");
  EXPECT_EQ(result({"file", "type", "c.lnk"}), "link");
  EXPECT_EQ(result({"link_to_path", "c.lnk"}), here + "/sub/a.c");
  // The target is the same as before and only the ending differs, so the error shows that the name
  // decides, not the link.
  fs::create_symlink("sub/a.c", "c.link");
  EXPECT_EQ(call({"link_to_path", "c.link"}), VORMA_ERROR);
  EXPECT_EQ(call({"link_to_path", "a.txt"}), VORMA_ERROR);
  // The file is empty, so the answer rests on the ending, matched regardless of case. A missing
  // file gives an empty result instead of 0.
  put("run.EXE", "");
  EXPECT_EQ(result({"file", "executable", "run.EXE"}), "1");
  EXPECT_EQ(result({"file", "executable", "a.txt"}), "0");
  EXPECT_EQ(result({"file", "executable", "none.exe"}), "");
  // Unescaped while backslash escapes are on.
  put("a$b.exe", "");
  EXPECT_EQ(result({"file", "executable", "a\\$b.exe"}), "1");
}

TEST_F(DirsTest, SpecialCharactersInNamesPassThrough) {
  for (const char* name : {"d$x", "b[1]", "c{2}"}) put(name, "x");
  auto before = tree();
  // If brackets formed a set, this pattern would match d$x. Taken literally, it matches nothing.
  EXPECT_EQ(result({"glob", "-type", "f", "?[$]*"}), "");  // only '*' and '?' are wildcards
  EXPECT_EQ(result({"glob", "-type", "f", "*[*"}), "b[1]");
  // The outer braces come from the list form, which wraps a name that itself contains braces.
  EXPECT_EQ(result({"ls", "c*", "-list"}), "{c{2}}");
  EXPECT_EQ(result({"is_file", "d\\$x"}), "1");
  EXPECT_EQ(result({"file", "exists", "b[1]"}), "1");
  // The trailing slash names a folder, so the copy keeps its own file name inside it.
  EXPECT_EQ(result({"copyfile", "d$x", "sub/"}), "1");
  EXPECT_EQ(slurp("sub/d$x"), "x");
  before["sub/d$x"] = "x";
  EXPECT_EQ(tree(), before);
}

TEST_F(DirsTest, ResolveWritesBackslashesAndRefusesAnAnswerPastThePathLimit) {
  std::string back = here;
  std::replace(back.begin(), back.end(), '/', '\\');
  EXPECT_EQ(result({"file", "resolve", "sub", "x"}), back + "\\sub\\x");
  EXPECT_EQ(result({"file", "resolve", "sub/", "-"}), back + "\\sub");
  // Resolving needs no existing file, as x shows above, so the empty answer here is due to length
  // alone.
  EXPECT_EQ(result({"file", "resolve", "sub", std::string(300, 'c')}), "");
  // pathstrip escapes its answer: each backslash doubled.
  std::string doubled;
  for (char c : back + "\\sub") doubled += c == '\\' ? std::string(2, c) : std::string(1, c);
  // The 1 drops one trailing part, deep, which leaves the path of sub.
  EXPECT_EQ(result({"file", "pathstrip", here + "/sub/deep", "1"}), doubled);
}

}  // namespace
