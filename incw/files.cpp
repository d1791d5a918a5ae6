// Files on disk: tests, sizes, changes, whole-file and line reading, links,
// special folders and INI reading.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "incw/encodings.h"
#include "incw/heapstr.h"
#include "incw/paths.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The result points into path, just past its last separator of either kind: "a/b\c.txt" gives
// "c.txt", and a path that ends in a separator gives the empty text. path must not be null.
const char* file_part_of(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (is_sep(*p)) name = p + 1;
  return name;
}

bool wild_in_file_part(const char* path) { return haswildcard(file_part_of(path)) != 0; }

// The first entry the path names.
bool find_first(const char* path, qplat::FileEntry& entry) {
  std::vector<qplat::FileEntry> found;
  // findentries answers true only with at least one entry in found, so front() exists below.
  if (!findentries(path, found, 0)) return false;
  entry = std::move(found.front());
  return true;
}

// Reads n characters of both texts without looking for an end, so callers compare the lengths
// first.
bool same_nocase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (lowerchar(a[i]) != lowerchar(b[i])) return false;
  return true;
}

bool equal_nocase(const std::string& a, const char* b) {
  return a.size() == std::strlen(b) && same_nocase(a.data(), b, a.size());
}

void trim_set(std::string& s, const char* set) {
  size_t start = s.find_first_not_of(set);
  if (start == std::string::npos) {
    s.clear();
    return;
  }
  // The tail is cut first, because start counts from the old beginning and would be off once the
  // front had gone. The early return above means a character to keep exists, so the search from
  // the back finds one too.
  s.erase(s.find_last_not_of(set) + 1);
  s.erase(0, start);
}

// Failures another program can be the cause of, which may pass while we wait.
bool may_pass(int e) {
  return e == EAGAIN || e == EBUSY || e == ETXTBSY || e == EINTR || e == EMFILE || e == ENFILE || e == ENOMEM;
}

// Up to `tries` opens, pause_ms apart, while the failure may pass.
FILE* open_retrying(const char* path, const char* mode, int32_t tries, int32_t pause_ms) {
  // Attempts count from 1: with tries 3 there are at most three opens and two pauses, and the last
  // failure returns null without waiting. errno is read straight after the open, before another
  // call can change it.
  for (int32_t attempt = 1;; ++attempt) {
    FILE* f = qplat::open_file(path, mode);
    if (f || attempt >= tries || !may_pass(errno)) return f;
    usleep(static_cast<useconds_t>(pause_ms) * 1000);
  }
}

// Zero and negative counts still give one open, and 250 becomes 100. With the one-second pause its
// callers pass, that bounds the wait to about 99 seconds.
int32_t clamp_tries(int32_t retries) {
  if (retries < 1) return 1;
  return retries > 100 ? 100 : retries;
}

// Whole lines of any length, the line feed cut; one buffer for all of them.
class LineReader {
 public:
  explicit LineReader(FILE* f) : f_(f) {}
  ~LineReader() { std::free(buf_); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // getline enlarges buf_ as needed and the destructor frees it. A last line without a line feed
  // is still handed out, and a carriage return stays on the line for the caller to strip.
  bool next(std::string& line) {
    ssize_t n = getline(&buf_, &cap_, f_);
    if (n < 0) return false;
    if (n > 0 && buf_[n - 1] == '\n') --n;
    line.assign(buf_, static_cast<size_t>(n));
    return true;
  }

 private:
  FILE* f_;
  char* buf_ = nullptr;
  size_t cap_ = 0;
};

}  // namespace

// ---- tests and sizes -----------------------------------------------------

int32_t matchname(const char* name, const char* pattern, int16_t nocase) {
  // "*.*" is tested by itself, so it takes every name, including one without a dot, and wildmatch
  // is not asked.
  return !std::strcmp(pattern, "*.*") || wildmatch(name, pattern, nocase) ? 1 : 0;
}

// Wildcards count only in the last part of the path. Without one, the path itself is looked up and
// gives a single entry; with one, its folder is listed and filtered by matchname. True means out
// holds at least one entry.
bool findentries(const char* path, std::vector<qplat::FileEntry>& out, int16_t nocase, bool details) {
  out.clear();
  if (!path || !*path) return false;
  const char* name = file_part_of(path);
  if (!haswildcard(name)) {
    out.emplace_back();
    if (qplat::file_stat(path, out.back())) return true;
    out.clear();
    return false;
  }
  std::string dir(path, static_cast<size_t>(name - path));
  if (dir.empty()) dir = ".";
  if (!qplat::list_dir(dir.c_str(), out, details)) return false;
  auto miss = [&](const qplat::FileEntry& e) { return !matchname(e.name.c_str(), name, nocase); };
  out.erase(std::remove_if(out.begin(), out.end(), miss), out.end());
  size_t kept = out.size();
  // The listing itself succeeded, so the error for an empty result has to be set here.
  if (!kept) qplat::set_last_error(qplat::ERR_FILE_NOT_FOUND);
  return kept > 0;
}

int32_t fileexists(const char* path) {
  qplat::FileEntry e;
  return find_first(path, e) ? 1 : 0;
}

int32_t isdirectory(const char* path) {
  if (!path || !*path || wild_in_file_part(path)) return 0;
  qplat::FileEntry e;
  return qplat::file_stat(path, e) && e.is_dir() ? 1 : 0;
}

// Unlike isdirectory, this takes a pattern in the last part, and the first match alone decides.
int32_t direxists(const char* path) {
  if (!path || !*path || std::strlen(path) > static_cast<size_t>(QPATH_MAX)) return 0;
  qplat::FileEntry e;
  return find_first(path, e) && e.is_dir() ? 1 : 0;
}

// The whole path is tested for wildcards here, not just its last part.
int32_t direxistsplain(const char* path) { return haswildcard(path) ? 0 : direxists(path); }

int32_t getdrivetype(const char* path) { return path && *path ? qplat::drive_type(path[0]) : 0; }

int32_t isvaliddrive(const char* path) {
  int32_t type = getdrivetype(path);
  // Yes is -1 here, not 1. A null or empty path has type 0 and so answers 0.
  return type >= 2 && type <= 6 ? -1 : 0;
}

int64_t getdiskfree(const char* path) {
  if (!path || !*path) return 0;
  std::string root;
  // A bare "C:" gets a backslash to name the drive's root. Another path is made full first, and
  // one with a drive letter is cut to three characters: "C:\data\x" becomes "C:\". A full path
  // without a drive letter is asked about whole.
  if (std::strlen(path) == 2 && path[1] == ':') {
    root = std::string(path) + "\\";
  } else {
    root = qplat::full_path(path);
    if (root.size() > 1 && root[1] == ':') root.resize(3);
  }
  uint64_t free_bytes, total;
  return qplat::disk_space(root.c_str(), free_bytes, total) ? static_cast<int64_t>(free_bytes) : 0;
}

int64_t getdisktotal(const char* path) {
  if (!path || !*path) return 0;
  uint64_t free_bytes, total;
  std::string full = qplat::full_path(path);
  return qplat::disk_space(full.c_str(), free_bytes, total) ? static_cast<int64_t>(total) : 0;
}

int64_t filesize64(const char* path) {
  qplat::FileEntry e;
  if (!path || !*path || wild_in_file_part(path) || !find_first(path, e)) return 0;
  return static_cast<int64_t>(e.size);
}

// Keeps the low 32 bits: 4294967301 bytes come back as 5.
uint32_t filesize32(const char* path) { return static_cast<uint32_t>(filesize64(path)); }

// A pattern is accepted, unlike in filesize64, and the size is that of its first match.
uint32_t findfilesize(const char* path) {
  qplat::FileEntry e;
  return find_first(path, e) ? static_cast<uint32_t>(e.size) : 0;
}

int64_t filesizebyseek(const char* path) {
  FILE* f = qplat::open_file(path, "rb");
  if (!f) return 0;
  struct stat st;
  int64_t size = 0;
  // Seeking to the end of a directory answers nothing meaningful.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
  std::fclose(f);
  return size > 0 ? size : 0;
}

int64_t streamsize(FILE* stream) {
  if (!stream) return 0;
  // Bytes still in the stream's buffer are not in st_size until they are written out.
  std::fflush(stream);
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

int32_t isvalidstream(FILE* stream) {
  struct stat st;
  return stream && fstat(fileno(stream), &st) == 0 ? 1 : 0;
}

// ---- changes on disk -------------------------------------------------------

int32_t createdirpath(const char* path) {
  if (!path || !*path) return 0;
  std::string p = path;
  if (p.size() > static_cast<size_t>(QPATH_MAX)) return 0;
  // No network share exists here, so nothing below one can be created.
  if (p[0] == '\\' && p[1] == '\\') return 0;
  // lead is the length of the root, which is not itself created: 3 for "C:\a", 2 for "C:a", 1 for
  // "/a", 0 for "a".
  size_t lead = 0;
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':')
    lead = p.size() >= 3 && is_sep(p[2]) ? 3 : 2;
  else if (is_sep(p[0]))  // '/' too: a Linux path is rooted the same way
    lead = 1;
  std::string made = p.substr(0, lead);
  int32_t count = 0;
  size_t pos = lead;
  // One folder level per round. "C:\a\\b" tries "C:\a", skips the empty piece between the two
  // separators, then tries "C:\a\b".
  while (pos < p.size()) {
    size_t end = p.find_first_of("\\/", pos);
    if (end == std::string::npos) end = p.size();
    if (end > pos) {
      made.append(p, pos, end - pos);
      // A level that make_dir answers false for is not counted, but the walk goes on to the deeper
      // ones. The result is therefore the number of folders newly made, not a yes or no.
      if (qplat::make_dir(made.c_str())) ++count;
      made += '\\';
    }
    pos = end + 1;
  }
  return count;
}

namespace {

// The absolute source and target of a move (a folder target receives the
// source under its own name): -1 no source, 0 no target, 1 both made.
int32_t move_paths(const char* source, const char* target, std::string& from, std::string& to) {
  from = source && *source ? qplat::full_path(source) : "";
  if (from.empty() || !fileexists(from.c_str())) return -1;
  while (from.size() > 1 && from.back() == '/') from.pop_back();
  to = target && *target ? qplat::full_path(target) : "";
  if (to.empty()) return 0;
  // The added slash makes the next line append the source's name: "/tmp/a.txt" moved to the folder
  // "/home/x" ends as "/home/x/a.txt". A target already ending in '/' is treated alike, whether or
  // not the folder exists.
  if (isdirectory(to.c_str()) && to.back() != '/') to += '/';
  if (to.back() == '/') to += file_part_of(from.c_str());
  return 1;
}

}  // namespace

int32_t movefile(const char* source, const char* target, int32_t overwrite) {
  std::string from, to;
  int32_t paths = move_paths(source, target, from, to);
  // -1 and 0 from move_paths go straight to the caller, so a 0 can mean no target as well as a
  // failed move.
  if (paths < 1) return paths;
  if (fileexists(to.c_str()) && !overwrite) return -2;
  return qplat::move_noreplace(from.c_str(), to.c_str()) ? 1 : 0;
}

int32_t movefilereplace(const char* source, const char* target) {
  std::string from, to;
  int32_t paths = move_paths(source, target, from, to);
  if (paths < 1) return paths;
  return qplat::move_replace(from.c_str(), to.c_str()) ? 1 : 0;
}

int32_t writebuffile(const char* path, const char* buffer, int64_t n, int32_t replace) {
  if (!path || !*path || !buffer || n < 0) return 0;
  if (replace) {
    // A negative answer falls through to the plain write below; 0 and 1 are final.
    int32_t whole = qplat::replace_contents(path, buffer, static_cast<size_t>(n));
    if (whole >= 0) return whole;
  }
  FILE* f = qplat::open_file(path, replace ? "wb" : "ab+");
  if (!f) return 0;
  bool ok = std::fwrite(buffer, 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(f) != 0) ok = false;
  return ok ? 1 : 0;
}

// ---- reading files ---------------------------------------------------------

int64_t readwholefile(const char* path, char** buffer, int32_t maximum, const char* mode, int32_t retries) {
  if (!path || !*path || !buffer || std::strlen(path) > static_cast<size_t>(QPATH_MAX)) return 0;
  qplat::FileEntry e;
  if (!find_first(path, e)) return 0;
  int64_t size = static_cast<int64_t>(e.size);
  if (maximum > 0 && maximum < size) size = maximum;
  if (size <= 0) return 0;
  bool own = *buffer == nullptr;
  // A caller's block has room for `maximum` bytes and no more is known.
  if (!own && maximum < 1) return 0;
  // The block made here is one zeroed byte longer than the data, so the text in it is terminated.
  // A caller's block gets no closing zero.
  if (own) {
    if (static_cast<uint64_t>(size) >= static_cast<uint64_t>(SIZE_MAX)) return 0;
    *buffer = static_cast<char*>(std::calloc(static_cast<size_t>(size) + 1, 1));
    if (!*buffer) return 0;
  }
  FILE* f = open_retrying(path, mode && *mode ? mode : "rb", clamp_tries(retries), 1000);
  size_t got = f ? std::fread(*buffer, 1, static_cast<size_t>(size), f) : 0;
  if (f) std::fclose(f);
  if (got == 0) {
    // Only a block allocated here is freed; the caller's own stays with the caller.
    if (own) {
      std::free(*buffer);
      *buffer = nullptr;
    }
    return 0;
  }
  return size;
}

int32_t readfilelines(const char* path, char*** lines, int32_t* error, int32_t, const char* mode, const char* exclude,
                      int32_t keepblank, int32_t retries) {
  int32_t dummy;
  if (!error) error = &dummy;
  *error = 0;
  if (!path || !*path || !lines) {
    *error = 1;
    return 0;
  }
  *lines = nullptr;
  if (!fileexists(path)) {
    *error = 2;
    return 0;
  }
  FILE* f = open_retrying(path, mode && *mode ? mode : "r", clamp_tries(retries), 1000);
  if (!f) return 0;
  size_t exlen = exclude ? std::strlen(exclude) : 0;
  char** items = nullptr;
  int32_t count = 0, room = 0;
  LineReader reader(f);
  std::string line;
  while (reader.next(line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Tested after the line end is stripped, so a lone "\r\n" is blank, while a line of spaces is
    // not.
    if (line.empty() && !keepblank) continue;
    // exclude is a prefix with case ignored: "rem" drops "REM note" and "remote=1" alike.
    if (exlen && line.size() >= exlen && same_nocase(line.data(), exclude, exlen)) continue;
    if (count == room) {
      // The result goes to a separate pointer because a failed realloc leaves items valid; the
      // lines read so far are then still returned.
      char** grown = static_cast<char**>(std::realloc(items, (static_cast<size_t>(room) + 4096) * sizeof(char*)));
      if (!grown) break;
      items = grown;
      room += 4096;
    }
    char* copy = nullptr;
    if (!appendstr(&copy, line.c_str(), 0)) break;
    items[count++] = copy;
  }
  std::fclose(f);
  if (count == 0) {
    std::free(items);
    return 0;
  }
  // Gives back the unused part of the last 4096 slots. Should that fail, the larger block is still
  // good and is returned instead.
  char** exact = static_cast<char**>(std::realloc(items, static_cast<size_t>(count) * sizeof(char*)));
  *lines = exact ? exact : items;
  return count;
}

// ---- links and folders -------------------------------------------------------

// Shortcuts here are symbolic links.
char* ResolveShortcut(const char* path) {
  std::string target;
  if (!path || !*path || !qplat::link_target(path, target)) return nullptr;
  return qplat::sysstr_alloc(target);
}

int32_t resolvelnk(const char* path, char* out, int32_t size) {
  if (!path || !out) return 0;
  const char* ext = extpart(path);
  if (std::strlen(ext) != 4 || !same_nocase(ext, ".lnk", 4)) return 0;
  char* target = ResolveShortcut(path);
  if (!target) return 0;
  size_t n = qplat::sysstr_len(target);
  bool fits = size >= 0 && n <= static_cast<size_t>(size);
  if (fits) std::memcpy(out, target, n + 1);
  // The string from ResolveShortcut belongs to this function and is released whether or not it
  // fitted.
  qplat::sysstr_free(target);
  return fits ? 1 : 0;
}

char* getfolderpath(int32_t csidl) {
  std::string path;
  if (!qplat::special_folder(csidl, path) || path.empty()) return nullptr;
  // The caller owns this string and releases it with sysstr_free.
  return qplat::sysstr_alloc(path);
}

// ---- INI reading -------------------------------------------------------------

const char* iniread(const char* path, const char* section, const char* key) {
  // The returned pointer leads into this one shared text, so it holds only until a later call
  // finds a value. Callers copy what they want to keep, as inireadbool does.
  static std::string value;
  if (!path || !*path || !section || !*section || !key || !*key || !fileexists(path)) return nullptr;
  // Another program may be writing the file: 500 retries, 100 ms apart.
  FILE* f = open_retrying(path, "rb", 501, 100);
  if (!f) return nullptr;
  size_t keylen = std::strlen(key);
  bool inside = false;
  const char* found = nullptr;
  LineReader reader(f);
  std::string line;
  while (reader.next(line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty()) continue;
    if (!inside) {
      // "[ Main ]" has its bracket at 7 and gives "Main" after trimming. "[]" has it at 1 and is
      // passed over as nameless.
      size_t close = line[0] == '[' ? line.find(']') : std::string::npos;
      if (close == std::string::npos || close < 2) continue;
      std::string name = line.substr(1, close - 1);
      trim_set(name, " \t");
      inside = equal_nocase(name, section);
      continue;
    }
    // The next section's heading ends the search, so a second section of the same name is not
    // read.
    if (line[0] == '[') break;
    // Trailing spaces are gone and the line is not empty, so a character other than a space is
    // found.
    line.erase(0, line.find_first_not_of(' '));
    // The first '=' must stand right after the key, which also keeps "pathx=1" from matching
    // "path". Later ones belong to the value: "path=a=b" gives "a=b".
    if (line.find('=') != keylen || !same_nocase(line.data(), key, keylen)) continue;
    value = line.substr(keylen + 1);
    size_t semi = value.find(';');
    // A semicolon starts a remark, and the blanks around the value are trimmed only in that case:
    // "x= 5 ; old" gives "5", while "x= 5" keeps its leading space.
    if (semi != std::string::npos) {
      value.erase(semi);
      trim_set(value, " \t");
    }
    found = value.c_str();
    break;
  }
  std::fclose(f);
  return found;
}

int32_t inireadbool(const char* path, const char* section, const char* key, int32_t* flag) {
  if (flag) *flag = 0;
  const char* v = iniread(path, section, key);
  // The result says whether a value was there, and flag what it means: "no" returns 1 with flag 0,
  // a missing key returns 0 with flag 0.
  if (!v || !*v) return 0;
  std::string word = v;
  trim_set(word, "; \t\"");
  if (flag) *flag = equal_nocase(word, "yes") || equal_nocase(word, "1") || equal_nocase(word, "true") ? 1 : 0;
  return 1;
}
