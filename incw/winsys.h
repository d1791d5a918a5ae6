// System services for the commands and the start-up: version, last error,
// user and rights, clipboard, message pumping, network information (never
// available), wave sounds, memory figures and temporary file names.
//
// "System strings" come from qplat::sysstr_alloc and go back through
// qplat::sysstr_free (platform/system.h); heapstr results through freestr.
// Truth answers are -1 (true) and 0 where a routine says so.
#pragma once
#include <cstddef>
#include <cstdint>

#include "incw/heapstr.h"

// ---- version ----------------------------------------------------------------

struct WinVersionInfo {
  uint32_t size;  // sizeof(WinVersionInfo), set by GetRtlVersion
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform_id;  // 2: the NT family
};

// Clears and fills the record; 1 on success, 0 when the version cannot be read.
int32_t GetRtlVersion(WinVersionInfo* info);
int32_t GetWinMajor();
int32_t GetWinMinor();
int32_t GetWinBuild();
// The service-pack text (always empty here) from major 5 on; null below 5 or
// when the version cannot be read.
const char* GetWinCSD();
// "major.minor" ("%1.1i.%2.2i" below major 5); "0.0" when unknown. Static.
const char* GetWinVersionText();
char* GetWinVersionBstr();
// Fills the three numbers and answers 1; 0 when nothing can be read.
int32_t GetRealWinVersion(int32_t* major, int32_t* minor, int32_t* third);
// The marketing name: no name fits this system, so always "Unknown Version".
const char* GetWinVersionName();

// ---- errors, user, rights -------------------------------------------------

// Prints "GetLastError(%li) [%s]\n", or with msgbox set shows the caller's
// text with the code in a message box captioned with the error's text.
void ShowLastError(const char* text, int32_t msgbox);
// The text of an error number (the last error for 0) without trailing CR,
// LF and points, as a new heapstr; "Internet extended error" for 12003;
// null for a number without a text.
char* GetErrorText(int32_t code);
char* GetUserNameBstr();
int32_t IsWow64();
int32_t IsElevated();
int32_t IsAdmin();
// Resets the console attribute; 1 when already elevated, else 0: the program
// is never started again.
int32_t RunElevated(void* owner, int32_t argc, char** argv);
// The account's identifier text as a new heapstr; null for an unknown account.
char* GetAccountSid(const char* account);

// ---- clipboard, keys, messages ----------------------------------------------

// The clipboard's text as a system string; null when it holds nothing or an
// empty text.
char* GetClipboardText();
int32_t ClearClipboard();
// -1 on success, 0 for an empty text; append adds to the text already there.
int32_t SetClipboardText(const char* text, int32_t append);
int32_t IsClipboardEmpty();
// Puts a picture of the whole screen on the clipboard, as the key does on
// Windows; does nothing without a display.
void PressPrintScreen();
// Dispatches every pending message of the process's windows.
void DoEvents();

// ---- network information ----------------------------------------------------

struct NetworkParams {
  char* host_name;
  char* domain_name;
  char* dns1;
  char* dns2;
  char* dns3;
  int32_t node_type;
  int32_t routing_enabled;
  int32_t proxy_enabled;
  int32_t dns_enabled;
};

struct AdapterInfo {
  char* address;
  char* mask;
  int32_t count;
  int32_t index;
  char* name;
  char* description;
  char* mac;
  int32_t type;
  char* gateway;
  int32_t dhcp_enabled;
  char* dhcp_server;
  int32_t have_wins;
  char* wins_primary;
  char* wins_secondary;
};

// Both answer 2: the information is not available.
int32_t ReadNetworkParams(NetworkParams* params);
int32_t ReadAdapterInfo(AdapterInfo* info, int32_t index);
void FreeNetworkParams(NetworkParams* params);
void FreeAdapterInfo(AdapterInfo* info);
int32_t CountAdapters();

// ---- sound, memory, temporary names ---------------------------------------

// Plays a wave sound without waiting: the file named by `sound` when isfile
// is set, else the wave image of `size` bytes at `sound` (an image without
// its size is refused). loop repeats until stopped. A null or empty sound
// stops the sound playing and answers 0. -1 when the sound was accepted.
int32_t PlayWave(const char* sound, int32_t loop, int32_t isfile, size_t size = 0);
void StopWave();

// Resident bytes of a process; -3 when it cannot be read.
int64_t GetWorkingSetSize(int32_t pid);
// Private resident kilobytes of a process (0: this one); 0 when it cannot be read.
int64_t GetPrivateWorkingSet(int32_t pid);
// qsort comparison of two 32-bit page entries as unsigned values.
int comparepages(const void* a, const void* b);

// A new file's name in the folder (none: TMPDIR, TEMP, else /tmp): length
// random characters of class cls, then the extension. The file is created
// (empty, mode 0600) before the name is answered, so nobody else can take
// it. create makes a missing folder (one level). Null on any failure. The
// name lives in a static text until the next call.
const char* maketempname(const char* folder, const char* extension, int32_t length, int32_t create, int32_t cls);
