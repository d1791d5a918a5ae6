// The file command: path and file queries answered here, channel, folder
// and digest work handed to the commands that do it, with the word list
// shifted by one so that their messages name the subcommand.
#include "commands/system/filecmd.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/system/channels.h"
#include "commands/system/console_cmds.h"
#include "commands/system/dirs.h"
#include "commands/system/fileops.h"
#include "commands/system/wholefile.h"
#include "commands/values/digests.h"
#include "core/vars/arrays.h"
#include "core/command.h"
#include "core/plugins/libhost.h"
#include "incw/numtext.h"
#include "incw/paths.h"
#include "platform/files.h"

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }
bool has_blank_or_tab(const std::string& s) { return s.find_first_of(" \t") != std::string::npos; }

void set_flag(vormaInterp* interp, bool on) { vormaSetResult(interp, on ? "1" : "0", 0); }

std::string escaped(const std::string& text) {
  // The escaped copy is owned here and freed once its text is in a string; null becomes empty.
  char* e = vormaEscapeSpecials(text.c_str());
  std::string r = e ? e : "";
  std::free(e);
  return r;
}

// "1" for "\" or "/", a drive root ("C:\", "C:/") and "C:\\".
bool is_root_path(const char* p) {
  size_t n = std::strlen(p);
  // "C:" alone is no root: with two characters it fits none of the three forms.
  return (n == 1 && is_sep(p[0])) || (n == 3 && p[1] == ':' && is_sep(p[2])) ||
         (n == 4 && p[1] == ':' && p[2] == '\\' && p[3] == '\\');
}

// Drive, folder, file name and extension as a list of four elements.
std::string split_path(const std::string& path) {
  size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  size_t sep = path.find_last_of("\\/");
  // The name starts after the last separator, or after the drive when there is none, as in
  // "C:a.txt".
  size_t name = sep == std::string::npos || sep < start ? start : sep + 1;
  size_t point = path.rfind('.');
  // A point before the name belongs to a folder: "C:\v1.2\readme" has no extension.
  // "C:\docs\a.tar.gz" splits into "C:", "\docs\", "a.tar" and ".gz", and ".profile" is extension
  // alone.
  size_t ext = point == std::string::npos || point < name ? path.size() : point;
  const std::string parts[] = {path.substr(0, start), path.substr(start, name - start), path.substr(name, ext - name),
                               path.substr(ext)};
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ' ';
    // An empty part is written as {} so that the list keeps four elements.
    out += part.empty() || has_blank_or_tab(part) ? "{" + part + "}" : part;
  }
  return out;
}

// The kind of program a file holds, by its header: 0 32-bit, 1 DOS, 6
// 64-bit; -1 for anything else.
int32_t binary_type(const char* path) {
  FILE* f = qplat::open_file(path, "rb");
  if (!f) return -1;
  unsigned char head[64] = {};
  // A short file is no error: the count read guards the tests below.
  size_t n = std::fread(head, 1, sizeof head, f);
  int32_t type = -1;
  if (n >= 5 && !std::memcmp(head, "\x7f" "ELF", 4)) {
    // The fifth byte of an ELF header is its class, 1 for 32-bit and 2 for 64-bit.
    type = head[4] == 1 ? 0 : head[4] == 2 ? 6 : -1;
  } else if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
    // Stays 1 unless a newer header is found further on, so an old DOS program and one with a
    // damaged second header answer alike.
    type = 1;
    // The offset of the second header is stored low byte first in bytes 60 to 63: 80 00 00 00 in
    // hex means 128. A file shorter than 64 bytes has none.
    uint32_t pe = n >= 64 ? head[60] | head[61] << 8 | head[62] << 16 | static_cast<uint32_t>(head[63]) << 24 : 0;
    unsigned char nt[26] = {};
    // The signature, the file header (20 bytes), then the optional header's magic.
    if (pe && fseeko(f, pe, SEEK_SET) == 0 && std::fread(nt, 1, sizeof nt, f) == sizeof nt &&
        !std::memcmp(nt, "PE\0\0", 4)) {
      // Byte 24 follows from 4 bytes of signature and 20 of file header.
      uint16_t magic = static_cast<uint16_t>(nt[24] | nt[25] << 8);
      type = magic == 0x20b ? 6 : magic == 0x10b ? 0 : 1;
    }
  }
  std::fclose(f);
  return type;
}

int file_volumes(vormaInterp* interp, int, char**) {
  std::string text;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char root[] = {letter, ':', '\\', 0};
    if (isvaliddrive(root)) text += std::string(1, letter) + ":/" + (letter == 'Z' ? "" : " ");
  }
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

int file_exepath(vormaInterp* interp, int, char**) {
  char* dir = getexedir(nullptr);
  char full[QPATH_BUF] = {};
  if (dir) fullpath(dir, full);
  std::free(dir);
  vormaSetResult(interp, full, 0);
  return VORMA_OK;
}

// The path word of the subcommands that read it unescaped, and of those
// that read it as it stands.
using PathProc = int (*)(vormaInterp* interp, int argc, char** argv, std::string& word);
template <PathProc Proc>
int unescaped_path(vormaInterp* interp, int argc, char** argv) {
  std::string word = vormaUnescapedWord(argv[2]);
  vormaSetResult(interp, "", 0);
  return Proc(interp, argc, argv, word);
}
template <PathProc Proc>
int plain_path(vormaInterp* interp, int argc, char** argv) {
  std::string word = argv[2];
  vormaSetResult(interp, "", 0);
  return Proc(interp, argc, argv, word);
}

int file_attributes(vormaInterp* interp, int, char**, std::string& path) {
  std::vector<qplat::FileEntry> found;
  if (haswildcard(filepart(path.c_str())) || !findentries(path.c_str(), found, 0)) return VORMA_OK;
  const qplat::FileEntry& e = found.front();
  auto bit = [&](uint32_t b) { return (e.attrib & b) ? "1 " : "0 "; };
  std::string text = std::string("-archive ") + bit(qplat::ATTR_ARCHIVE) + "-hidden " + bit(qplat::ATTR_HIDDEN) +
                     "-system 0 -readonly " + bit(qplat::ATTR_READONLY);
  if (!e.name.empty()) text += "-longname " + e.name + " ";
  // There are no short names here: the path stands for its own.
  text += "-shortname " + (path.empty() ? std::string("{}") : path);
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

int file_stat(vormaInterp* interp, int, char** argv, std::string&) {
  const char* name = argv[3];
  if (queltGetVar(interp, name, -1))
    return queltError(interp, "%s %s: Variable '%s' already exists", argv[0], argv[1], name);
  qplat::FileStatus st;
  if (!qplat::file_status(argv[2], st)) {
    vormaSetResult(interp, "0", 0);
    return VORMA_OK;
  }
  // The one drive, C.
  const int32_t drive = 2;
  const std::pair<const char*, std::string> elements[] = {
      {"atime", strprintf("%lld", static_cast<long long>(st.atime))},
      {"ctime", strprintf("%lld", static_cast<long long>(st.ctime))},
      {"dev", strprintf("%i", drive)},
      {"gid", strprintf("%i", static_cast<int16_t>(st.gid))},
      {"ino", strprintf("%u", static_cast<uint16_t>(st.ino))},
      {"mode", strprintf("%u", static_cast<uint16_t>(st.mode))},
      {"mtime", strprintf("%lld", static_cast<long long>(st.mtime))},
      {"nlink", strprintf("%u", st.nlink)},
      {"size", strprintf("%lld", static_cast<long long>(st.size))},
      {"drive", strprintf("%c", drive + 65)},
      {"rdev", strprintf("%u", static_cast<unsigned>(drive))},
      {"uid", strprintf("%i", static_cast<int16_t>(st.uid))},
  };
  for (const auto& element : elements) queltArraySet(interp, name, element.first, element.second.c_str(), 0, 0, 0);
  vormaSetResult(interp, "1", 0);
  return VORMA_OK;
}

int file_runtype(vormaInterp* interp, int argc, char** argv, std::string&) {
  if (!fileexists(argv[2])) return queltError(interp, "%s %s: Error checking file", "file", argv[1]);
  int32_t type = binary_type(argv[2]);
  if (!queltHasOption(argc, argv, 3, "-v")) {
    vormaSetResultStr(interp, strprintf("%i", type));
    return VORMA_OK;
  }
  static const char* const kNames[] = {"32bit", "dos", "wow", "pif", "posix", "os216", "64bit"};
  vormaSetResult(interp, type >= 0 && type <= 6 ? kNames[type] : "unknown", 0);
  return VORMA_OK;
}

// pathstrip path n ?-unix?
int file_pathstrip(vormaInterp* interp, int argc, char** argv, std::string&) {
  std::string path = argv[2];
  std::replace(path.begin(), path.end(), '\\', '/');
  pathup(path.data(), std::max(queltIntOrZero(argc, argv, 3, 0), 0));
  path.resize(std::strlen(path.c_str()));
  if (!queltHasOption(argc, argv, 4, "-unix")) std::replace(path.begin(), path.end(), '/', '\\');
  vormaSetResultStr(interp, escaped(path));
  return VORMA_OK;
}

// resolve path ?base|-? ?-addslash? ?-unix?
int file_resolve(vormaInterp* interp, int argc, char** argv, std::string&) {
  const char* component = argc > 3 && *argv[3] && std::strcmp(argv[3], "-") ? argv[3] : nullptr;
  bool forward = queltHasOption(argc, argv, 3, "-unix");
  char full[QPATH_BUF] = {};
  fullpath(*argv[2] ? argv[2] : ".", full);
  std::string path = full;
  vormaSetResult(interp, "", 0);
  if (path.empty()) return VORMA_OK;
  // Written with the Windows separator unless -unix asks for '/'.
  std::replace(path.begin(), path.end(), '/', '\\');
  bool bare_drive = path.size() == 2 && path[1] == ':';
  if (component || queltHasOption(argc, argv, 3, "-addslash")) {
    if (!is_sep(path.back()) && !bare_drive) path += '\\';
    if (component) path += component;
    if (path.size() > static_cast<size_t>(QPATH_MAX)) return VORMA_OK;
  } else if (path != "\\\\") {
    // The root keeps its separator.
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
  }
  if (forward) std::replace(path.begin(), path.end(), '\\', '/');
  vormaSetResultStr(interp, path);
  return VORMA_OK;
}

int file_dirname(vormaInterp* interp, int, char**, std::string& word) {
  char part[QPATH_BUF];
  vormaSetResult(interp, getdirpart(word.c_str(), part, QPATH_MAX), 0);
  return VORMA_OK;
}

int file_executable(vormaInterp* interp, int, char**, std::string& word) {
  if (!fileexists(word.c_str())) return VORMA_OK;
  const char* ext = extpart(word.c_str());
  bool program =
      !strcasecmp(ext, ".com") || !strcasecmp(ext, ".exe") || !strcasecmp(ext, ".bat") || !strcasecmp(ext, ".cmd");
  set_flag(interp, program);
  return VORMA_OK;
}

int file_extension(vormaInterp* interp, int, char**, std::string& word) {
  char part[QPATH_BUF];
  vormaSetResult(interp, word == "." ? "" : getextpart(word.c_str(), part), 0);
  return VORMA_OK;
}

int file_isroot(vormaInterp* interp, int, char**, std::string& word) {
  set_flag(interp, is_root_path(word.c_str()));
  return VORMA_OK;
}

int file_normal_path(vormaInterp* interp, int argc, char** argv, std::string& word) {
  std::vector<char*> words(argv + 1, argv + argc + 1);
  words[1] = word.data();
  return vormaCommandNormalPath(interp, argc - 1, words.data(), nullptr);
}

int file_name(vormaInterp* interp, int, char**, std::string& word) {
  char part[QPATH_BUF];
  vormaSetResult(interp, getfilepart(word.c_str(), part), 0);
  return VORMA_OK;
}

int file_normalize(vormaInterp* interp, int, char**, std::string& word) {
  char full[QPATH_BUF] = {};
  vormaSetResult(interp, fullpath(word.c_str(), full), 0);
  return VORMA_OK;
}

int file_readable(vormaInterp* interp, int, char**, std::string& word) {
  set_flag(interp, qplat::can_access(word.c_str(), false));
  return VORMA_OK;
}

int file_writeable(vormaInterp* interp, int, char**, std::string& word) {
  set_flag(interp, qplat::can_access(word.c_str(), true));
  return VORMA_OK;
}

int file_split(vormaInterp* interp, int, char**, std::string& word) {
  vormaSetResultStr(interp, split_path(word));
  return VORMA_OK;
}

int file_pathcount(vormaInterp* interp, int, char** argv, std::string&) {
  std::string path = vormaUnescapedCopy(argv[2]);
  int64_t parts = 0;
  bool inside = false;
  for (char c : path) {
    bool sep = is_sep(c);
    if (!sep && !inside) ++parts;
    inside = !sep;
  }
  vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(parts)));
  return VORMA_OK;
}

int file_type(vormaInterp* interp, int, char**, std::string& word) {
  if (!fileexists(word.c_str())) return VORMA_OK;
  const char* kind = !strcasecmp(extpart(word.c_str()), ".lnk") ? "link"
                     : isdirectory(word.c_str())                ? "directory"
                                                                : "file";
  vormaSetResult(interp, kind, 0);
  return VORMA_OK;
}

int file_crc(vormaInterp* interp, int, char** argv, std::string& word) {
  vormaCommand* crc = queltGetCommand(interp, "file_crc");
  if (!crc) {
    vormaSetErrorMsg(interp, "file %s: lib quelt_crc is not loaded\r\n", argv[1]);
    return VORMA_ERROR;
  }
  std::string name = "file_crc";
  char* words[] = {name.data(), word.data(), nullptr};
  return crc->proc(interp, 2, words, nullptr);
}

int unknown_file(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s: Invalid command '%s'", "file", argv[1]);
}

// Names compared case-blind; counts are words of the whole command, and
// further words are not read.
const queltSubcommand kSubcommands[] = {
    {"volumes", queltCaseBlind, 0, 0, file_volumes},
    {"exepath", queltCaseBlind, 0, 0, file_exepath},
    {"attributes", queltCaseBlind, 3, 0, unescaped_path<file_attributes>},
    {"open", queltCaseBlind, 3, 0, queltShifted<vormaCommandOpen>},
    {"close", queltCaseBlind, 3, 0, queltShifted<vormaCommandClose>},
    {"delete", queltCaseBlind, 3, 0, queltShifted<vormaUnlinkEach>},
    {"dirname", queltCaseBlind, 3, 0, plain_path<file_dirname>},
    {"executable", queltCaseBlind, 3, 0, unescaped_path<file_executable>},
    {"eof", queltCaseBlind, 3, 0, queltShifted<vormaCommandEof>},
    {"exists", queltCaseBlind, 3, 0, queltShifted<vormaPathExists>},
    {"md5", queltCaseBlind, 3, 0, queltShifted<vormaCommandMd5File>},
    {"extension", queltCaseBlind, 3, 0, plain_path<file_extension>},
    {"flush", queltCaseBlind, 3, 0, queltShifted<vormaCommandFlush>},
    {"gets", queltCaseBlind, 3, 0, queltShifted<vormaCommandGets>},
    {"isdirectory", queltCaseBlind, 3, 0, queltShifted<vormaCommandIsDir>},
    {"isfile", queltCaseBlind, 3, 0, queltShifted<vormaCommandIsFile>},
    {"isroot", queltCaseBlind, 3, 0, plain_path<file_isroot>},
    {"mkdir", queltCaseBlind, 3, 0, queltShifted<vormaCommandMkdir>},
    {"normal_path", queltCaseBlind, 3, 0, unescaped_path<file_normal_path>},
    {"name", queltCaseBlind, 3, 0, plain_path<file_name>},
    {"normalize", queltCaseBlind, 3, 0, unescaped_path<file_normalize>},
    {"readable", queltCaseBlind, 3, 0, unescaped_path<file_readable>},
    {"rename", queltCaseBlind, 3, 0, queltShifted<vormaCommandRen>},
    {"rewind", queltCaseBlind, 3, 0, queltShifted<vormaCommandRewind>},
    {"seek", queltCaseBlind, 3, 0, queltShifted<vormaCommandSeek>},
    {"size", queltCaseBlind, 3, 0, queltShifted<vormaCommandFilesize>},
    {"tell", queltCaseBlind, 3, 0, queltShifted<vormaCommandTell>},
    {"split", queltCaseBlind, 3, 0, plain_path<file_split>},
    {"stat", queltCaseBlind, 4, 0, plain_path<file_stat>},
    {"pathcount", queltCaseBlind, 3, 0, plain_path<file_pathcount>},
    {"type", queltCaseBlind, 3, 0, plain_path<file_type>},
    {"unlink", queltCaseBlind, 3, 0, queltShifted<vormaUnlinkEach>},
    {"writeable", queltCaseBlind, 3, 0, plain_path<file_writeable>},
    {"crc", queltCaseBlind, 3, 0, plain_path<file_crc>},
    {"runtype", queltCaseBlind, 3, 0, plain_path<file_runtype>},
    {"pathstrip", queltCaseBlind, 3, 0, plain_path<file_pathstrip>},
    {"resolve", queltCaseBlind, 3, 0, plain_path<file_resolve>},
};

}  // namespace

int vormaCommandFile(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kSubcommands, {unknown_file, vormaWrongArgs});
}

const vormaCommandEntry kCommands[] = {
    {"file", vormaCommandFile, 2},
};

VORMA_STARTUP void vormaRegisterFileCommand(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
