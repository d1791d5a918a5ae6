#include "incw/winsys.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "incw/paths.h"
#include "incw/random.h"
#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "platform/dialogs.h"
#include "platform/system.h"

namespace {

bool version(int32_t& major, int32_t& minor, int32_t& build) { return qplat::os_version(major, minor, build); }

// s has to start as null because appendstr receives its address. The text goes in as a C string,
// so it ends at the first zero byte.
char* new_heapstr(const std::string& text) {
  char* s = nullptr;
  appendstr(&s, text.c_str(), 0);
  return s;
}

// The text of an error number with trailing CR, LF and points cut; empty
// when the number has none.
std::string error_text_of(int32_t code) {
  const char* t = qplat::error_text(code);
  std::string s = t ? t : "";
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == '.')) s.pop_back();
  return s;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The folder a temporary name goes into, with a separator at its end;
// empty when the folder is refused or missing.
std::string temp_folder(const char* folder, int32_t create) {
  std::string dir;
  if (folder && *folder) {
    if (folder[0] == '\\' && folder[1] == '\\') return "";
    if (folder[0] == '.') {
      dir = qplat::full_path(".");
    } else {
      // A colon is accepted only as the second character, so "c:/x" passes and "ab:/x" is refused.
      // Without a drive letter the folder must start with a separator, which refuses "sub/dir".
      const char* colon = std::strchr(folder, ':');
      if (colon && colon != folder + 1) return "";
      // A rooted folder is on the one drive there is, as with a letter.
      bool rooted = folder[0] == '/' || folder[0] == '\\';
      if (!rooted && !(colon && is_letter(folder[0]))) return "";
      if (!qplat::native_path(folder, dir)) return "";
    }
    if (!direxists(dir.c_str())) {
      if (create) qplat::make_dir(dir.c_str());
      // The result of make_dir is not looked at; this second check decides whether the folder can
      // be used.
      if (!direxists(dir.c_str())) return "";
    }
  } else {
    for (const char* var : {"TMPDIR", "TEMP"}) {
      const char* v = std::getenv(var);
      if (v && *v && direxists(v) && qplat::native_path(v, dir)) break;
      // Reached only when the variable was no use; it drops whatever a failed native_path may have
      // left, so that the /tmp fallback below still applies.
      dir.clear();
    }
    if (dir.empty()) {
      if (!direxists("/tmp")) return "";
      dir = "/tmp";
    }
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

// ---- version ----------------------------------------------------------------

int32_t GetRtlVersion(WinVersionInfo* info) {
  if (!info) return 0;
  // Cleared before the version is asked for, so after a failure the caller sees zeros and the size
  // rather than old values.
  std::memset(info, 0, sizeof *info);
  info->size = sizeof *info;
  int32_t major, minor, build;
  if (!version(major, minor, build)) return 0;
  info->major = static_cast<uint32_t>(major);
  info->minor = static_cast<uint32_t>(minor);
  info->build = static_cast<uint32_t>(build);
  info->platform_id = 2;
  return 1;
}

int32_t GetWinMajor() {
  int32_t major, minor, build;
  return version(major, minor, build) ? major : 0;
}

int32_t GetWinMinor() {
  int32_t major, minor, build;
  return version(major, minor, build) ? minor : 0;
}

int32_t GetWinBuild() {
  int32_t major, minor, build;
  return version(major, minor, build) ? build : 0;
}

const char* GetWinCSD() {
  int32_t major, minor, build;
  if (!version(major, minor, build) || major < 5) return nullptr;
  return "";
}

// The buffer is static, so a later call overwrites the text an earlier one returned. Below major 5
// the minor number gets two digits: 4 and 0 give "4.00", while 10 and 0 give "10.0".
const char* GetWinVersionText() {
  static char text[32];
  int32_t major, minor, build;
  if (!version(major, minor, build)) return "0.0";
  std::snprintf(text, sizeof text, major < 5 ? "%1.1i.%2.2i" : "%i.%i", major, minor);
  return text;
}

char* GetWinVersionBstr() { return qplat::sysstr_alloc(std::string(GetWinVersionText())); }

// Any of the pointers may be null to skip that number; on failure none of them is written.
int32_t GetRealWinVersion(int32_t* major, int32_t* minor, int32_t* third) {
  int32_t a, b, c;
  if (!version(a, b, c)) return 0;
  if (major) *major = a;
  if (minor) *minor = b;
  if (third) *third = c;
  return 1;
}

// The names of the Windows build's table belong to Windows versions; a
// kernel's numbers would only hit them by accident.
const char* GetWinVersionName() { return "Unknown Version"; }

// ---- errors, user, rights -------------------------------------------------

void ShowLastError(const char* text, int32_t msgbox) {
  // Read before anything else, so that later calls cannot replace the code being reported.
  int32_t code = qplat::last_error();
  std::string systext = error_text_of(code);
  if (!msgbox) {
    std::string line = "GetLastError(" + std::to_string(code) + ") [" + systext + "]\n";
    qplat::console_write(line.data(), line.size());
    return;
  }
  // The box shows the code as unsigned, so -1 appears as 4294967295, while the console line above
  // shows it signed.
  qplat::message_box(std::string(text ? text : "") + ": (GetLastError: " + std::to_string(static_cast<uint32_t>(code)) + ")",
                     systext, 0);
}

// Code 0 stands for the last error. The fixed text for 12003 is used only when the platform has
// none of its own; other unknown codes answer null.
char* GetErrorText(int32_t code) {
  if (code == 0) code = qplat::last_error();
  if (qplat::error_text(code)) return new_heapstr(error_text_of(code));
  if (code == 12003) return new_heapstr("Internet extended error");
  return nullptr;
}

char* GetUserNameBstr() {
  std::string name = qplat::user_name();
  return name.empty() ? nullptr : qplat::sysstr_alloc(name);
}

int32_t IsWow64() { return 0; }
int32_t IsElevated() { return qplat::is_elevated() ? -1 : 0; }
int32_t IsAdmin() { return qplat::is_admin() ? -1 : 0; }

int32_t RunElevated(void*, int32_t, char**) {
  qplat::console_set_attr(7);
  return qplat::is_elevated() ? 1 : 0;
}

char* GetAccountSid(const char* account) {
  std::string sid;
  return qplat::account_id(account, sid) ? new_heapstr(sid) : nullptr;
}

// ---- clipboard, keys, messages ----------------------------------------------

char* GetClipboardText() {
  std::string text;
  if (!qplat::clipboard_get(text) || text.empty()) return nullptr;
  return qplat::sysstr_alloc(text);
}

int32_t ClearClipboard() { return qplat::clipboard_clear() ? -1 : 0; }

int32_t SetClipboardText(const char* text, int32_t append) {
  if (!text || !*text) return 0;
  std::string content;
  // If the old content cannot be read, appending falls back to setting the new text alone.
  if (!append || !qplat::clipboard_get(content)) content.clear();
  content += text;
  return qplat::clipboard_set(content) ? -1 : 0;
}

int32_t IsClipboardEmpty() { return qplat::clipboard_has_content() ? 0 : -1; }

void PressPrintScreen() { qplat::clipboard_set_screen_image(); }

void DoEvents() { qplat::pump_events(); }

// ---- network information ----------------------------------------------------

int32_t ReadNetworkParams(NetworkParams*) { return 2; }
int32_t ReadAdapterInfo(AdapterInfo*, int32_t) { return 2; }

// Releases the strings inside the struct but not the struct itself, which stays with the caller.
void FreeNetworkParams(NetworkParams* p) {
  if (!p) return;
  for (char** s : {&p->host_name, &p->domain_name, &p->dns1, &p->dns2, &p->dns3}) freestr(s);
  p->node_type = p->routing_enabled = p->proxy_enabled = p->dns_enabled = 0;
}

void FreeAdapterInfo(AdapterInfo* a) {
  if (!a) return;
  for (char** s : {&a->address, &a->mask, &a->name, &a->description, &a->mac, &a->gateway, &a->dhcp_server,
                   &a->wins_primary, &a->wins_secondary})
    freestr(s);
  // This must follow the loop: clearing the struct first would wipe the pointers before their
  // strings were freed.
  std::memset(a, 0, sizeof *a);
}

int32_t CountAdapters() { return 0; }

// ---- sound, memory, temporary names ---------------------------------------

int32_t PlayWave(const char* sound, int32_t loop, int32_t isfile, size_t size) {
  if (!sound || !*sound) {
    qplat::sound_stop();
    return 0;
  }
  bool ok = false;
  if (isfile) {
    char* data = nullptr;
    int64_t n = readwholefile(sound, &data, 0, "rb", 0);
    if (n > 0) ok = qplat::sound_play(reinterpret_cast<const uint8_t*>(data), static_cast<size_t>(n), loop != 0);
    // Freed as soon as sound_play returns, also for looped sounds, so sound_play must not go on
    // using this buffer.
    std::free(data);
  } else if (size > 0) {
    ok = qplat::sound_play(reinterpret_cast<const uint8_t*>(sound), size, loop != 0);
  }
  return ok ? -1 : 0;
}

void StopWave() { PlayWave(nullptr, 0, 0); }

int64_t GetWorkingSetSize(int32_t pid) {
  int64_t bytes = qplat::resident_bytes(pid);
  return bytes < 0 ? -3 : bytes;
}

// The answer is in kilobytes and a failure gives 0, whereas GetWorkingSetSize answers in bytes and
// gives -3.
int64_t GetPrivateWorkingSet(int32_t pid) {
  int64_t kb = qplat::private_resident_kb(pid);
  return kb < 0 ? 0 : kb;
}

// Compares instead of subtracting because unsigned differences wrap: 1 - 4294967295 would give 2
// and put the smaller value last.
int comparepages(const void* a, const void* b) {
  uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
  return x > y ? 1 : (x < y ? -1 : 0);
}

// On success the file already exists, and removing it is up to the caller. The returned pointer
// refers to static storage and holds only until a later call succeeds. Null means the folder was
// refused or all 100 attempts failed.
const char* maketempname(const char* folder, const char* extension, int32_t length, int32_t create, int32_t cls) {
  static std::string name;
  std::string dir = temp_folder(folder, create);
  if (dir.empty()) return nullptr;
  if (length > QPATH_MAX) length = QPATH_MAX;
  // The extra byte keeps the buffer non-empty and terminated even when length is 0 or negative.
  std::string random(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  seedrand(0);
  for (int attempt = 0; attempt < 100; ++attempt) {
    randomstr(random.data(), length, cls, 1);
    // Going through c_str() ends the name at the first zero, so unused bytes of the buffer stay
    // out of it.
    std::string candidate = dir + random.c_str();
    // The point is added only when missing, so "txt" and ".txt" both end the name in ".txt".
    if (extension && *extension) candidate += (extension[0] == '.' ? "" : ".") + std::string(extension);
    // Created here, exclusively: between handing out the name and its use
    // nobody else can take it. A random part that spells a separator or an
    // existing name just costs another attempt.
    if (qplat::create_exclusive(candidate.c_str())) {
      name = candidate;
      return name.c_str();
    }
  }
  return nullptr;
}
