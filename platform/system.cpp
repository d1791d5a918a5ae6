#include "platform/system.h"

#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>


namespace qplat {

// ---- system strings -----------------------------------------------------

char* sysstr_alloc(const char* bytes, size_t n) {
  // Keeps the size computed below from wrapping round to a small block.
  if (n > static_cast<size_t>(-1) - sizeof(size_t) - 1) return nullptr;
  // The block holds the length, the bytes and a closing zero: "abc" takes 8 + 3 + 1 = 12 bytes
  // where size_t has 8. The caller gets the address of the text, so it also reads as a C string.
  char* block = static_cast<char*>(std::malloc(sizeof(size_t) + n + 1));
  if (!block) return nullptr;
  std::memcpy(block, &n, sizeof n);
  char* text = block + sizeof(size_t);
  // bytes may be null when n is 0, and memcpy must not be given a null pointer.
  if (n) std::memcpy(text, bytes, n);
  text[n] = 0;
  return text;
}

char* sysstr_alloc(const std::string& text) { return sysstr_alloc(text.data(), text.size()); }

// Steps back to the address malloc gave, so only pointers from sysstr_alloc, or null, may come
// here.
void sysstr_free(char* s) {
  if (s) std::free(s - sizeof(size_t));
}

// Reads the stored length, so zero bytes inside the text count; null has length 0.
size_t sysstr_len(const char* s) {
  if (!s) return 0;
  size_t n;
  std::memcpy(&n, s - sizeof(size_t), sizeof n);
  return n;
}

// ---- last error -----------------------------------------------------------

namespace {

// One for each thread, so a failure in one does not overwrite the code another is about to read.
thread_local int32_t g_last_error = 0;

struct ErrorText {
  int32_t code;
  const char* text;
};

// Our own wording; no final point, no line end.
const ErrorText kErrorTexts[] = {
    {ERR_SUCCESS, "The operation completed successfully"},
    {ERR_INVALID_FUNCTION, "The function is not supported"},
    {ERR_FILE_NOT_FOUND, "The file cannot be found"},
    {ERR_PATH_NOT_FOUND, "The path cannot be found"},
    {ERR_TOO_MANY_OPEN_FILES, "Too many files are open"},
    {ERR_ACCESS_DENIED, "Access is denied"},
    {ERR_INVALID_HANDLE, "The handle is not valid"},
    {ERR_NOT_ENOUGH_MEMORY, "Not enough memory is available"},
    {ERR_INVALID_DRIVE, "The drive cannot be found"},
    {ERR_NOT_SAME_DEVICE, "The file cannot be moved to another disk drive"},
    {ERR_NO_MORE_FILES, "There are no more files"},
    {ERR_WRITE_PROTECT, "The medium is write protected"},
    {ERR_GEN_FAILURE, "The device does not work"},
    {ERR_SHARING_VIOLATION, "The file is in use by another process"},
    {ERR_BAD_NETPATH, "The network path cannot be found"},
    {ERR_FILE_EXISTS, "The file exists"},
    {ERR_INVALID_PARAMETER, "The parameter is not valid"},
    {ERR_BROKEN_PIPE, "The pipe has been ended"},
    {ERR_DISK_FULL, "The disk is full"},
    {ERR_DIR_NOT_EMPTY, "The directory is not empty"},
    {ERR_BUSY, "The resource is in use"},
    {ERR_ALREADY_EXISTS, "The file or directory already exists"},
    {ERR_FILENAME_EXCED_RANGE, "The file name or extension is too long"},
    {ERR_IO_DEVICE, "An input or output error occurred"},
    {ERR_NONE_MAPPED, "The account name has no identifier"},
    {ERR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved"},
    {10048, "The address is already in use"},
    {10051, "The network cannot be reached"},
    {10054, "The connection was reset by the other side"},
    {10060, "The connection timed out"},
    {10061, "The connection was refused"},
    {10065, "The host cannot be reached"},
};

}  // namespace

int32_t last_error() { return g_last_error; }
void set_last_error(int32_t code) { g_last_error = code; }

// The caller chooses the code for EEXIST through exists, since two codes in the table describe
// something that already exists. Any errno without a case becomes ERR_GEN_FAILURE.
int32_t error_from_errno(int e, int32_t exists) {
  switch (e) {
    case 0: return ERR_SUCCESS;
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR: return ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERR_ACCESS_DENIED;
    case EEXIST: return exists;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERR_INVALID_HANDLE;
    case ENOMEM: return ERR_NOT_ENOUGH_MEMORY;
    case ENODEV:
    case ENXIO: return ERR_INVALID_DRIVE;
    case EXDEV: return ERR_NOT_SAME_DEVICE;
    case EROFS: return ERR_WRITE_PROTECT;
    case ETXTBSY: return ERR_SHARING_VIOLATION;
    case EINVAL: return ERR_INVALID_PARAMETER;
    case EPIPE: return ERR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT: return ERR_DISK_FULL;
    case ENOTEMPTY: return ERR_DIR_NOT_EMPTY;
    case EBUSY:
    // EWOULDBLOCK is the same number as EAGAIN on Linux and is covered here.
    case EAGAIN: return ERR_BUSY;
    case ENAMETOOLONG: return ERR_FILENAME_EXCED_RANGE;
    case EIO: return ERR_IO_DEVICE;
    case ELOOP: return ERR_CANT_RESOLVE_FILENAME;
    case ENOSYS:
    case EOPNOTSUPP: return ERR_INVALID_FUNCTION;
    // The codes written as numbers have their texts under the same numbers in kErrorTexts.
    case EADDRINUSE: return 10048;
    case ENETUNREACH: return 10051;
    case ECONNRESET: return 10054;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return ERR_GEN_FAILURE;
  }
}

// Call it straight after the failing call, before anything else can change errno.
int32_t set_error_from_errno(int32_t exists) {
  int32_t code = error_from_errno(errno, exists);
  g_last_error = code;
  return code;
}

// Answers null for a code without a text; the strings are constants and must not be freed.
const char* error_text(int32_t code) {
  for (const ErrorText& t : kErrorTexts)
    if (t.code == code) return t.text;
  return nullptr;
}

// ---- version, user, rights -----------------------------------------------

namespace {

// Reads the decimal number at p, moving p past it; -1 when no digit is there.
int32_t take_number(const char*& p) {
  if (*p < '0' || *p > '9') return -1;
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped once v has nine, so the result stays at or below 999999999 and
    // fits 32 bits, while p still ends behind the whole number.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return static_cast<int32_t>(v);
}

// getpw*_r and getgr*_r want a buffer whose size the system only suggests.
std::vector<char> entry_buffer(int which) {
  // sysconf answers -1 when it has no suggestion. The size is only a start: the callers double the
  // buffer as long as the lookup says ERANGE.
  long n = sysconf(which);
  return std::vector<char>(n > 0 ? static_cast<size_t>(n) : 16384);
}

bool in_group(const char* group) {
  std::vector<char> buf = entry_buffer(_SC_GETGR_R_SIZE_MAX);
  struct group gr, *found = nullptr;
  while (getgrnam_r(group, &gr, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (!found) return false;
  // Tested apart because getgroups need not list the effective group.
  if (getegid() == found->gr_gid) return true;
  // A size of 0 only asks for the number of groups.
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  // The second answer bounds the loop; if this call fails, -1 makes the loop run zero times.
  n = getgroups(n, groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<size_t>(i)] == found->gr_gid) return true;
  return false;
}

}  // namespace

// Reads the kernel release: "6.8.0-45-generic" gives 6, 8 and 0. Minor and build fall back to 0
// when absent, as in "6.8-rc1"; only a missing major number fails.
bool os_version(int32_t& major, int32_t& minor, int32_t& build) {
  struct utsname u;
  if (uname(&u) != 0) return false;
  const char* p = u.release;
  major = take_number(p);
  if (major < 0) return false;
  minor = build = 0;
  if (*p == '.') {
    ++p;
    minor = take_number(p);
    if (minor < 0) minor = 0;
    if (*p == '.') {
      ++p;
      build = take_number(p);
      if (build < 0) build = 0;
    }
  }
  return true;
}

// Goes by the effective user, so a set-uid program gets the account it acts as. USER is asked only
// when the account database has no name, and the result may be empty.
std::string user_name() {
  std::vector<char> buf = entry_buffer(_SC_GETPW_R_SIZE_MAX);
  struct passwd pw, *found = nullptr;
  while (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (found && found->pw_name && *found->pw_name) return found->pw_name;
  const char* env = std::getenv("USER");
  return env ? env : "";
}

bool is_elevated() { return geteuid() == 0; }

// Also true for a member of "sudo" or "wheel" who is not running as root, whereas is_elevated asks
// for root's rights right now.
bool is_admin() { return geteuid() == 0 || getuid() == 0 || in_group("sudo") || in_group("wheel"); }

// A null or empty name fails without setting the last error; an unknown one sets ERR_NONE_MAPPED.
bool account_id(const char* account, std::string& out) {
  if (!account || !*account) return false;
  std::vector<char> buf = entry_buffer(_SC_GETPW_R_SIZE_MAX);
  struct passwd pw, *found = nullptr;
  while (getpwnam_r(account, &pw, buf.data(), buf.size(), &found) == ERANGE) buf.resize(buf.size() * 2);
  if (!found) {
    set_last_error(ERR_NONE_MAPPED);
    return false;
  }
  // User id 1000 gives "S-1-22-1-1000".
  out = "S-1-22-1-" + std::to_string(static_cast<uint64_t>(found->pw_uid));
  return true;
}

// ---- memory --------------------------------------------------------------

namespace {

bool read_proc(int32_t pid, const char* what, std::string& out) {
  // A pid of 0 means this process.
  std::string path = pid ? "/proc/" + std::to_string(pid) + "/" + what : std::string("/proc/self/") + what;
  // The "e" closes the descriptor on exec, so child programs do not inherit it.
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return false;
  out.clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  std::fclose(f);
  return true;
}

// The first two numbers of statm: total and resident pages; the third: shared.
bool statm_pages(int32_t pid, int64_t& resident, int64_t& shared) {
  std::string text;
  if (pid < 0 || !read_proc(pid, "statm", text)) return false;
  const char* p = text.c_str();
  // Given "2000 500 120", resident becomes 500 and shared 120. The results are written only after
  // all three numbers were read.
  int64_t v[3];
  for (int64_t& x : v) {
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    x = 0;
    while (*p >= '0' && *p <= '9') x = x * 10 + (*p++ - '0');
  }
  resident = v[1];
  shared = v[2];
  return true;
}

// Sum of the kB figures of the lines that start with one of the keys.
int64_t sum_kb(const std::string& text, const char* const* keys, size_t nkeys) {
  int64_t total = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    for (size_t k = 0; k < nkeys; ++k) {
      size_t kl = std::strlen(keys[k]);
      // Compared at the start of a line only, so a key inside another line does not count.
      if (text.compare(pos, kl, keys[k]) != 0) continue;
      const char* p = text.c_str() + pos + kl;
      while (*p == ' ' || *p == '\t') ++p;
      int64_t v = 0;
      while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
      total += v;
    }
    pos = end + 1;
  }
  return total;
}

}  // namespace

// Refuses pid 0, while private_resident_kb takes it as this process.
int64_t resident_bytes(int32_t pid) {
  int64_t resident, shared;
  if (pid <= 0 || !statm_pages(pid, resident, shared)) return -1;
  return resident * sysconf(_SC_PAGESIZE);
}

int64_t private_resident_kb(int32_t pid) {
  std::string text;
  // The kernel's own sum of private pages is preferred. If it cannot be opened, the figure is
  // estimated from statm.
  if (pid >= 0 && read_proc(pid, "smaps_rollup", text)) {
    static const char* const keys[] = {"Private_Clean:", "Private_Dirty:"};
    return sum_kb(text, keys, 2);
  }
  int64_t resident, shared;
  if (!statm_pages(pid, resident, shared)) return -1;
  // With 4096-byte pages, 500 resident and 120 shared give 380 * 4 = 1520 kB.
  return (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- machine --------------------------------------------------------------

namespace {

// The kilobytes of a "Key:   123 kB" line; false when the key is missing.
bool kb_field(const std::string& text, const char* key, uint64_t& out) {
  size_t at = 0, n = std::strlen(key);
  while ((at = text.find(key, at)) != std::string::npos) {
    // Accepts the key only at the start of a line; a hit further in is stepped over and the search
    // goes on.
    if (at == 0 || text[at - 1] == '\n') {
      // The result is in bytes: 123 kB gives 125952.
      out = std::strtoull(text.c_str() + at + n, nullptr, 10) * 1024;
      return true;
    }
    at += n;
  }
  return false;
}

// Appends to out without clearing it, unlike read_proc, so callers pass an empty string.
bool read_text(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.append(block, n);
  std::fclose(f);
  return true;
}

}  // namespace

bool memory_status(MemoryFigures& out) {
  out = MemoryFigures{};
  std::string info;
  if (!read_text("/proc/meminfo", info)) return false;
  uint64_t swap_total = 0, swap_free = 0;
  if (!kb_field(info, "MemTotal:", out.total_phys)) return false;
  // Where MemAvailable is missing MemFree stands in; it is usually lower, as it leaves out cache
  // that could be reclaimed.
  if (!kb_field(info, "MemAvailable:", out.avail_phys)) kb_field(info, "MemFree:", out.avail_phys);
  kb_field(info, "SwapTotal:", swap_total);
  kb_field(info, "SwapFree:", swap_free);
  // The page figures are memory and swap together; without swap lines they equal the physical
  // ones.
  out.total_page = out.total_phys + swap_total;
  out.avail_page = out.avail_phys + swap_free;
  struct rlimit limit {};
  // 128 TiB, unless the process has an address space limit, which then takes its place.
  out.total_virtual = uint64_t{1} << 47;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) out.total_virtual = limit.rlim_cur;
  std::string status;
  uint64_t mapped = 0;
  if (read_text("/proc/self/status", status)) kb_field(status, "VmSize:", mapped);
  // More may be mapped than a limit lowered later allows; the test keeps the unsigned difference
  // from wrapping.
  out.avail_virtual = mapped < out.total_virtual ? out.total_virtual - mapped : 0;
  return true;
}

std::string host_name() {
  // gethostname may leave a cut-off name unterminated; the zero fill and the spare byte ensure an
  // end.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

// True when some interface other than loopback is up and running. Whether it has a usable address
// or reaches anything is not tested.
bool is_networked() {
  struct ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (struct ifaddrs* a = list; a && !up; a = a->ifa_next) {
    unsigned flags = a->ifa_flags;
    up = !(flags & IFF_LOOPBACK) && (flags & IFF_UP) && (flags & IFF_RUNNING);
  }
  freeifaddrs(list);
  return up;
}

// ---- event pump ----------------------------------------------------------

namespace {
void (*g_pump)() = nullptr;
// The dialogs' connection serves its clipboard requests here too.
void (*g_extra_pump)() = nullptr;
}

// Replaces the earlier hook; null removes it.
void set_event_pump(void (*pump)()) { g_pump = pump; }
void set_extra_event_pump(void (*pump)()) { g_extra_pump = pump; }

// Runs the main hook before the extra one on the calling thread, and does nothing when neither is
// set.
void pump_events() {
  if (g_pump) g_pump();
  if (g_extra_pump) g_extra_pump();
}

}  // namespace qplat
