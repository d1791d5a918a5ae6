// Taking path texts apart and putting them together, on the text alone.
#include <cstddef>
#include <cstring>
#include <string>

#include "incw/paths.h"
#include "platform/files.h"

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_bare_drive(const char* p, size_t n) { return n == 2 && is_letter(p[0]) && p[1] == ':'; }

// The last '\', or when there is none the last '/'; -1 for neither.
std::ptrdiff_t last_backslash_first(const char* p) {
  // A '\' wins even when a '/' comes later: "a\b/c" answers 1, so its file part is "b/c".
  const char* s = std::strrchr(p, '\\');
  if (!s) s = std::strrchr(p, '/');
  return s ? s - p : -1;
}

// Copies n characters of src into out (QPATH_BUF bytes, already cleared)
// when they fit; a longer part leaves out empty.
char* put_part(char* out, const char* src, size_t n) {
  // Up to 260 characters leave the last of the 261 cleared bytes as the terminator.
  if (n <= static_cast<size_t>(QPATH_MAX)) std::memcpy(out, src, n);
  return out;
}

}  // namespace

char* pathup(char* path, int32_t n) {
  if (!path || !*path || n < 1) return path;
  size_t len = std::strlen(path);
  while (len && (path[len - 1] == ' ' || path[len - 1] == '\t')) --len;
  // Just one kind of separator is trimmed, chosen by the last character left after the blanks.
  char run = len && path[len - 1] == '/' ? '/' : '\\';
  while (len && path[len - 1] == run) --len;
  path[len] = 0;
  int32_t seen = 0;
  // Starts before the last character of the final component. "C:\a\b\" is trimmed to "C:\a\b";
  // with n = 1 the cut falls at index 4 and leaves "C:\a", with n = 2 it leaves "C:".
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(len) - 2; i >= 0; --i) {
    if (is_sep(path[i]) && ++seen == n) {
      path[i] = 0;
      return path;
    }
  }
  path[0] = 0;
  return path;
}

char* appendext(char* path, const char* extension, int32_t size) {
  if (!path || !*path || !extension || !*extension) return path;
  size_t len = std::strlen(path), elen = std::strlen(extension);
  bool point = extension[0] != '.';
  // The terminator needs a byte too: "a" with "txt" makes 5 characters and needs a size of at
  // least 6.
  if (size < 1 || len + point + elen >= static_cast<size_t>(size)) return path;
  if (point) path[len++] = '.';
  std::memcpy(path + len, extension, elen + 1);
  return path;
}

char* getextpart(const char* path, char* out) {
  if (!out) return out;
  std::memset(out, 0, QPATH_BUF);
  if (!path || !*path) return out;
  size_t len = std::strlen(path);
  // Searches backwards and stops at a separator, so a point in a folder name does not count:
  // "a.tar.gz" gives ".gz", "dir.d/file" gives nothing.
  for (size_t i = len; i-- > 0;) {
    if (is_sep(path[i])) break;
    if (path[i] == '.') return put_part(out, path + i, len - i);
  }
  if (path[len - 1] == '*') std::memcpy(out, ".*", 2);
  return out;
}

const char* extpart(const char* path) {
  // The answer is overwritten by the next extpart call. dirpart and filepart have buffers of their
  // own, so one result of each can be held at the same time.
  static char buf[QPATH_BUF];
  return getextpart(path, buf);
}

int32_t isroot(const char* path) {
  if (!path) return 0;
  if (is_sep(path[0]) && !path[1]) return 1;
  // "C:\" and "C:/" are roots, but "C:" alone is not.
  return std::strlen(path) == 3 && is_letter(path[0]) && path[1] == ':' && is_sep(path[2]) ? 1 : 0;
}

char* getdirpart(const char* path, char* out, int32_t size) {
  if (!out || size < 0) return out;
  std::memset(out, 0, static_cast<size_t>(size) + 1);
  if (!path || !*path) return out;
  size_t len = std::strlen(path);
  // A path of size characters or more leaves out empty rather than cut short.
  if (len >= static_cast<size_t>(size)) return out;
  if (!std::strcmp(path, ".") || !std::strcmp(path, "..")) {
    std::memcpy(out, path, len);
    return out;
  }
  std::ptrdiff_t sep = last_backslash_first(path);
  size_t n;
  if (sep >= 0)
    n = static_cast<size_t>(sep) + 1;
  else if (std::strchr(path, ':'))
    n = len;
  else
    return out;
  std::memcpy(out, path, n);
  bool drive = (n == 2 || (n == 3 && is_sep(out[2]))) && is_letter(out[0]) && out[1] == ':';
  // A root keeps its separator, since "C:" or an empty text would mean another place: "C:\a" gives
  // "C:\" and "/a" gives "/", while "C:\a\b" loses the final one and gives "C:\a".
  if (drive || (n == 1 && is_sep(out[0]))) return out;
  while (n && out[n - 1] == '\\') out[--n] = 0;
  while (n && out[n - 1] == '/') out[--n] = 0;
  return out;
}

const char* dirpart(const char* path) {
  static char buf[QPATH_BUF];
  // getdirpart clears size + 1 bytes, so QPATH_MAX is the largest size this buffer allows.
  return getdirpart(path, buf, QPATH_MAX);
}

char* getbasepart(const char* path, char* out) {
  if (!out) return out;
  std::memset(out, 0, QPATH_BUF);
  if (!path || !*path) return out;
  size_t len = std::strlen(path);
  char last = path[len - 1];
  if (is_sep(last) || last == ':') return out;
  std::ptrdiff_t i = static_cast<std::ptrdiff_t>(len) - 1;
  if (!std::strchr(path, '.')) {
    while (i >= 0 && !is_sep(path[i])) --i;
    return put_part(out, path + i + 1, len - static_cast<size_t>(i + 1));
  }
  // Back to the last point or separator, then on to the ':' or separator
  // before it: the characters between are the base name.
  while (i >= 0 && path[i] != '.' && !is_sep(path[i])) --i;
  // In "C:\a\b.txt" i stops at the point, index 6, and j at the separator, index 4, so the one
  // character between, "b", is copied. "a.tar.gz" gives "a.tar".
  std::ptrdiff_t j = i - 1;
  while (j >= 0 && path[j] != ':' && !is_sep(path[j])) --j;
  return put_part(out, path + j + 1, static_cast<size_t>(i - j - 1));
}

char* getfilepart(const char* path, char* out) {
  if (!out) return out;
  std::memset(out, 0, QPATH_BUF);
  if (!path || !*path) return out;
  // Without a separator the -1 becomes offset 0 and the whole path is the name.
  const char* name = path + last_backslash_first(path) + 1;
  // "." and ".." name folders, not files, so "a/.." has no file part.
  if (!std::strcmp(name, ".") || !std::strcmp(name, "..")) return out;
  return put_part(out, name, std::strlen(name));
}

const char* filepart(const char* path) {
  static char buf[QPATH_BUF];
  return getfilepart(path, buf);
}

int32_t haswildcard(const char* text) { return text && std::strpbrk(text, "*?") ? 1 : 0; }

char* addtrailslash(char* path, char separator, int32_t size) {
  if (!path || !*path) return path;
  size_t len = std::strlen(path);
  // A separator after a bare drive would change its meaning, from the drive's current folder to
  // its root.
  if (is_bare_drive(path, len) || is_sep(path[len - 1])) return path;
  if (size < 1 || len + 1 >= static_cast<size_t>(size)) return path;
  path[len] = separator;
  path[len + 1] = 0;
  return path;
}

void cuttrailseps(std::string& path) {
  // The first keep characters are never cut: "C:\\\" ends as "C:\" and "///" as "/".
  size_t keep = path.size() >= 3 && is_letter(path[0]) && path[1] == ':' && is_sep(path[2]) ? 3 : 1;
  while (path.size() > keep && is_sep(path.back())) path.pop_back();
}

char* fullpath(const char* path, char* out) {
  if (!path || !*path || !out) return out;
  std::memset(out, 0, QPATH_MAX);
  std::string full = qplat::full_path(path);
  // Room is left for the terminator, so at most 259 characters are copied; a longer result leaves
  // out empty.
  if (full.size() < static_cast<size_t>(QPATH_MAX)) std::memcpy(out, full.data(), full.size());
  return out;
}
