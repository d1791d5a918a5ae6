// System information: info with its subcommands, which learn about the
// interpreter, the running script, the machine and the user, and the
// commands behind several of them.
#include "commands/system/sysinfo.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/values/listsearch.h"
#include "commands/values/predicates.h"
#include "core/vars/arrays.h"
#include "commands/lang/cmdline.h"
#include "commands/lang/cmdlist.h"
#include "core/command.h"
#include "commands/lang/exec.h"
#include "core/expr/functs.h"
#include "commands/lang/procs.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "incw/winsys.h"
#include "platform/system.h"
#include "core/preproc/preproc.h"

namespace {

// Answers questions about the interpreter, the running script, the machine and the user, through
// separate commands and through the subcommands of info. queltCommandInfo picks a path by the
// number of words: none gives a summary, the memory words are tried next, then one function
// handles a lone subcommand and another those with arguments. Where info shares a command's
// handler it passes argv moved on by one, so the subcommand stands where the command name would,
// and some handlers choose their work by that word. Helper texts that arrive on the heap mostly go
// through take_result, which frees them.
constexpr const char* kVersion = "1.27";

// Takes a heap text into the result and frees it; false for a null text.
bool take_result(vormaInterp* interp, char* text) {
  // A null leaves the interpreter's result as it was, so the caller must set a fallback or report
  // the failure itself.
  if (!text) return false;
  vormaSetResult(interp, text, 0);
  std::free(text);
  return true;
}

void set_escaped_result(vormaInterp* interp, const char* text) {
  // When no escaped text could be made the result is emptied, so that an earlier command's result
  // does not show through.
  if (!take_result(interp, vormaEscapeSpecials(text))) vormaSetResult(interp, "", 0);
}

// A name as a list element: braces around an empty name and one holding a
// blank or a TAB.
void append_element(std::string& out, const std::string& name) {
  // Without the braces an empty name would vanish from the list and a name such as a b would count
  // as two elements.
  if (name.empty()) out += "{}";
  else if (name.find_first_of(" \t") != std::string::npos) out += "{" + name + "}";
  else out += name;
}

// ---- version text -----------------------------------------------------------

std::string real_version_numbers() {
  int32_t major = 0, minor = 0, third = 0;
  GetRealWinVersion(&major, &minor, &third);
  // The third number is fetched because the call wants a place for it, but it is left out of the
  // text: 10, 0 and anything give 10.0.
  return strprintf("%i.%i", major, minor);
}

int queltCommandWinver(vormaInterp* interp, int argc, char** argv, void*) {
  // Options are searched from index 1, which is right here because info has already moved argv so
  // that winver itself is word 0.
  int16_t list = queltHasOption(argc, argv, 1, "-list");
  int16_t vernum = queltHasOption(argc, argv, 1, "-vernum");
  int16_t truever = queltHasOption(argc, argv, 1, "-truever");
  if (!take_result(interp, vormaGetWindowsVersionString(list, vernum, truever))) vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

}  // namespace

// Builds the text in one of three shapes. With vernum it is just the number, such as 10.0, and
// list is ignored. Otherwise, for a system named X, build 100 and service pack 1 on 64 bits, the
// plain form is Windows X [10.0.100] (SP1) 64 bit and the list form is {Windows X} 10.0.100 SP1
// 64. The caller frees the text with free; it is null when memory ran out.
char* vormaGetWindowsVersionString(int16_t list, int16_t vernum, int16_t truever) {
  std::string r;
  if (vernum) {
    r = truever ? real_version_numbers() : GetWinVersionText();
  } else {
    r = list ? "{" : "";
    r += std::string("Windows ") + GetWinVersionName();
    if (list) r += "}";
    r += list ? " " : " [";
    r += truever ? real_version_numbers() : std::string(GetWinVersionText());
    r += strprintf(".%i", GetWinBuild());
    r += list ? " " : "] ";
    // The null test is needed because a std::string must not be built from a null pointer.
    // Trailing blanks are then cut, so a text of blanks alone counts as no service pack.
    std::string csd = GetWinCSD() ? GetWinCSD() : "";
    while (!csd.empty() && csd.back() == ' ') csd.pop_back();
    if (!csd.empty()) {
      if (!list) r += "(";
      // The prefix is 13 characters long with its blank, so Service Pack 3 becomes SP3; any other
      // wording is kept whole.
      r += csd.size() >= 13 && strncasecmp(csd.c_str(), "service pack ", 13) == 0 ? "SP" + csd.substr(13) : csd;
      if (!list) r += ")";
      r += " ";
    }
    r += IsWow64() ? "64" : "32";
    if (!list) r += " bit";
  }
  char* text = static_cast<char*>(std::malloc(r.size() + 1));
  if (text) std::memcpy(text, r.c_str(), r.size() + 1);
  return text;
}

namespace {

// ---- the machine, the user, the environment -----------------------------

int queltCommandHostname(vormaInterp* interp, int argc, char** argv, void*) {
  const char* word = argv[0];
  if (!strcasecmp(word, "hostname")) {
    std::string name = qplat::host_name();
    if (name.empty() && std::getenv("COMPUTERNAME")) name = std::getenv("COMPUTERNAME");
    vormaSetResultStr(interp, name);
    return VORMA_OK;
  }
  int32_t count = CountAdapters();
  if (!strcasecmp(word, "adapter_count")) {
    vormaSetResultStr(interp, strprintf("%i", count));
    return VORMA_OK;
  }
  int32_t index = queltIntOrZero(argc, argv, 1, 0);
  if (index > count) index = count;
  if (index < 0) index = 0;
  // The network parameters and adapter records are never available here.
  NetworkParams params{};
  AdapterInfo adapter{};
  if (ReadNetworkParams(&params) != 0 || ReadAdapterInfo(&adapter, index) != 0)
    return queltError(interp, "info %s: Failed for adapter #%i", word, index + 1);
  FreeNetworkParams(&params);
  FreeAdapterInfo(&adapter);
  vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int queltCommandElevate(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t done;
  if (argc > 1) {
    done = RunElevated(nullptr, argc - 1, argv + 1);
  } else {
    // With no words the running script is started again: an empty first word, then the script's
    // name if there is one, then a closing null that the count leaves out. The pointers borrow
    // from vormaScriptName, so it must not change during the call.
    std::vector<char*> args{const_cast<char*>("")};
    if (!vormaScriptName.empty()) args.push_back(vormaScriptName.data());
    args.push_back(nullptr);
    done = RunElevated(nullptr, static_cast<int32_t>(args.size() - 1), args.data());
  }
  // A failed start is an answer of 0, not a command error, so scripts have to look at the result.
  vormaSetResult(interp, done ? "1" : "0", 0);
  return VORMA_OK;
}

int queltCommandIsElevated(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: info is_elevated calls this handler directly.
  if (argc != 1) return vormaWrongArgs(interp, argc, argv);
  vormaSetResult(interp, IsElevated() ? "1" : "0", 0);
  return VORMA_OK;
}

int queltCommandIsAdmin(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, IsAdmin() ? "1" : "0", 0);
  return VORMA_OK;
}

// The Windows build's buffer holds 24 characters.
constexpr size_t kUserNameMax = 24;

int queltCommandUsername(vormaInterp* interp, int, char**, void*) {
  char* name = GetUserNameBstr();
  // A name that is too long is refused, not cut: the command then returns VORMA_ERROR without a
  // message. The name is released on both paths.
  bool fits = name && qplat::sysstr_len(name) <= kUserNameMax;
  if (fits) vormaSetResult(interp, name, 0);
  qplat::sysstr_free(name);
  return fits ? VORMA_OK : VORMA_ERROR;
}

int queltCommandGetsid(vormaInterp* interp, int argc, char** argv, void*) {
  if (take_result(interp, GetAccountSid(argv[1]))) return VORMA_OK;
  vormaSetResult(interp, "", 0);
  return queltError(interp, "%s: Failed", argv[0]);
}

int queltCommandDiskstat(vormaInterp* interp, int argc, char** argv, void*) {
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(argv[1][0])));
  std::string drive = std::string(1, letter) + ":";
  if (letter < 'A' || letter > 'Z') return queltError(interp, "%s: Invalid drive %s", argv[0], drive.c_str());
  // No drive is a network connection: the remote-name query answers "not
  // connected" and the network-use query finds no status.
  if (queltHasOption(argc, argv, 2, "-name")) {
    vormaSetResultStr(interp, drive);
    return VORMA_OK;
  }
  int32_t type = getdrivetype(drive.c_str());
  vormaSetResult(interp, type < 2 || type == 4 ? "0" : "1", 0);
  return VORMA_OK;
}

int queltCommandGetenv(vormaInterp* interp, int argc, char** argv, void*) {
  const char* value = std::getenv(argv[1]);
  set_escaped_result(interp, value ? value : "");
  return VORMA_OK;
}

int queltCommandSetenv(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  bool ok = *name && !std::strchr(name, '=');
  // An empty value removes the variable, as "NAME=" does on Windows.
  if (ok) ok = (*argv[2] ? setenv(name, argv[2], 1) : unsetenv(name)) == 0;
  vormaSetResult(interp, ok ? "1" : "0", 0);
  return VORMA_OK;
}

int queltCommandGetWinError(vormaInterp* interp, int, char**, void*) {
  vormaSetResultStr(interp, strprintf("%i", qplat::last_error()));
  return VORMA_OK;
}

int queltCommandWinError(vormaInterp* interp, int argc, char** argv, void*) {
  if (!std::strcmp(argv[1], "clear")) qplat::set_last_error(0);
  return VORMA_OK;
}

int queltCommandFunctions(vormaInterp* interp, int argc, char** argv, void*) {
  // An empty pattern means the same as no pattern and lists the whole table. The 1 passed to
  // wildmatch is the flag info_vars sets for -nocase, so matching here ignores case.
  const char* pattern = argc > 1 && *argv[1] ? argv[1] : nullptr;
  std::string r;
  for (const vormaFunctEntry& f : vormaFunctTable) {
    if (pattern && !wildmatch(f.name, pattern, 1)) continue;
    r += f.name;
    r += ' ';
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  vormaSetResultStr(interp, r);
  return VORMA_OK;
}

// ---- info -----------------------------------------------------------------

// The figures of the memory subcommands: memtotal, memavail, memtotalpage,
// memavailpage, memtotalvirtual, memavailvirtual and mempercentfree, in MB
// after -mb.
int info_memory(vormaInterp* interp, int which, bool mb) {
  qplat::MemoryFigures m;
  if (!qplat::memory_status(m)) {
    vormaSetResult(interp, "0", 0);
    return VORMA_OK;
  }
  if (which == 6) {
    // The test for zero avoids a division by zero. With 4 of 16 units free the text is 25.00, and
    // mb has no effect on it.
    double percent = m.total_phys ? static_cast<double>(m.avail_phys) / static_cast<double>(m.total_phys) * 100 : 0;
    vormaSetResultStr(interp, strprintf("%.2f", percent));
    return VORMA_OK;
  }
  const uint64_t figures[] = {m.total_phys,  m.avail_phys,    m.total_page,
                              m.avail_page,  m.total_virtual, m.avail_virtual};
  uint64_t bytes = figures[which];
  // The factor is 1/1048576, so 1572864 bytes become 1.50. Without -mb the exact byte count is
  // given as a whole number.
  if (mb) vormaSetResultStr(interp, strprintf("%.2f", static_cast<double>(bytes) * 9.5367431640625e-07));
  else vormaSetResultStr(interp, strprintf("%llu", static_cast<unsigned long long>(bytes)));
  return VORMA_OK;
}

// The names of a frame's variables, filtered, as a sorted list.
int info_vars(vormaInterp* interp, int argc, char** argv, vormaCallFrame* frame) {
  // A third word that begins with a dash is an option, not a pattern, so info vars -const lists
  // every constant. A pattern is therefore recognised only directly after the subcommand.
  const char* pattern = argc > 2 && argv[2][0] != '-' ? argv[2] : nullptr;
  bool nocase = queltHasOption(argc, argv, 2, "-nocase");
  bool constants = queltHasOption(argc, argv, 2, "-const");
  std::string names;
  for (vormaVar* v = frame ? frame->vars : nullptr; v; v = v->next) {
    if (vormaIsCutLink(v)) continue;
    if (pattern && !wildmatch(v->name.c_str(), pattern, nocase ? 1 : 0)) continue;
    // Whether a name is constant is decided by the variable its links lead to, while the list
    // shows the name used in this frame. Cut links were skipped above, before they could be
    // followed.
    if (constants && !vormaFollowLinks(v)->is_constant) continue;
    append_element(names, v->name);
    names += ' ';
  }
  while (!names.empty() && names.back() == ' ') names.pop_back();
  if (!take_result(interp, vormaSortList(names.c_str(), 1, 1, 0, 0))) vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

// The procedure record of a name for args and body, or null after the report.
vormaProcRecord* proc_record(vormaInterp* interp, const char* name) {
  vormaCommand* cmd = queltGetCommand(interp, name);
  if (!cmd) {
    queltError(interp, "proc '%s' not defined", name);
    return nullptr;
  }
  // A command that is not a procedure gets this message as well, because its data is not a
  // procedure record and must not be cast to one. The record still belongs to the command, so
  // callers must not free it.
  if (!cmd->is_proc || !cmd->data) {
    queltError(interp, "proc '%s' data is empty", name);
    return nullptr;
  }
  return static_cast<vormaProcRecord*>(cmd->data);
}

std::string drive_root(const char* word) { return std::string(1, word[0]) + ":\\"; }

int info_summary(vormaInterp* interp) {
  std::string r = std::string("Tcl Version\t") + kVersion + "\r\n";
  char* version = vormaGetWindowsVersionString(0, 0, 0);
  if (version && *version) r += std::string("Windows:\t") + version + "\r\n";
  // Freed whether or not it was used; free accepts the null that stands for a failed allocation.
  std::free(version);
  vormaVar* exe = queltGetVar(interp, "exe_name", 0);
  // The stored path carries escapes, so it is unescaped for this readable summary. info
  // executablename gives the stored form unchanged.
  if (exe && !exe->value.empty()) r += "Executable:\t" + vormaUnescapedCopy(exe->value.c_str()) + "\r\n";
  r += strprintf("Commands:\t%i\r\n", static_cast<int32_t>(interp->cmdcount));
  vormaSetResultStr(interp, r);
  return VORMA_OK;
}

int info_bad_argument(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s: Bad argument '%s'", argv[0], argv[1]);
}

int info_locals(vormaInterp* interp, int argc, char** argv) {
  return info_vars(interp, argc, argv, interp->callframe);
}
int info_globals(vormaInterp* interp, int argc, char** argv) {
  return info_vars(interp, argc, argv, interp->globalframe);
}

int set_text(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

int info_disks(vormaInterp* interp, int, char**) {
  std::string r;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    int32_t type = getdrivetype(std::string(1, letter).c_str());
    if (type >= 2 && type <= 6) r += std::string(1, letter) + " ";
  }
  while (!r.empty() && r.back() == ' ') r.pop_back();
  return set_text(interp, r);
}

int info_executablename(vormaInterp* interp, int, char**) {
  vormaVar* exe = queltGetVar(interp, "exe_name", 0);
  std::string r;
  if (exe) r = exe->value;
  return set_text(interp, r);
}

int info_zero(vormaInterp* interp, int, char**) { return set_text(interp, "0"); }
int info_cmdcount(vormaInterp* interp, int, char**) { return set_text(interp, strprintf("%u", interp->cmdcount)); }
int info_frame(vormaInterp* interp, int, char**) {
  return set_text(interp, strprintf("%i", vormaCurrentLevel(interp)));
}
int info_is_networked(vormaInterp* interp, int, char**) { return set_text(interp, qplat::is_networked() ? "1" : "0"); }
// The program keeps no library folder of its own.
int info_lib(vormaInterp* interp, int, char**) { return set_text(interp, "\\lib"); }

int info_script(vormaInterp* interp, int, char**) {
  set_escaped_result(interp, vormaScriptName.c_str());
  return VORMA_OK;
}

int info_scriptpath(vormaInterp* interp, int, char**) {
  if (vormaScriptName.empty()) return set_text(interp, "{}");
  char full[QPATH_BUF] = {}, folder[QPATH_BUF] = {};
  fullpath(vormaScriptName.c_str(), full);
  getdirpart(full, folder, QPATH_MAX);
  set_escaped_result(interp, folder);
  return VORMA_OK;
}

int info_tclversion(vormaInterp* interp, int, char**) { return set_text(interp, kVersion); }
int info_monitorcount(vormaInterp* interp, int, char**) {
  return set_text(interp, strprintf("%i", qplat::monitor_count()));
}
int info_procname(vormaInterp* interp, int, char**) {
  vormaCallFrame* f = interp->callframe;
  return set_text(interp, f && f->procname ? f->procname : "");
}
int info_guid(vormaInterp* interp, int, char**) {
  if (!take_result(interp, vormaNewGuidString())) vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int info_unknown_argument(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s: Unknown argument '%s'", argv[0], argv[1]);
}

int info_argcount(vormaInterp* interp, int, char** argv) {
  vormaVar* var = vormaFollowLinks(queltGetVar(interp, argv[2], -1));
  if (!var || var->type != VT_ARRAY || !var->table)
    return queltError(interp, "%s: Array '%s' does not exist", argv[0], argv[2]);
  int32_t count = 0;
  hash_node** buckets = var->table->table();
  for (int32_t b = 0; buckets && b < var->table->tablesize(); ++b)
    for (hash_node* n = buckets[b]; n; n = n->next)
      if (n->value && n->value[0] != '/') ++count;
  return set_text(interp, strprintf("%i", count));
}

int info_default(vormaInterp* interp, int, char** argv) {
  vormaCommand* cmd = queltGetCommand(interp, argv[2]);
  if (cmd && cmd->is_proc && cmd->data) {
    for (const vormaProcArg& a : static_cast<vormaProcRecord*>(cmd->data)->args) {
      if (!a.has_default || a.name != argv[3]) continue;
      if (vormaSetVar(interp, argv[4], a.defvalue.c_str(), 0) != 0)
        return queltError(interp, "%s %s: Failed to set '%s'", argv[0], argv[1], argv[4]);
      vormaSetResult(interp, "1", 0);
      return VORMA_OK;
    }
  }
  vormaSetVar(interp, argv[4], "", 0);
  vormaSetResult(interp, "0", 0);
  return VORMA_OK;
}

int info_level(vormaInterp* interp, int, char** argv) {
  int32_t current = vormaCurrentLevel(interp);
  int32_t n = readint32(argv[2]);
  int32_t k = n > 0 ? n - 1 : current + n - 1;
  if (k < 0) k = 0;
  if (k > current) return queltError(interp, "%s %s: Invalid callframe reference %i", argv[0], argv[1], k);
  vormaCallFrame* f = interp->callframe;
  while (f && f->level != k) f = f->parent;
  if (!f) return queltError(interp, "%s %s: Failed to locate level %s", argv[0], argv[1], argv[2]);
  if (!take_result(interp, vormaListFromArgv(f->argv, f->argc, 0))) vormaSetResult(interp, "", 0);
  return VORMA_OK;
}

int info_args(vormaInterp* interp, int, char** argv) {
  vormaProcRecord* record = proc_record(interp, argv[2]);
  if (!record) return VORMA_ERROR;
  std::string r;
  for (const vormaProcArg& a : record->args) {
    if (!r.empty()) r += ' ';
    append_element(r, a.name);
  }
  return set_text(interp, r);
}

int info_body(vormaInterp* interp, int, char** argv) {
  vormaProcRecord* record = proc_record(interp, argv[2]);
  if (!record) return VORMA_ERROR;
  return set_text(interp, record->body);
}

int info_disksize(vormaInterp* interp, int, char** argv) {
  return set_text(interp, strprintf("%lld", static_cast<long long>(getdisktotal(drive_root(argv[2]).c_str()))));
}
int info_disktype(vormaInterp* interp, int, char** argv) {
  return set_text(interp, strprintf("%i", getdrivetype(drive_root(argv[2]).c_str())));
}

// info with one word after it; names compared case-blind.
const queltSubcommand kInfoOne[] = {
    {"commands", queltCaseBlind, 0, 0, queltShifted<vormaCommandCommands>},
    {"procs", queltCaseBlind, 0, 0, queltShifted<vormaCommandProcs>},
    {"is_elevated", queltCaseBlind, 0, 0, queltShifted<queltCommandIsElevated>},
    {"winver", queltCaseBlind, 0, 0, queltShifted<queltCommandWinver>},
    {"username", queltCaseBlind, 0, 0, queltShifted<queltCommandUsername>},
    {"adapter_count", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"hostname", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"functions", queltCaseBlind, 0, 0, queltShifted<queltCommandFunctions>},
    {"args", queltCaseBlind, 0, 0, vormaWrongArgs},
    {"vars", queltCaseBlind, 0, 0, info_locals},
    {"locals", queltCaseBlind, 0, 0, info_locals},
    {"globals", queltCaseBlind, 0, 0, info_globals},
    {"disks", queltCaseBlind, 0, 0, info_disks},
    {"executablename", queltCaseBlind, 0, 0, info_executablename},
    {"nameofexecutable", queltCaseBlind, 0, 0, info_executablename},
    {"patchlevel", queltCaseBlind, 0, 0, info_zero},
    {"encrypted", queltCaseBlind, 0, 0, info_zero},
    {"is_dll", queltCaseBlind, 0, 0, info_zero},
    {"cmdcount", queltCaseBlind, 0, 0, info_cmdcount},
    {"frame", queltCaseBlind, 0, 0, info_frame},
    {"level", queltCaseBlind, 0, 0, info_frame},
    {"is_networked", queltCaseBlind, 0, 0, info_is_networked},
    {"lib", queltCaseBlind, 0, 0, info_lib},
    {"script", queltCaseBlind, 0, 0, info_script},
    {"scriptpath", queltCaseBlind, 0, 0, info_scriptpath},
    {"tclversion", queltCaseBlind, 0, 0, info_tclversion},
    {"monitorcount", queltCaseBlind, 0, 0, info_monitorcount},
    {"procname", queltCaseBlind, 0, 0, info_procname},
    {"guid", queltCaseBlind, 0, 0, info_guid},
};

// info with two or more words after it; further words are not read but
// by default, which takes exactly three.
const queltSubcommand kInfoMore[] = {
    {"exists", queltCaseBlind, 0, 0, queltShifted<vormaCommandIsSet>},
    {"procs", queltCaseBlind, 0, 0, queltShifted<vormaCommandProcs>},
    {"commands", queltCaseBlind, 0, 0, queltShifted<vormaCommandCommands>},
    {"winver", queltCaseBlind, 0, 0, queltShifted<queltCommandWinver>},
    {"adapter_id", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"adapter_index", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"adapter_name", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"adapter_type", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"dhcp_enabled", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"dhcp_end", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"dhcp_server", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"dhcp_start", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"domain", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"fmac_address", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"gateway", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"hostname", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"ip_address", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"mac_address", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"netmask", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"primary_dns", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"primary_wins", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"secondary_dns", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"secondary_wins", queltCaseBlind, 0, 0, queltShifted<queltCommandHostname>},
    {"argcount", queltCaseBlind, 0, 0, info_argcount},
    {"default", queltCaseBlind, 5, 5, info_default},
    {"vars", queltCaseBlind, 0, 0, info_locals},
    {"locals", queltCaseBlind, 0, 0, info_locals},
    {"globals", queltCaseBlind, 0, 0, info_globals},
    {"level", queltCaseBlind, 0, 0, info_level},
    {"frame", queltCaseBlind, 0, 0, info_frame},
    {"args", queltCaseBlind, 0, 0, info_args},
    {"body", queltCaseBlind, 0, 0, info_body},
    {"disksize", queltCaseBlind, 0, 0, info_disksize},
    {"disktype", queltCaseBlind, 0, 0, info_disktype},
};

int info_by_count(vormaInterp* interp, int argc, char** argv) {
  if (argc == 2) return queltDispatch(interp, argc, argv, kInfoOne, {info_unknown_argument, nullptr});
  return queltDispatch(interp, argc, argv, kInfoMore, {info_bad_argument, vormaWrongArgs});
}

// A memory word alone or with -mb; with any other word it is none of
// info's words.
template <int Which>
int info_memory_word(vormaInterp* interp, int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[2], "-mb")) return info_by_count(interp, argc, argv);
  return info_memory(interp, Which, argc == 3);
}

// Tried first, whatever the count; names compared case-blind.
const queltSubcommand kInfoMemory[] = {
    {"memtotal", queltCaseBlind, 0, 3, info_memory_word<0>},
    {"memavail", queltCaseBlind, 0, 3, info_memory_word<1>},
    {"memtotalpage", queltCaseBlind, 0, 3, info_memory_word<2>},
    {"memavailpage", queltCaseBlind, 0, 3, info_memory_word<3>},
    {"memtotalvirtual", queltCaseBlind, 0, 3, info_memory_word<4>},
    {"memavailvirtual", queltCaseBlind, 0, 3, info_memory_word<5>},
    {"mempercentfree", queltCaseBlind, 0, 3, info_memory_word<6>},
};

int queltCommandInfo(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 2) return info_summary(interp);
  return queltDispatch(interp, argc, argv, kInfoMemory, {info_by_count, info_by_count});
}

const vormaCommandEntry kCommands[] = {
    {"diskstat", queltCommandDiskstat, 2},
    {"elevate", queltCommandElevate},
    {"functions", queltCommandFunctions},
    {"get_win_error", queltCommandGetWinError},
    {"getenv", queltCommandGetenv, 2},
    {"getsid", queltCommandGetsid, 2},
    {"hostname", queltCommandHostname},
    {"info", queltCommandInfo},
    {"is_admin", queltCommandIsAdmin, 1, 1},
    {"is_elevated", queltCommandIsElevated},
    {"setenv", queltCommandSetenv, 3},
    {"username", queltCommandUsername},
    {"win_error", queltCommandWinError, 2},
};

}  // namespace

VORMA_STARTUP void vormaRegisterSystemInfoCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
