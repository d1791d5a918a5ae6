#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace qplat {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "." and ".." resolved on the text; abs begins with '/'.
std::string lexical_normal(const std::string& abs) {
  // Works on the text alone, without asking whether a part is a link. "/a/./b/../c" gives "/a/c";
  // empty parts vanish, and ".." at the root has nothing to remove.
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= abs.size()) {
    size_t end = abs.find('/', pos);
    if (end == std::string::npos) end = abs.size();
    std::string part = abs.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  return out;
}

std::string current_dir() {
  std::string buf(256, '\0');
  // ERANGE means the buffer was too small, so it doubles until the path fits; any other failure
  // sets the last error and gives an empty string.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) {
      set_error_from_errno();
      return "";
    }
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

// HOME counts only when absolute; otherwise the user database decides. Empty when neither knows a
// home.
std::string home_dir() {
  const char* env = std::getenv("HOME");
  if (env && *env == '/') return env;
  struct passwd* pw = getpwuid(getuid());  // one thread; only the home is taken
  return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Turns a stat result into an entry. Read-only means that the owner's write bit is missing,
// whoever is asking. Names starting with a dot are hidden, except "." and "..". is_link is left
// for the caller to set.
void fill_entry(const std::string& name, const struct stat& st, FileEntry& out) {
  out.name = name;
  out.attrib = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) out.attrib |= ATTR_READONLY;
  if (name.size() > 1 && name[0] == '.' && name != "..") out.attrib |= ATTR_HIDDEN;
  out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out.write_time = st.st_mtime;
  out.access_time = st.st_atime;
  out.change_time = st.st_ctime;
}

// Writes all n bytes; errno tells the failure.
bool write_all(int fd, const char* data, size_t n) {
  for (size_t done = 0; done < n;) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

// Copies the bytes of in to out, 64 KiB at a time; then the source's times
// and mode. errno tells the failure.
bool copy_data(int in, int out, const struct stat& st) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!write_all(out, buf, static_cast<size_t>(n))) return false;
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  futimens(out, times);
  fchmod(out, st.st_mode & 07777);
  return true;
}

// Opens a regular file for copying; EXDEV for anything else, so a move of a
// folder or a pipe across file systems fails.
int open_source(const std::string& from, struct stat& st) {
  // Not blocking: opening a pipe would wait for a writer.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return -1;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    errno = EXDEV;
    return -1;
  }
  // The flag was needed only for the open; reads then behave as usual.
  fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  return in;
}

// Closes out after a copy; on failure removes what was written.
bool finish_copy(int in, int out, bool ok, const std::string& written) {
  // Saved first, because the close and unlink calls below may overwrite the reason copy_data
  // failed.
  int e = errno;
  // Some file systems report a write error only at close, so a failed close makes the copy fail
  // too.
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  ::close(in);
  if (!ok) {
    ::unlink(written.c_str());
    errno = e;
  }
  return ok;
}

// A regular file copied to a target that must not exist yet.
bool copy_to_new(const std::string& from, const std::string& to) {
  struct stat st;
  int in = open_source(from, st);
  if (in < 0) return false;
  // O_EXCL makes the check and the creation one step; an existing target, even a dangling link, is
  // refused and left untouched.
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  return finish_copy(in, out, copy_data(in, out, st), to);
}

// A new file of mode 0600 under a temporary name in the folder of path; -1
// with errno set when none can be made there.
int temp_beside(const std::string& path, const char* prefix, std::string& temp) {
  size_t slash = path.rfind('/');
  temp = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + prefix + "XXXXXX";
  return mkostemp(temp.data(), O_CLOEXEC);
}

// Removes a file left half made, keeping errno.
void discard(const std::string& temp) {
  int e = errno;
  ::unlink(temp.c_str());
  errno = e;
}

// A regular file copied under a temporary name beside the target and then
// renamed over it: the old target stays whole until the copy is complete.
bool copy_over(const std::string& from, const std::string& to) {
  struct stat st;
  int in = open_source(from, st);
  if (in < 0) return false;
  std::string temp;
  int out = temp_beside(to, ".quelt-copy-", temp);
  if (out < 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  if (!finish_copy(in, out, copy_data(in, out, st), temp)) return false;
  if (::rename(temp.c_str(), to.c_str()) != 0) {
    discard(temp);
    return false;
  }
  return true;
}

// Renames without replacing; across file systems the file is copied and the
// source removed when copy is set.
bool noreplace(const std::string& from, const std::string& to, bool copy) {
  // With RENAME_NOREPLACE the kernel checks and renames in one step, so no target can appear in
  // between.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  bool ok = false;
  struct stat st;
  if (errno == EXDEV) {
    // The source goes only after a complete copy. With copy false errno is still EXDEV, and that
    // is what gets reported.
    ok = copy && copy_to_new(from, to) && ::unlink(from.c_str()) == 0;
  } else if (errno == EINVAL || errno == ENOSYS) {
    // File systems without the no-replace rename: a hard link cannot replace
    // either; where links are refused the target is checked just before.
    if (::link(from.c_str(), to.c_str()) == 0)
      ok = ::unlink(from.c_str()) == 0;
    else if (errno == EEXIST)
      ;
    else if (::lstat(to.c_str(), &st) == 0)
      errno = EEXIST;
    else if (errno == ENOENT)
      ok = ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (!ok) set_error_from_errno(ERR_ALREADY_EXISTS);
  return ok;
}

// The value of a line NAME="..." of the XDG user-dirs file, $HOME expanded.
std::string user_dir(const char* name, const std::string& home, const std::string& config) {
  std::string path = config + "/user-dirs.dirs";
  FILE* f = std::fopen(path.c_str(), "re");
  std::string found;
  if (f) {
    char* line = nullptr;
    size_t cap = 0;
    std::string key = std::string(name) + "=\"";
    while (getline(&line, &cap, f) > 0) {
      std::string l = line;
      if (l.compare(0, key.size(), key) != 0) continue;
      size_t end = l.find('"', key.size());
      if (end == std::string::npos) continue;
      std::string v = l.substr(key.size(), end - key.size());
      if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
      if (!v.empty() && v[0] == '/') found = v;
    }
    std::free(line);
    std::fclose(f);
  }
  return found;
}

// A relative value in the variable is ignored, as if it were not set.
std::string xdg_base(const char* var, const std::string& home, const char* fallback) {
  const char* env = std::getenv(var);
  if (env && *env == '/') return env;
  return home + fallback;
}

}  // namespace

namespace {

// A system call on the Linux form of a path, its failure in the last error.
bool on_native(const char* path, int (*call)(const char*)) {
  std::string p;
  if (!native_path(path, p)) return false;
  if (call(p.c_str()) != 0) {
    set_error_from_errno();
    return false;
  }
  return true;
}

}  // namespace

// Changes only the form of the path; nothing is looked up on disk. "C:\dir\a.txt" becomes
// "/dir/a.txt", and a plain "C:" becomes "/". On failure out is left as it was.
bool native_path(const char* path, std::string& out) {
  if (!path || !*path) {
    set_last_error(ERR_PATH_NOT_FOUND);
    return false;
  }
  // Checked before the backslashes are turned, as afterwards a network path would look like one
  // with two slashes.
  if (path[0] == '\\' && path[1] == '\\') {
    set_last_error(ERR_BAD_NETPATH);
    return false;
  }
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && is_letter(p[0]) && p[1] == ':') {
    if (p[0] != 'c' && p[0] != 'C') {
      set_last_error(ERR_PATH_NOT_FOUND);
      return false;
    }
    size_t start = p.find_first_not_of('/', 2);
    // The path after the drive is always taken from the root, so "c:dir" gives "/dir".
    p = "/" + (start == std::string::npos ? std::string() : p.substr(start));
  }
  out = std::move(p);
  return true;
}

std::string full_path(const char* path) {
  std::string p;
  if (!native_path(path, p)) return "";
  // lexical_normal drops a final slash, so it is noted here and put back; the root already ends in
  // one.
  bool trailing = p.size() > 1 && p.back() == '/';
  if (p[0] != '/') {
    std::string cwd = current_dir();
    if (cwd.empty()) return "";
    p = cwd + "/" + p;
  }
  std::string out = lexical_normal(p);
  if (trailing && out != "/") out += '/';
  return out;
}

bool file_stat(const char* path, FileEntry& out) {
  std::string p;
  if (!native_path(path, p)) return false;
  struct stat st, lst;
  // A dangling link is still an entry, as in a listing: the link itself.
  bool found = ::stat(p.c_str(), &st) == 0;
  // The lstat below may change errno, and the error to report is the one from stat.
  int e = errno;
  bool link = ::lstat(p.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  if (!found && !link) {
    errno = e;
    set_error_from_errno();
    return false;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  // The name is the last part of the path; the root has none and keeps "/". Size and times are
  // those of the link's target, or of the link itself when it dangles.
  fill_entry(slash == std::string::npos || p.size() == 1 ? p : p.substr(slash + 1), found ? st : lst, out);
  out.is_link = link;
  return true;
}

// Lists every name readdir gives, "." and ".." included. Without details, plain files and folders
// cost no stat call, and their size, times and read-only flag are not filled in.
bool list_dir(const char* dir, std::vector<FileEntry>& out, bool details) {
  out.clear();
  std::string p;
  if (!native_path(dir, p)) return false;
  DIR* d = opendir(p.c_str());
  if (!d) {
    set_error_from_errno();
    return false;
  }
  int fd = dirfd(d);
  while (struct dirent* e = readdir(d)) {
    FileEntry entry;
    // Without details the kind the directory itself records is enough.
    if (!details && (e->d_type == DT_REG || e->d_type == DT_DIR)) {
      entry.name = e->d_name;
      entry.attrib = e->d_type == DT_DIR ? ATTR_DIRECTORY : ATTR_ARCHIVE;
      if (entry.name.size() > 1 && entry.name[0] == '.' && entry.name != "..") entry.attrib |= ATTR_HIDDEN;
      out.push_back(std::move(entry));
      continue;
    }
    struct stat st;
    bool link = e->d_type == DT_LNK;
    // Some file systems do not record the kind; only then is an extra call needed to see whether
    // the name is a link.
    if (e->d_type == DT_UNKNOWN && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) link = S_ISLNK(st.st_mode);
    // A dangling link is still an entry: report the link itself.
    if (fstatat(fd, e->d_name, &st, 0) != 0 && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    fill_entry(e->d_name, st, entry);
    entry.is_link = link;
    out.push_back(std::move(entry));
  }
  closedir(d);
  // By byte value, so "B" comes before "a", and the order does not depend on the locale or the
  // file system.
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return true;
}

bool file_status(const char* path, FileStatus& out) {
  std::string p;
  if (!native_path(path, p)) return false;
  struct statx sx;
  if (statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    set_error_from_errno();
    return false;
  }
  out.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  out.ino = sx.stx_ino;
  out.mode = sx.stx_mode;
  out.nlink = sx.stx_nlink;
  out.uid = sx.stx_uid;
  out.gid = sx.stx_gid;
  out.size = static_cast<int64_t>(sx.stx_size);
  out.atime = sx.stx_atime.tv_sec;
  out.mtime = sx.stx_mtime.tv_sec;
  // The creation time where the file system reports one, else the time of the last status change.
  out.ctime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return true;
}

bool can_access(const char* path, bool write) {
  std::string p;
  if (!native_path(path, p)) return false;
  // access checks with the real user's rights, not the effective ones.
  if (::access(p.c_str(), write ? W_OK : R_OK) != 0) {
    set_error_from_errno();
    return false;
  }
  return true;
}

std::string current_directory() { return current_dir(); }

bool change_dir(const char* path) { return on_native(path, ::chdir); }

FILE* open_file(const char* path, const char* mode) {
  std::string p;
  if (!mode || !native_path(path, p)) return nullptr;
  // The added "e" closes the file on exec, so child programs do not inherit it: "rb" opens as
  // "rbe".
  std::string m = std::string(mode) + "e";
  FILE* f = std::fopen(p.c_str(), m.c_str());
  if (!f) set_error_from_errno();
  return f;
}

bool create_exclusive(const char* path) {
  std::string p;
  if (!native_path(path, p)) return false;
  // Leaves an empty file that only its owner may read and write; a link in its place is refused
  // rather than followed.
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    set_error_from_errno(ERR_FILE_EXISTS);
    return false;
  }
  ::close(fd);
  return true;
}

bool make_dir(const char* path) {
  std::string p;
  if (!native_path(path, p)) return false;
  if (::mkdir(p.c_str(), 0777) != 0) {
    set_error_from_errno(ERR_ALREADY_EXISTS);
    return false;
  }
  return true;
}

bool move_noreplace(const char* source, const char* target) {
  std::string from, to;
  if (!native_path(source, from) || !native_path(target, to)) return false;
  return noreplace(from, to, true);
}

bool rename_noreplace(const char* source, const char* target) {
  std::string from, to;
  if (!native_path(source, from) || !native_path(target, to)) return false;
  return noreplace(from, to, false);
}

bool move_replace(const char* source, const char* target) {
  std::string from, to;
  if (!native_path(source, from) || !native_path(target, to)) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Only a move between file systems is copied; the source is unlinked once the new target is in
  // place.
  bool ok = errno == EXDEV && copy_over(from, to) && ::unlink(from.c_str()) == 0;
  if (!ok) set_error_from_errno(ERR_ALREADY_EXISTS);
  return ok;
}

bool copy_file(const char* source, const char* target, bool replace) {
  std::string from, to;
  if (!native_path(source, from) || !native_path(target, to)) return false;
  struct stat a, b;
  // Compared by device and inode, so a second hard link or a symbolic link to the source is
  // recognised under another name.
  if (::stat(from.c_str(), &a) == 0 && ::stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    // Opening the target for writing would cut the source.
    set_last_error(ERR_SHARING_VIOLATION);
    return false;
  }
  bool ok = replace ? copy_over(from, to) : copy_to_new(from, to);
  if (!ok) set_error_from_errno();
  return ok;
}

int32_t replace_contents(const char* path, const char* data, size_t n) {
  std::string p;
  if (!native_path(path, p)) return -1;
  struct stat st;
  bool exists = ::lstat(p.c_str(), &st) == 0;
  // A file this process may not write stays refused, as an open would refuse it.
  if (exists ? !S_ISREG(st.st_mode) || st.st_nlink > 1 || faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0
             : errno != ENOENT)
    return -1;
  std::string temp;
  int fd = temp_beside(p, ".quelt-write-", temp);
  if (fd < 0) return -1;
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    // Before the mode, since a change of owner clears the set-id bits. A
    // refusal (only root may give a file away) leaves the file this user's.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0 && write_all(fd, data, n) && fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), p.c_str()) == 0) return 1;
  discard(temp);
  set_error_from_errno();
  return 0;
}

bool remove_file(const char* path) { return on_native(path, ::unlink); }

bool remove_dir(const char* path) { return on_native(path, ::rmdir); }

int32_t drive_type(char letter) {
  if (!letter) return 0;
  // Only the letter c and the two slashes give 3, matching native_path, which accepts no other
  // drive.
  return letter == 'c' || letter == 'C' || letter == '/' || letter == '\\' ? 3 : 1;
}

bool disk_space(const char* path, uint64_t& free_bytes, uint64_t& total_bytes) {
  std::string p;
  if (!native_path(path, p)) return false;
  struct statvfs vs;
  if (statvfs(p.c_str(), &vs) != 0) {
    set_error_from_errno();
    return false;
  }
  // Counts the blocks open to ordinary users, leaving out the reserve for root. Widened before
  // multiplying so that large disks do not overflow.
  free_bytes = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
  total_bytes = static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize;
  return true;
}

// Follows one link only: if the target is itself a link, that link's path is the answer. The
// target need not exist.
bool link_target(const char* path, std::string& out) {
  std::string p;
  if (!native_path(path, p)) return false;
  struct stat st;
  if (::lstat(p.c_str(), &st) != 0) {
    set_error_from_errno();
    return false;
  }
  if (!S_ISLNK(st.st_mode)) {
    set_last_error(ERR_INVALID_PARAMETER);
    return false;
  }
  // The extra byte lets a complete target leave room, which proves it was not cut. Some links
  // report size 0 and start with 256.
  std::string buf(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 256, '\0');
  for (;;) {
    ssize_t n = ::readlink(p.c_str(), buf.data(), buf.size());
    if (n < 0) {
      set_error_from_errno();
      return false;
    }
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      break;
    }
    buf.resize(buf.size() * 2);
  }
  if (buf.empty()) return false;
  // A relative target counts from the link's folder: "../c" in the link "/a/b/l" becomes
  // "/a/b/../c" and then "/a/c".
  if (buf[0] != '/') {
    std::string dir = full_path(p.c_str());
    dir = dir.substr(0, dir.rfind('/') + 1);
    buf = dir + buf;
  }
  out = lexical_normal(buf);
  return true;
}

bool special_folder(int32_t csidl, std::string& out) {
  std::string home = home_dir();
  if (home.empty()) return false;
  std::string config = xdg_base("XDG_CONFIG_HOME", home, "/.config");
  struct UserDir {
    int32_t csidl;
    const char* var;
    const char* fallback;
  };
  static const UserDir kUserDirs[] = {
      {0x00, "XDG_DESKTOP_DIR", "/Desktop"},     {0x10, "XDG_DESKTOP_DIR", "/Desktop"},
      {0x05, "XDG_DOCUMENTS_DIR", "/Documents"}, {0x0D, "XDG_MUSIC_DIR", "/Music"},
      {0x0E, "XDG_VIDEOS_DIR", "/Videos"},       {0x15, "XDG_TEMPLATES_DIR", "/Templates"},
      {0x27, "XDG_PICTURES_DIR", "/Pictures"},
  };
  // Only the low byte selects the folder; higher bits are ignored.
  switch (csidl & 0xFF) {
    case 0x1A: out = config; return true;
    case 0x1C: out = xdg_base("XDG_DATA_HOME", home, "/.local/share"); return true;
    case 0x28: out = home; return true;
    default: break;
  }
  for (const UserDir& d : kUserDirs) {
    if (d.csidl != (csidl & 0xFF)) continue;
    out = user_dir(d.var, home, config);
    // Used when the user's file is missing or has no usable line; the folder is not checked for
    // existence.
    if (out.empty()) out = home + d.fallback;
    return true;
  }
  set_last_error(ERR_FILE_NOT_FOUND);
  return false;
}

}  // namespace qplat
