// Files and paths on Linux for callers that write Windows paths: '\' and
// '/' both separate, a leading "C:" is the root (no other drive exists), a
// leading "\\" is a network path (none exists). Every routine leaves
// qplat::last_error() set on failure (platform/system.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qplat {

// Attribute bits of a directory entry, in the Windows numbering.
enum : uint32_t {
  ATTR_READONLY = 0x01,
  ATTR_HIDDEN = 0x02,
  ATTR_DIRECTORY = 0x10,
  ATTR_ARCHIVE = 0x20,
};

struct FileEntry {
  std::string name;        // the entry's name, no directory
  uint32_t attrib = 0;     // ATTR_* bits
  uint64_t size = 0;       // 0 for directories
  int64_t write_time = 0;  // seconds since 1970
  int64_t access_time = 0;
  int64_t change_time = 0;
  bool is_link = false;    // a symbolic link (the other fields describe its target)
  bool is_dir() const { return (attrib & ATTR_DIRECTORY) != 0; }
};

// The Linux form of a path text; false (and last error 3, 15 or 53) for an
// empty text, another drive or a network path.
bool native_path(const char* path, std::string& out);
// The absolute form, worked out on the text alone ("." and ".." resolved,
// separators as '/', a trailing separator kept); empty when the current
// directory cannot be had or the path is refused.
std::string full_path(const char* path);

// One entry, symbolic links followed; the name is the path's last component.
bool file_stat(const char* path, FileEntry& out);
// Every entry of a directory, "." and ".." included, sorted by name.
// Without details only the name and the directory and hidden bits are sure
// (no status call where the directory tells the kind).
bool list_dir(const char* dir, std::vector<FileEntry>& out, bool details = true);

// The status of a path, symbolic links followed. ctime is the birth time
// where the file system keeps one, else the change time.
struct FileStatus {
  uint64_t dev = 0, ino = 0;
  uint32_t mode = 0, nlink = 0, uid = 0, gid = 0;
  int64_t size = 0, atime = 0, mtime = 0, ctime = 0;
};
bool file_status(const char* path, FileStatus& out);
// Read (write false) or write permission as access(2) grants it.
bool can_access(const char* path, bool write);

// The current directory; empty (last error set) when it cannot be had.
std::string current_directory();
bool change_dir(const char* path);

// Opens like fopen, close-on-exec.
FILE* open_file(const char* path, const char* mode);
// Creates a new file with mode 0600; fails when anything of that name exists
// (a dangling link included).
bool create_exclusive(const char* path);
// One directory, mode 0777 less the umask.
bool make_dir(const char* path);
// Moves a file or directory without ever replacing the target: a no-replace
// rename, or for a file on another file system a copy and then a delete.
bool move_noreplace(const char* source, const char* target);

// A rename that never replaces the target and never copies: false across
// file systems (last error 17).
bool rename_noreplace(const char* source, const char* target);
// Moves over an existing target: a rename, or for a file on another file
// system a copy to a temporary name beside the target, a rename over it and
// the removal of the source.
bool move_replace(const char* source, const char* target);
// Copies a regular file, times and mode kept. Without replace the target is
// created exclusively; with it the copy is made under a temporary name in
// the target's folder and renamed over the target, so a failed copy leaves
// the old target whole. A copy onto the source itself is refused (32).
bool copy_file(const char* source, const char* target, bool replace);
// Writes n bytes as the whole new text of a regular file that is no link
// and has one name, or of a file that does not exist yet: under a temporary
// name in its folder, flushed to disk and then renamed over it, so a failed
// write (a full disk) leaves the old file whole and no temporary file behind.
// The file keeps its mode and, where this process may set it, its owner; a
// new file gets 0666 less the umask. 1 written, 0 failed; -1 for anything
// else (a link, a device, a file this process may not write, a folder that
// takes no temporary file), which the caller writes in place.
int32_t replace_contents(const char* path, const char* data, size_t n);
// Removes a file or a symbolic link itself (never a link's target); a
// directory is refused (5).
bool remove_file(const char* path);
// Removes an empty directory.
bool remove_dir(const char* path);

// 0 unknown, 1 no such root, 3 fixed: the kind of the drive named by a
// letter ('/' and '\' stand for the root of the one drive).
int32_t drive_type(char letter);
// Free bytes (available to this user) and total bytes of the file system
// holding the path.
bool disk_space(const char* path, uint64_t& free_bytes, uint64_t& total_bytes);

// The absolute target of a symbolic link (which need not exist); false when
// the path is no link.
bool link_target(const char* path, std::string& out);

// The profile writer of INI files: sets key=value in the first section of
// that name (names compared case-blind), a null value deletes the key, a
// null key the whole section; a new key goes after the last line of its
// section, a new section at the end, new lines end in CR LF, and every other
// line keeps its bytes. The new text goes to a temporary file beside the
// old one and is renamed over it, so a failure leaves the old file whole.
bool profile_write(const char* path, const char* section, const char* key, const char* value);

// Special folders by their Windows numbers (flags above 0xFF ignored), from
// the XDG folders: 0x00 and 0x10 desktop, 0x05 documents, 0x0D music,
// 0x0E videos, 0x15 templates, 0x27 pictures, 0x1A roaming data
// (~/.config), 0x1C local data (XDG_DATA_HOME or ~/.local/share), 0x28 the
// profile ($HOME). False for any other number or without a home.
bool special_folder(int32_t csidl, std::string& out);

}  // namespace qplat
