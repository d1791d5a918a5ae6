// System services: the kernel's version, the last error in the Windows
// numbering, the user and the rights, memory figures, the event
// pump, and byte strings handed to callers ("system strings").
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qplat {

// ---- system strings -----------------------------------------------------
// A copy of n bytes plus a terminator, with the byte count kept in front of
// the text; the caller releases it with sysstr_free. Null on a failed
// allocation.
char* sysstr_alloc(const char* bytes, size_t n);
char* sysstr_alloc(const std::string& text);
void sysstr_free(char* s);
size_t sysstr_len(const char* s);

// ---- last error -----------------------------------------------------------
// Windows error numbers that the stand-ins report.
enum : int32_t {
  ERR_SUCCESS = 0,
  ERR_INVALID_FUNCTION = 1,
  ERR_FILE_NOT_FOUND = 2,
  ERR_PATH_NOT_FOUND = 3,
  ERR_TOO_MANY_OPEN_FILES = 4,
  ERR_ACCESS_DENIED = 5,
  ERR_INVALID_HANDLE = 6,
  ERR_NOT_ENOUGH_MEMORY = 8,
  ERR_INVALID_DRIVE = 15,
  ERR_NOT_SAME_DEVICE = 17,
  ERR_WRITE_PROTECT = 19,
  ERR_GEN_FAILURE = 31,
  ERR_SHARING_VIOLATION = 32,
  ERR_BAD_NETPATH = 53,
  ERR_FILE_EXISTS = 80,
  ERR_INVALID_PARAMETER = 87,
  ERR_BROKEN_PIPE = 109,
  ERR_DISK_FULL = 112,
  ERR_DIR_NOT_EMPTY = 145,
  ERR_BUSY = 170,
  ERR_ALREADY_EXISTS = 183,
  ERR_FILENAME_EXCED_RANGE = 206,
  ERR_NO_MORE_FILES = 18,
  ERR_IO_DEVICE = 1117,
  ERR_NONE_MAPPED = 1332,
  ERR_CANT_RESOLVE_FILENAME = 1921,
};

// The calling thread's last error, as the stand-ins leave it.
int32_t last_error();
void set_last_error(int32_t code);
// errno in the Windows numbering. EEXIST answers `exists`: 80 where a file
// was being created, 183 where a directory or a move target already exists.
int32_t error_from_errno(int e, int32_t exists = ERR_FILE_EXISTS);
// set_last_error(error_from_errno(errno, exists)); answers the code.
int32_t set_error_from_errno(int32_t exists = ERR_FILE_EXISTS);
// The text of an error number without a final point or line end; null for a
// number that has no text.
const char* error_text(int32_t code);

// ---- version, user, rights -----------------------------------------------
// Major, minor and third number of the running kernel (uname's release).
bool os_version(int32_t& major, int32_t& minor, int32_t& build);
// The effective user's name (password database, else $USER); empty when
// neither knows it.
std::string user_name();
// Effective uid 0.
bool is_elevated();
// uid 0, or a member of the group sudo or wheel.
bool is_admin();
// "S-1-22-1-" and the uid of an account; false for an unknown account.
bool account_id(const char* account, std::string& out);

// ---- memory --------------------------------------------------------------
// Resident bytes of a process; -1 when the process cannot be read.
int64_t resident_bytes(int32_t pid);
// Private resident kilobytes of a process (0: this one); -1 when the process
// cannot be read.
int64_t private_resident_kb(int32_t pid);

// ---- machine --------------------------------------------------------------
// Byte counts of the machine's memory: physical from /proc/meminfo (total and
// available), the page file as physical memory plus swap, and the virtual
// address space as its limit (RLIMIT_AS, else 2^47) less what is mapped.
struct MemoryFigures {
  uint64_t total_phys = 0, avail_phys = 0;
  uint64_t total_page = 0, avail_page = 0;
  uint64_t total_virtual = 0, avail_virtual = 0;
};
bool memory_status(MemoryFigures& out);
// The host's name; empty when it cannot be read.
std::string host_name();
// An interface other than loopback is up and running.
bool is_networked();
// Monitors of the X display (RandR monitors, else one per screen); 0 when
// no display can be opened.
int32_t monitor_count();

// ---- event pump ----------------------------------------------------------
// Dispatches what is pending without blocking; the window layer installs its
// dispatcher when it opens the display. Until then there is nothing to pump.
void set_event_pump(void (*pump)());
// A second connection's pump, run after the first.
void set_extra_event_pump(void (*pump)());
void pump_events();

}  // namespace qplat
