// System services: version, errors, user and rights, clipboard, sound,
// memory figures, temporary names and the system strings.
#include "incw/winsys.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/sound.h"
#include "platform/system.h"
#include "tests/unit/console_capture.h"

namespace {

namespace fs = std::filesystem;

// Takes ownership of a system string: the bytes are copied by their stored count, so an embedded
// NUL survives, and then the string is freed, which makes the pointer dead for the caller. Null
// comes back as "<null>", so a test can tell it from an empty string.
std::string sysstr(char* s) {
  std::string r = s ? std::string(s, qplat::sysstr_len(s)) : "<null>";
  qplat::sysstr_free(s);
  return r;
}

// The counterpart of sysstr for plain heap strings: the copy ends at the first NUL, and freestr
// takes the address of this function's own pointer, so the caller's copy must not be used again.
std::string heap(char* s) {
  std::string r = s ? s : "<null>";
  freestr(&s);
  return r;
}

TEST(Version, FromTheKernelRelease) {
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  // The -1 values show up if the call leaves an output unwritten. The expected a, b and c start at
  // 0 instead, so a release text with fewer than three leading numbers expects 0 for the rest.
  int32_t major = -1, minor = -1, third = -1;
  ASSERT_EQ(GetRealWinVersion(&major, &minor, &third), 1);
  int a = 0, b = 0, c = 0;
  std::sscanf(u.release, "%d.%d.%d", &a, &b, &c);
  EXPECT_EQ(major, a);
  EXPECT_EQ(minor, b);
  EXPECT_EQ(third, c);
  EXPECT_EQ(GetWinMajor(), a);
  EXPECT_EQ(GetWinMinor(), b);
  EXPECT_EQ(GetWinBuild(), c);

  char want[32];
  // Below major 5 the minor number is padded to two digits: 4 and 9 read "4.09", while 6 and 1
  // read "6.1".
  std::snprintf(want, sizeof want, a < 5 ? "%1.1i.%2.2i" : "%i.%i", a, b);
  EXPECT_STREQ(GetWinVersionText(), want);
  EXPECT_EQ(sysstr(GetWinVersionBstr()), want);
  if (a >= 5) {
    ASSERT_NE(GetWinCSD(), nullptr);
    EXPECT_STREQ(GetWinCSD(), "");
  } else {
    EXPECT_EQ(GetWinCSD(), nullptr);
  }
  // A kernel's numbers name no release in the Windows table.
  EXPECT_STREQ(GetWinVersionName(), "Unknown Version");

  WinVersionInfo info;
  // Filling with 0xAB proves that the call writes size, major and build itself and does not need
  // size set beforehand.
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(GetRtlVersion(&info), 1);
  EXPECT_EQ(info.size, sizeof info);
  EXPECT_EQ(info.major, static_cast<uint32_t>(a));
  EXPECT_EQ(info.build, static_cast<uint32_t>(c));
  EXPECT_EQ(GetRtlVersion(nullptr), 0);
  EXPECT_EQ(IsWow64(), 0);
}

TEST(Errors, ErrnoInTheOriginalNumbers) {
  // Several errno values fold into one code (EACCES, EPERM and EISDIR all give 5), so the mapping
  // cannot be turned back.
  struct {
    int e;
    int32_t code;
  } cases[] = {{0, 0},        {ENOENT, 2},   {ENOTDIR, 3},   {EACCES, 5},     {EPERM, 5},
               {EISDIR, 5},   {EEXIST, 80},  {EMFILE, 4},    {ENOSPC, 112},   {ENOTEMPTY, 145},
               {EXDEV, 17},   {EROFS, 19},   {EINVAL, 87},   {ENAMETOOLONG, 206}, {ECONNREFUSED, 10061},
               {EDOM, 31}};
  for (const auto& c : cases) EXPECT_EQ(qplat::error_from_errno(c.e), c.code) << c.e;
  // The second argument replaces the code used for EEXIST: 183 here, 80 in the table above.
  EXPECT_EQ(qplat::error_from_errno(EEXIST, qplat::ERR_ALREADY_EXISTS), 183);
  // errno is set right before the call because any library call in between may change it. The
  // resulting code is both returned and stored as the last error.
  errno = ENOTDIR;
  EXPECT_EQ(qplat::set_error_from_errno(), 3);
  EXPECT_EQ(qplat::last_error(), 3);
}

TEST(Errors, TextsWithoutFinalPointOrLineEnd) {
  for (int32_t code : {0, 2, 3, 5, 80, 183, 10060}) {
    // Code 0 asks for the stored last error, which earlier tests may have changed, so the loop
    // puts 2 in its place. The real 0 case is checked at the end, after the last error has been
    // set.
    std::string t = heap(GetErrorText(code == 0 ? 2 : code));
    ASSERT_NE(t, "<null>") << code;
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.find_first_of("\r\n"), std::string::npos) << t;
    EXPECT_NE(t.back(), '.') << t;
  }
  EXPECT_EQ(heap(GetErrorText(2)), qplat::error_text(2));
  EXPECT_EQ(heap(GetErrorText(12003)), "Internet extended error");
  EXPECT_EQ(heap(GetErrorText(99999)), "<null>");
  qplat::set_last_error(5);
  EXPECT_EQ(heap(GetErrorText(0)), qplat::error_text(5));  // 0: the last error
}

TEST(Errors, ShowLastError) {
  qplat::set_last_error(2);
  // With 0 as second argument the report goes to the console and the title does not appear in it.
  std::string out = captured([] { ShowLastError("ignored", 0); });
  EXPECT_EQ(out, std::string("GetLastError(2) [") + qplat::error_text(2) + "]\n");

  // The message box then has no one to answer it and reports on standard error.
  setenv("DISPLAY", "", 1);
  // Standard input is swapped for /dev/null so that nothing can be read as an answer. The saved
  // descriptor is put back afterwards because the tests that follow share this process.
  int saved_in = dup(0), null_in = open("/dev/null", O_RDONLY);
  dup2(null_in, 0);
  qplat::set_last_error(5);
  testing::internal::CaptureStderr();
  // Both streams are captured at once, to show that the text reaches standard error and that
  // nothing is printed on the console.
  std::string printed = captured([] { ShowLastError("Failed to open the console", 1); });
  std::string err = testing::internal::GetCapturedStderr();
  dup2(saved_in, 0);
  close(saved_in);
  close(null_in);
  EXPECT_EQ(printed, "");
  EXPECT_NE(err.find("Failed to open the console: (GetLastError: 5)"), std::string::npos) << err;
  EXPECT_NE(err.find(qplat::error_text(5)), std::string::npos) << err;
}

TEST(UserAndRights, FromTheProcess) {
  struct passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(sysstr(GetUserNameBstr()), pw->pw_name);
  // The flags use -1 for true, unlike RunElevated below, which answers 1.
  EXPECT_EQ(IsElevated(), geteuid() == 0 ? -1 : 0);
  if (geteuid() == 0) {
    EXPECT_EQ(IsAdmin(), -1);
  }
  // The account's SID is a fixed prefix followed by its user id, so uid 1000 gives
  // "S-1-22-1-1000". An unknown or null name gives null.
  EXPECT_EQ(heap(GetAccountSid(pw->pw_name)), "S-1-22-1-" + std::to_string(geteuid()));
  EXPECT_EQ(heap(GetAccountSid("no-such-account-here")), "<null>");
  EXPECT_EQ(heap(GetAccountSid(nullptr)), "<null>");

  // Never starts the program again; answers whether it is elevated already.
  qplat::console_set_attr(0x1E);
  char arg0[] = "swirlex", arg1[] = "x; rm -rf /";
  char* argv[] = {arg0, arg1};
  EXPECT_EQ(RunElevated(nullptr, 2, argv), geteuid() == 0 ? 1 : 0);
  // The attribute was 0x1E before the call, so reading 7 shows that RunElevated resets the
  // colours, whichever answer it gives.
  EXPECT_EQ(qplat::console_attr(), 7);
}

TEST(Clipboard, SetAppendClear) {
  setenv("DISPLAY", "", 1);  // the store inside the process
  // The steps build on each other through one store, so it is emptied first in case an earlier
  // test left text there. Success is -1.
  EXPECT_EQ(ClearClipboard(), -1);
  EXPECT_EQ(IsClipboardEmpty(), -1);
  EXPECT_EQ(sysstr(GetClipboardText()), "<null>");
  EXPECT_EQ(SetClipboardText("abc", 1), -1);  // append on an empty clipboard: a plain set
  EXPECT_EQ(sysstr(GetClipboardText()), "abc");
  EXPECT_EQ(SetClipboardText("def", 1), -1);
  EXPECT_EQ(sysstr(GetClipboardText()), "abcdef");
  EXPECT_EQ(SetClipboardText("x", 0), -1);
  EXPECT_EQ(sysstr(GetClipboardText()), "x");
  // Empty and null texts are refused with 0, with or without append, and leave the stored text
  // alone: the next read still gives "x".
  EXPECT_EQ(SetClipboardText("", 0), 0);
  EXPECT_EQ(SetClipboardText(nullptr, 1), 0);
  EXPECT_EQ(sysstr(GetClipboardText()), "x");
  EXPECT_EQ(IsClipboardEmpty(), 0);
  EXPECT_EQ(ClearClipboard(), -1);
  EXPECT_EQ(IsClipboardEmpty(), -1);
}

TEST(Messages, DoEventsRunsTheInstalledPump) {
  // Static, because a lambda without captures can change it only then. Of the four DoEvents calls
  // just the two between installing and removing the pump count.
  static int pumped = 0;
  DoEvents();  // nothing installed: nothing happens
  qplat::set_event_pump([] { ++pumped; });
  DoEvents();
  DoEvents();
  qplat::set_event_pump(nullptr);
  DoEvents();
  EXPECT_EQ(pumped, 2);
  PressPrintScreen();
}

TEST(Network, NeverAvailable) {
  NetworkParams np{};
  EXPECT_EQ(ReadNetworkParams(&np), 2);
  // The read supplies nothing, so the fields are filled by hand to give FreeNetworkParams
  // something to release. It must also reset pointers and numbers, leaving the structure as empty
  // as it began.
  appendstr(&np.host_name, "h", 0);
  appendstr(&np.dns2, "d", 0);
  np.dns_enabled = np.node_type = 1;
  FreeNetworkParams(&np);
  EXPECT_EQ(np.host_name, nullptr);
  EXPECT_EQ(np.dns2, nullptr);
  EXPECT_EQ(np.dns_enabled, 0);
  EXPECT_EQ(np.node_type, 0);

  AdapterInfo ai{};
  EXPECT_EQ(ReadAdapterInfo(&ai, 0), 2);
  appendstr(&ai.mac, "00-11", 0);
  ai.index = 3;
  FreeAdapterInfo(&ai);
  EXPECT_EQ(ai.mac, nullptr);
  EXPECT_EQ(ai.index, 0);
  EXPECT_EQ(CountAdapters(), 0);
}

// ---- sound ----------------------------------------------------------------

void le(std::string& s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The size field counts the body without its padding. "odd" is recorded as 3 but takes 4 bytes, so
// the next chunk starts at an even offset.
std::string chunk(const char* id, const std::string& body) {
  std::string c = id;
  le(c, static_cast<uint32_t>(body.size()), 4);
  c += body;
  if (body.size() & 1) c += '\0';
  return c;
}

// The byte rate and block size are derived from the other values: 44100 Hz, 2 channels and 16 bits
// give 176400 and 4. The size argument cuts or pads the finished body: 14 drops the bits field, 18
// adds two zero bytes.
std::string fmt_body(uint16_t format = 1, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 8,
                     size_t size = 16) {
  std::string b;
  le(b, format, 2);
  le(b, channels, 2);
  le(b, rate, 4);
  le(b, rate * channels * bits / 8, 4);
  le(b, channels * bits / 8, 2);
  le(b, bits, 2);
  b.resize(size, '\0');
  return b;
}

// The size field covers "WAVE" and the chunks but not the first 8 bytes. size_delta falsifies that
// number without changing the data itself.
std::string riff(const std::string& chunks, int32_t size_delta = 0) {
  std::string r = "RIFF";
  le(r, static_cast<uint32_t>(chunks.size() + 4 + size_delta), 4);
  return r + "WAVE" + chunks;
}

// 8000 bytes a second: `ms` milliseconds of silence.
std::string wave(int ms) { return riff(chunk("fmt ", fmt_body()) + chunk("data", std::string(8 * ms, '\x80'))); }

bool check(const std::string& w) {
  return qplat::wave_check(reinterpret_cast<const uint8_t*>(w.data()), w.size());
}

TEST(Sound, WaveChecksChunkByChunk) {
  std::string fmt = chunk("fmt ", fmt_body()), data = chunk("data", "abcd");
  EXPECT_TRUE(check(riff(fmt + data)));
  EXPECT_TRUE(check(riff(chunk("LIST", "odd") + fmt + data)));  // padded odd chunk before
  EXPECT_TRUE(check(riff(chunk("fmt ", fmt_body(1, 2, 44100, 16, 18)) + data)));
  EXPECT_TRUE(check(riff(fmt + data) + "trailing bytes after the RIFF"));
  EXPECT_FALSE(check(riff(fmt + data, 8)));           // RIFF size past the real data
  // The RIFF header takes 12 bytes and the format chunk 24, so 40 bytes keep the letters "data"
  // but lose the size after them.
  EXPECT_FALSE(check(riff(fmt + data).substr(0, 40)));  // data chunk cut short
  EXPECT_FALSE(check(riff(data + fmt)));              // data before its format
  EXPECT_FALSE(check(riff(fmt)));                     // no data
  EXPECT_FALSE(check(riff(chunk("fmt ", fmt_body(1, 1, 8000, 8, 14)) + data)));
  EXPECT_FALSE(check(riff(chunk("fmt ", fmt_body(2)) + data)));     // compressed
  EXPECT_FALSE(check(riff(chunk("fmt ", fmt_body(1, 0)) + data)));  // no channels
  EXPECT_FALSE(check(riff(chunk("fmt ", fmt_body(1, 1, 0)) + data)));
  std::string big = riff(fmt + data);
  // The data chunk is the last 12 bytes: id, size and 4 bytes of body. Eight from the end is
  // therefore the lowest byte of its size.
  big[big.size() - 8] = '\xFF';  // the data chunk claims 255 bytes
  EXPECT_FALSE(check(big));
  std::string notwave = riff(fmt + data);
  notwave.replace(8, 4, "AVI ");
  EXPECT_FALSE(check(notwave));
  EXPECT_FALSE(check("RIFF"));
  EXPECT_FALSE(qplat::wave_check(nullptr, 100));

  qplat::WaveFormat f;
  // 500 ms at 8 bytes per millisecond makes 4000 bytes, and 4000 / 8000 is the half second
  // expected.
  std::string w = wave(500);
  ASSERT_TRUE(qplat::wave_check(reinterpret_cast<const uint8_t*>(w.data()), w.size(), &f));
  EXPECT_EQ(f.data_bytes, 4000u);
  EXPECT_DOUBLE_EQ(f.seconds(), 0.5);
}

TEST(Sound, PlayWaveKeepsTheTiming) {
  std::string w = wave(150);
  // The second argument asks for looping, the third marks the first as a file name, and the fourth
  // is the size of an image in memory. The call returns while the sound still runs, so the sleep
  // of 250 ms outlasts its 150 ms.
  EXPECT_EQ(PlayWave(w.data(), 0, 0, w.size()), -1);
  EXPECT_TRUE(qplat::sound_playing());
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_FALSE(qplat::sound_playing());

  EXPECT_EQ(PlayWave(w.data(), 1, 0, w.size()), -1);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_TRUE(qplat::sound_playing());  // looping until stopped
  StopWave();
  EXPECT_FALSE(qplat::sound_playing());

  EXPECT_EQ(PlayWave(w.data(), 1, 0, w.size()), -1);
  EXPECT_EQ(PlayWave("", 0, 1), 0);  // an empty name stops the sound
  EXPECT_FALSE(qplat::sound_playing());
  EXPECT_EQ(PlayWave(w.data(), 0, 0), 0);  // an image without its size
  // The data chunk still claims 1200 bytes but 1190 remain, so the image is refused and nothing
  // starts.
  std::string bad = w.substr(0, w.size() - 10);
  EXPECT_EQ(PlayWave(bad.data(), 0, 0, bad.size()), 0);
  EXPECT_FALSE(qplat::sound_playing());
}

// ---- files: wave files, temporary names ---------------------------------

class TempDirTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X letters, so this has to be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/qwinsysXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string dir;
};

TEST_F(TempDirTest, PlayWaveFromFile) {
  // The temporary stream closes at the end of the statement, so the file is complete before
  // PlayWave opens it.
  std::ofstream(dir + "/ok.wav", std::ios::binary) << wave(10);
  std::ofstream(dir + "/text.wav", std::ios::binary) << "not a wave at all";
  EXPECT_EQ(PlayWave((dir + "/ok.wav").c_str(), 0, 1), -1);
  EXPECT_EQ(PlayWave((dir + "/text.wav").c_str(), 0, 1), 0);
  EXPECT_EQ(PlayWave((dir + "/missing.wav").c_str(), 0, 1), 0);
  StopWave();
}

TEST_F(TempDirTest, MakeTempNameCreatesTheFile) {
  setenv("TMPDIR", dir.c_str(), 1);
  // With the mask at 0 the mode read below is the one maketempname asks for, not one narrowed by
  // the umask.
  mode_t old = umask(0);
  const char* a = maketempname(nullptr, "tmp", 8, 1, 1);
  umask(old);
  ASSERT_NE(a, nullptr);
  std::string first = a;
  // A slash, 8 letters and ".tmp" follow the folder: with its 18 characters that makes 31.
  ASSERT_EQ(first.size(), dir.size() + 1 + 8 + 4);
  EXPECT_EQ(first.compare(0, dir.size() + 1, dir + "/"), 0);
  EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
  for (char c : first.substr(dir.size() + 1, 8)) EXPECT_TRUE(c >= 'a' && c <= 'z') << first;
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // exclusive to us whatever the umask
  EXPECT_EQ(st.st_size, 0);
  const char* b = maketempname(nullptr, ".x", 8, 1, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(first, b);
  unsetenv("TMPDIR");

  // No random part: the one name is taken after the first call.
  std::string sub = dir + "/made";
  // With no random letters the name is just ".tmp". The fourth argument lets the call create the
  // missing folder, and the second call fails because that file now exists.
  const char* only = maketempname(sub.c_str(), "tmp", 0, 1, 1);
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(std::string(only), sub + "/.tmp");
  EXPECT_EQ(maketempname(sub.c_str(), "tmp", 0, 1, 1), nullptr);
}

TEST_F(TempDirTest, MakeTempNameFolders) {
  std::string back = dir;
  std::replace(back.begin(), back.end(), '/', '\\');
  // The order matters: "new" is first refused without the create flag and then made with it.
  // Accepted drive paths lose their letter and get forward slashes, so the names returned begin
  // with dir.
  struct {
    std::string folder;
    int32_t create;
    bool ok;
  } cases[] = {
      {"relative\\dir", 1, false},  // no drive letter
      {"c:\\nosuchdir", 0, false},
      {"\\\\server\\share", 1, false},
      {"ab:c", 1, false},
      {"q:\\", 1, false},
      {"c:" + back, 0, true},
      {"C:" + back + "\\new", 0, false},
      {"C:" + back + "\\new", 1, true},
      {dir + "/a/b", 1, false},  // one level only
      {dir, 0, true},
  };
  for (const auto& c : cases) {
    const char* name = maketempname(c.folder.c_str(), "tmp", 6, c.create, 3);
    EXPECT_EQ(name != nullptr, c.ok) << c.folder;
    if (name) {
      EXPECT_EQ(std::string(name).compare(0, dir.size(), dir), 0) << name;
    }
  }
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const char* here = maketempname(".", "", 5, 0, 2);
  // The working directory belongs to the whole process, so it is restored before the result is
  // checked; a failed check then cannot leave later tests in a folder about to be removed.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(here, nullptr);
  EXPECT_EQ(std::string(here).substr(0, dir.size() + 1), dir + "/");
  // An empty extension adds no point: a slash and 5 letters make the 6 extra characters.
  EXPECT_EQ(std::string(here).size(), dir.size() + 6);
}

// ---- memory, system strings -----------------------------------------------

TEST(Memory, FiguresFromProc) {
  EXPECT_GT(GetWorkingSetSize(getpid()), 0);
  // This number is far above any process id Linux hands out. The working set reports a missing
  // process as -3, the private figure as 0; the latter also takes 0 for the calling process.
  EXPECT_EQ(GetWorkingSetSize(0x7FFFFFF0), -3);
  EXPECT_EQ(GetWorkingSetSize(-1), -3);
  EXPECT_GT(GetPrivateWorkingSet(0), 0);
  EXPECT_GT(GetPrivateWorkingSet(getpid()), 0);
  EXPECT_EQ(GetPrivateWorkingSet(0x7FFFFFF0), 0);

  // Values with the top bit set catch a signed comparison, which would sort 0xFFFFFFFF as -1
  // before 1. The repeated 1 covers equal elements.
  uint32_t pages[] = {0xFFFFFFFFu, 1u, 0x80000000u, 1u};
  std::qsort(pages, 4, sizeof pages[0], comparepages);
  EXPECT_EQ(pages[0], 1u);
  EXPECT_EQ(pages[2], 0x80000000u);
  EXPECT_EQ(pages[3], 0xFFFFFFFFu);
}

TEST(SystemStrings, KeepTheirByteCount) {
  // The count includes the NUL in the middle, where strlen would stop at 1. A closing NUL stands
  // after the counted bytes, at s[3].
  char* s = qplat::sysstr_alloc("a\0b", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(qplat::sysstr_len(s), 3u);
  EXPECT_EQ(std::string(s, 3), std::string("a\0b", 3));
  EXPECT_EQ(s[3], '\0');
  qplat::sysstr_free(s);
  qplat::sysstr_free(nullptr);
  EXPECT_EQ(qplat::sysstr_len(nullptr), 0u);
  // An empty string still gets an allocation of its own; a null result would read "<null>" here.
  EXPECT_EQ(sysstr(qplat::sysstr_alloc(std::string())), "");
}

}  // namespace
