// The lib command: loads plug-in libraries through the host's loader,
// registers their commands, hands them the host's routines, unloads them and
// answers questions about them.
#include "commands/lang/lib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/plugins/libhost.h"
#include "core/plugins/plugin_routines.h"
#include "incw/console.h"
#include "platform/dynlib.h"

namespace {

using namespace qplugin;

// Longest path the host accepts; a longer one is refused, never cut.
constexpr size_t kMaxPath = 260;
// A plug-in's answers are input: null texts read "", counts below 0 are 0.
const char* text_of(const char* t) { return t ? t : ""; }

// The command names up to the count or the first null name.
std::string command_names(const char* const* list, int32_t count) {
  std::string names;
  for (int32_t i = 0; i < count && list[i]; ++i) {
    if (i) names += ' ';
    names += list[i];
  }
  return names;
}

struct LibCall {
  vormaInterp* interp;
  const char* word;  // the command word of the messages
  bool quiet, verbose;

  // A failure: reported unless quiet; the answer of the command.
  template <class... A>
  int fail(const char* format, A... args) {
    if (quiet) return VORMA_OK;
    queltError(interp, format, word, args...);
    return VORMA_ERROR;
  }
};

std::string stem_of(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

bool has_extension(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

enum Opt { opt_nocomplain, opt_verbose, opt_unload, opt_replace, opt_list, opt_info, opt_commands, opt_description, opt_modules, opt_loaded };
const char* const kOptionWords[] = {"-nocomplain", "-verbose", "-unload",  "-replace", "-list",   "-info",
                                    "-commands",   "-description", "-modules", "-loaded", nullptr};

int lib_body(vormaInterp* interp, int argc, char** argv) {
  bool opt[10] = {};
  const char* name = nullptr;
  for (int i = 1; i < argc; ++i) {
    int k = queltWordIndex(argv[i], kOptionWords);
    if (k >= 0)
      opt[k] = true;
    else if (!name)
      name = argv[i];
  }
  if (!name) name = argv[1];
  LibCall call{interp, argv[0], opt[opt_nocomplain], opt[opt_verbose] || vormaDebugOn};

  if (opt[opt_loaded]) {
    // The stem may stand before or after the option.
    bool have = queltWordIndex(name, kOptionWords) < 0 && vormaLibFind(stem_of(name));
    vormaSetResult(interp, have ? "1" : "0", 0);
    return VORMA_OK;
  }
  if (opt[opt_modules]) {
    std::string stems;
    for (const vormaLibModule& m : vormaLibModules()) stems.append(stems.empty() ? "" : " ").append(m.stem);
    vormaSetResultStr(interp, stems);
    return VORMA_OK;
  }

  std::string path = name;
  if (path.find_first_of("/\\") != std::string::npos) {
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    vormaUnescapeInPlace(buf.data());
    path = buf.data();
  }
  if (!has_extension(path)) path += ".so";
  path = qplat::library_file_name(path);
  std::string stem = stem_of(path);
  if (path.size() > kMaxPath) return call.fail("%s: Failed to link to library %s", path.c_str());

  vormaLibModule* m = vormaLibFind(stem);
  if (m && opt[opt_verbose] && !opt[opt_unload]) ConsolePrintf("lib: Module %s already loaded\r\n", stem.c_str());

  if (opt[opt_unload]) {
    if (!m) return call.fail("%s: Module '%s' is not loaded", stem.c_str());
    if (auto cleanup = vormaLibExport<CleanupProc>(m->module, "_lib_cleanup"); cleanup && cleanup(0) == 255) {
      vormaSetResult(interp, "0", 0);
      return call.fail("%s: Module %s is busy. Can't be unloaded", stem.c_str());
    }
    // Counted as the plug-in lists its handlers; removed as they were registered.
    int32_t count = 0;
    auto functions = vormaLibExport<ListAnswerProc>(m->module, "_get_function_list");
    auto counter = vormaLibExport<IntAnswerProc>(m->module, "_get_export_count");
    if (const char* const* flist = functions && counter ? functions() : nullptr)
      for (int32_t i = 0, n = counter(); i < n; ++i)
        if (flist[i] && vormaLibExport<vormaCommandProcType>(m->module, flist[i])) ++count;
    vormaLibUnload(m);
    if (call.verbose) ConsolePrintf("%s: Unloaded '%s'\r\n", call.word, path.c_str());
    vormaSetResultStr(interp, strprintf("%li", static_cast<long>(count)));
    return VORMA_OK;
  }
  if (opt[opt_commands]) {
    if (!m) return call.fail("%s: Module '%s' is not loaded", stem.c_str());
    auto list = vormaLibExport<ListAnswerProc>(m->module, "_get_command_list");
    auto count = vormaLibExport<IntAnswerProc>(m->module, "_get_export_count");
    const char* const* names = list && count ? list() : nullptr;
    if (!names) return call.fail("%s: Failed to link to exports in '%s'", stem.c_str());
    vormaSetResultStr(interp, command_names(names, std::max(count(), 0)));
    return VORMA_OK;
  }
  if (opt[opt_info]) {
    if (!m) return call.fail("%s: Module '%s' is not loaded", stem.c_str());
    auto version = vormaLibExport<IntAnswerProc>(m->module, "_get_dll_version");
    auto date = vormaLibExport<TextAnswerProc>(m->module, "_get_dll_date");
    if (!version || !date) return call.quiet ? VORMA_OK : VORMA_ERROR;
    std::string when = text_of(date());
    int32_t v = version();
    vormaSetResultStr(interp, strprintf("%.2f %s 0x%x", v / 100.0, when.c_str(), m->spare));
    return VORMA_OK;
  }
  if (m && !opt[opt_replace]) {
    if (opt[opt_description]) {
      auto comment = vormaLibExport<TextAnswerProc>(m->module, "_get_dll_comment");
      vormaSetResult(interp, comment ? text_of(comment()) : "", 0);
      return VORMA_OK;
    }
    return call.fail("%s: Library '%s' already loaded", stem.c_str());
  }

  bool fresh = !m;
  if (fresh) {
    m = vormaLibLoad(path, stem);
    if (!m) return call.fail("%s: Failed to link to library %s", path.c_str());
  }
  void* module = m->module;
  auto functions = vormaLibExport<ListAnswerProc>(module, "_get_function_list");
  auto commands = vormaLibExport<ListAnswerProc>(module, "_get_command_list");
  auto counter = vormaLibExport<IntAnswerProc>(module, "_get_export_count");
  vormaLibExport<IntAnswerProc>(module, "_get_dll_version");
  vormaLibExport<TextAnswerProc>(module, "_get_dll_date");
  auto routines = vormaLibExport<ExportRoutinesProc>(module, "_export_common_routines");
  if (fresh)
    if (auto init = vormaLibExport<InitProc>(module, "_lib_init")) init();

  const char* const* flist = functions ? functions() : nullptr;
  const char* const* clist = commands ? commands() : nullptr;
  if (!flist || !clist || !counter) {
    // Nothing to register: a library without commands is no plug-in.
    if (fresh) vormaLibUnload(m);
    return call.fail("%s: No exported functions found");
  }
  int32_t n = std::max(counter(), 0);
  int32_t count = 0;
  std::string listed;
  for (int32_t i = 0; i < n && clist[i]; ++i) {
    const char* export_name = flist[i];
    auto handler = export_name ? vormaLibExport<vormaCommandProcType>(module, export_name) : nullptr;
    if (!handler) {
      call.fail("%s: No exported DLL function '%s' in library %s", text_of(export_name), path.c_str());
      continue;
    }
    if (opt[opt_replace]) vormaUnregisterCommand(interp, clist[i]);
    int32_t rc = vormaRegisterCommand(interp, clist[i], handler, nullptr, 0);
    if (rc == VORMA_DEFINED) {
      if (!call.quiet) queltError(interp, "lib: Command '%s' already defined", clist[i]);
      continue;
    }
    if (rc != 0) {
      call.fail("%s: Failed to register command '%s' -> '%s'", clist[i], export_name);
      continue;
    }
    if (call.verbose) ConsolePrintf("%s: Loaded command '%s'\r\n", call.word, clist[i]);
    vormaLibNoteHandler(m, interp, handler);
    listed.append(clist[i]).append(" ");
    ++count;
  }
  if (opt[opt_list]) {
    while (!listed.empty() && listed.back() == ' ') listed.pop_back();
    vormaSetResultStr(interp, listed);
  } else {
    if (call.verbose)
      ConsolePrintf("%s: Loaded %s - %li command(s)'\r\n", call.word, path.c_str(), static_cast<long>(count));
    vormaSetResultStr(interp, strprintf("%li", static_cast<long>(count)));
  }
  if (!routines) return VORMA_OK;
  int32_t answer = vormaLibHandOver(routines);
  if (answer == 17) return VORMA_OK;
  vormaLibUnload(m);
  if (call.quiet) return VORMA_OK;
  vormaSetErrorMsg(interp, "lib: Error exporting common functions for '%s'. Check library version (%li export(s))\r\n",
                   stem.c_str(), static_cast<long>(answer));
  return VORMA_ERROR;
}

int vormaCommandLib(vormaInterp* interp, int argc, char** argv, void*) {
  try {
    return lib_body(interp, argc, argv);
  } catch (...) {
    vormaReportException("vormaCommandLib", argv[0]);
    throw;
  }
}

const vormaCommandEntry kCommands[] = {
    {"lib", vormaCommandLib, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterLibCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
