// The plug-in host's loader.
#include "core/plugins/libhost.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "core/interp/cmdtable.h"
#include "core/parse/listsplit.h"
#include "core/vars/arrays.h"
#include "core/vars/setvar.h"
#include "core/vars/vars.h"
#include "incw/heapstr.h"
#include "incw/paths.h"

namespace {

// Handles scripts see: numbers of the synthetic address space, one slot of
// 64 KB per load, never the loader's pointer.
constexpr uint32_t kHandleBase = 0x7F000000;
uint32_t g_handle_serial = 0;

// Lives as long as the program: modules stay loaded until a script unloads
// them, so the table is never torn down.
std::vector<vormaLibModule>& g_modules = *new std::vector<vormaLibModule>;

void drop_handlers(vormaLibModule& m) {
  for (vormaInterp* user : m.users)
    for (vormaCommandProcType h : m.handlers) vormaUnregisterHandler(user, h);
  m.users.clear();
  m.handlers.clear();
}

// The file behind a loaded module; the program's own module has no name of its own.
std::string module_path(void* module) {
  struct link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::string();
  return map->l_name && *map->l_name ? std::string(map->l_name) : queltProgramPath();
}

}  // namespace

const std::vector<vormaLibModule>& vormaLibModules() { return g_modules; }

vormaLibModule* vormaLibFind(const std::string& stem) {
  for (vormaLibModule& m : g_modules)
    if (strcasecmp(m.stem, stem.c_str()) == 0) return &m;
  return nullptr;
}

vormaLibModule* vormaLibLoad(const std::string& path, const std::string& stem) {
  void* module = qplat::library_open(path);
  if (!module) return nullptr;
  // Every command table that goes away from now on is forgotten here.
  vormaTableFreedHook = vormaLibForgetInterp;
  vormaLibModule entry;
  entry.stem = nullptr;
  appendstr(&entry.stem, stem.c_str(), 0);
  entry.module = module;
  entry.spare = kHandleBase + ((g_handle_serial++ & 0xFF) << 16);
  g_modules.push_back(std::move(entry));
  return &g_modules.back();
}

void vormaLibUnload(vormaLibModule* m) {
  drop_handlers(*m);
  qplat::library_close(m->module);
  freestr(&m->stem);
  g_modules.erase(g_modules.begin() + (m - g_modules.data()));
  if (g_modules.empty()) g_modules.shrink_to_fit();
}

void vormaLibNoteHandler(vormaLibModule* m, vormaInterp* interp, vormaCommandProcType handler) {
  if (std::find(m->handlers.begin(), m->handlers.end(), handler) == m->handlers.end()) m->handlers.push_back(handler);
  if (std::find(m->users.begin(), m->users.end(), interp) == m->users.end()) m->users.push_back(interp);
}

int32_t vormaLibHandOver(qplugin::ExportRoutinesProc proc) {
  return proc(queltGetVar, vormaSetVar, appendstr, freestr, vormaGetCallFrame, vormaFindCommandIndex,
              queltGetCommand, TclTokenised3, freestrarray, vormaSetResult, std::malloc, std::free,
              queltArrayGet, queltArraySet, appendstrarray, vormaDeleteVar, vormaSetVarEx);
}

void vormaLibForgetInterp(vormaInterp* interp) {
  for (vormaLibModule& m : g_modules) m.users.erase(std::remove(m.users.begin(), m.users.end(), interp), m.users.end());
}

std::string queltProgramPath() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) return buf.substr(0, static_cast<size_t>(n));
    buf.resize(buf.size() * 2);  // the link may have been cut: read it again
  }
}

char* getexedir(void* module) {
  std::string path = module ? module_path(module) : queltProgramPath();
  if (path.empty()) return nullptr;
  // The directory-part rule, with room for a path of any length.
  std::string dir(path.size() + 2, '\0');
  getdirpart(path.c_str(), dir.data(), static_cast<int32_t>(path.size() + 1));
  if (!dir[0]) return nullptr;
  char* r = nullptr;
  return appendstr(&r, dir.c_str(), 0);
}
