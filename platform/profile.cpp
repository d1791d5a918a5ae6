// The INI profile writer. Lines are taken as the INI reader takes them:
// split at LF, trailing blanks, CR and LF left out when they are compared.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"

namespace qplat {

namespace {

// Folds ASCII letters only; other bytes must match exactly. The length test comes first, so the
// loop can index both strings up to n.
bool same_nocase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

// Spaces, CR and LF go, tabs stay: "a=1 \r\n" gives "a=1".
std::string content_of(const std::string& line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  return line.substr(0, end);
}

// The name of a section header line, or false.
bool header_name(const std::string& content, std::string& name) {
  if (content.empty() || content[0] != '[') return false;
  size_t close = content.find(']');
  // A close below 2 means "[]", which is no header. "[ ]" passes with an empty name, which matches
  // no section since profile_write refuses an empty one.
  if (close == std::string::npos || close < 2) return false;
  name = content.substr(1, close - 1);
  size_t a = name.find_first_not_of(" \t"), z = name.find_last_not_of(" \t");
  name = a == std::string::npos ? std::string() : name.substr(a, z - a + 1);
  return true;
}

// The first '=' must stand right behind the key: for "Key", "  Key=1" matches (start 2, '=' at 5)
// but "Key =1" does not.
bool is_key_line(const std::string& content, const char* key) {
  size_t start = content.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  size_t n = std::strlen(key);
  return content.find('=', start) == start + n && same_nocase(content.substr(start, n), key);
}

// A missing file succeeds with exists false and no text, so the caller can create it. Other
// failures answer false, so a file that could not be read is not overwritten.
bool read_all(const std::string& path, std::string& text, bool& exists) {
  exists = false;
  FILE* f = open_file(path.c_str(), "rb");
  if (!f) return errno == ENOENT;
  exists = true;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// Writes the text beside the file and renames it over the file.
bool replace_file(const std::string& path, const std::string& text, mode_t mode) {
  // The temporary file goes into the target's own directory, because rename cannot cross file
  // systems: "/a/b.ini" uses "/a", a bare "b.ini" uses ".".
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = dir + "/.profile-XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp creates the file for its owner alone, so the wanted mode is set here; fchmod is not
  // cut down by the umask.
  bool ok = fchmod(fd, mode) == 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // close stands first so that the descriptor is released after a failed write too; its own error
  // also stops the rename.
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

}  // namespace

// A null key deletes the section, a null value deletes the key, and otherwise the key is set.
// Deleting something absent succeeds without touching the file.
bool profile_write(const char* path, const char* section, const char* key, const char* value) {
  std::string file;
  if (!section || !*section || !native_path(path, file)) return false;
  // Through a link the file it names is changed.
  char resolved[PATH_MAX];
  // Without this the rename would replace the link itself. For a file that does not exist yet
  // realpath fails and the path stays as it is.
  if (realpath(file.c_str(), resolved)) file = resolved;
  std::string text;
  bool exists;
  if (!read_all(file, text, exists)) return false;

  std::vector<std::string> lines;
  // Each line keeps its LF, so joining the lines again gives back untouched ones byte for byte.
  for (size_t pos = 0; pos < text.size();) {
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  // The first section of the name: its header and the end of its lines.
  size_t header = lines.size(), end = lines.size(), found = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string content = content_of(lines[i]), name;
    if (header == lines.size()) {
      if (header_name(content, name) && same_nocase(name, section)) header = i;
      continue;
    }
    if (!content.empty() && content[0] == '[') {
      end = i;
      break;
    }
    if (key && found == lines.size() && is_key_line(content, key)) found = i;
  }

  if (!key) {
    if (header == lines.size()) return true;
    lines.erase(lines.begin() + static_cast<long>(header), lines.begin() + static_cast<long>(end));
  } else if (!value) {
    if (found == lines.size()) return true;
    lines.erase(lines.begin() + static_cast<long>(found));
  } else if (found != lines.size()) {
    const std::string& old = lines[found];
    // The old line's ending is carried over: "k=1\n" becomes "k=2\n", and a last line without an
    // ending stays without one.
    size_t body = old.size();
    while (body > 0 && (old[body - 1] == '\r' || old[body - 1] == '\n')) --body;
    lines[found] = std::string(key) + "=" + value + old.substr(body);
  } else {
    std::string entry = std::string(key) + "=" + value + "\r\n";
    size_t at = lines.size();
    if (header != lines.size()) {
      // After the section's last line that holds anything.
      at = header + 1;
      // With the header at 0, a key at 1, a blank at 2 and the next header at 3, at becomes 2, so
      // the blank still parts the sections.
      for (size_t i = header + 1; i < end; ++i)
        if (!content_of(lines[i]).empty()) at = i + 1;
    } else {
      entry = "[" + std::string(section) + "]\r\n" + entry;
    }
    // A last line without LF would run into the new entry, so it is ended first.
    if (at > 0 && !lines[at - 1].empty() && lines[at - 1].back() != '\n') lines[at - 1] += "\r\n";
    lines.insert(lines.begin() + static_cast<long>(at), entry);
  }

  std::string out;
  for (const std::string& l : lines) out += l;
  if (!exists && out.empty()) return true;
  mode_t mode;
  struct stat st;
  if (exists && stat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so the old value is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return replace_file(file, out, mode);
}

}  // namespace qplat
