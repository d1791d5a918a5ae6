// File operations and path tests: copyfile, movefile, ren, unlink, is_file,
// is_dir, diskfree, disktype, link_to_path and normal_path.
#include "commands/system/fileops.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "incw/paths.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/system.h"

namespace {

// Turns script words into paths, has the platform layer act on them and answers with a text
// result: a count, a flag, a number or a path. copyfile and unlink work by pattern: the word is
// made absolute, findentries expands it, and the path of a match is rebuilt from its folder and
// entry name. unlink_spec serves both unlink and vormaUnlinkEach, adding to a count that its
// caller owns. A failed copy or rename still returns VORMA_OK, so a script has to read the result
// as well as the code.
void print(const std::string& text) { qplat::console_write(text.data(), text.size()); }

// The cast makes the argument fit %lld whatever type int64_t is on the platform.
void set_count(vormaInterp* interp, int64_t n) { vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(n))); }

bool ends_in_sep(const std::string& p) { return !p.empty() && (p.back() == '/' || p.back() == '\\'); }

// The folder part of an absolute path, up to and including its last '/'.
std::string folder_of(const std::string& full) { return full.substr(0, full.rfind('/') + 1); }

// A copyfile word: CR, LF, TAB and blanks at its end cut, then absolute
// (a trailing separator kept).
std::string copy_path(const char* word) {
  std::string p = vormaUnescapedWord(word);
  // The trim works on the C buffer and the string does not notice, so its length is set again from
  // the new terminator. Without that, full_path would be right but the empty test below would miss
  // a word made of blanks.
  rtrimset(p.data(), " \t\r\n");
  p.resize(std::strlen(p.c_str()));
  return p.empty() ? p : qplat::full_path(p.c_str());
}

// copyfile source target ?-y?
int queltCommandCopyfile(vormaInterp* interp, int argc, char** argv, void*) {
  bool replace = argc > 3 && !std::strcmp(argv[3], "-y");
  std::string target_word = vormaUnescapedWord(argv[2]);
  if (haswildcard(target_word.c_str())) {
    print(strprintf("%s: %s target filespec '%s'\r\n", argv[0], "Invalid", target_word.c_str()));
    return VORMA_ERROR;
  }
  std::string source = copy_path(argv[1]), target = copy_path(argv[2]);
  int64_t copied = 0;
  if (source.empty() || target.empty()) {
    set_count(interp, 0);
    return VORMA_OK;
  }
  if (ends_in_sep(source)) source += "*.*";
  if (!ends_in_sep(target) && isdirectory(target.c_str())) target += '/';
  if (ends_in_sep(target) && !isdirectory(target.c_str())) createdirpath(target.c_str());
  std::vector<qplat::FileEntry> entries;
  findentries(source.c_str(), entries, 0);
  std::string from_folder = folder_of(source);
  for (const qplat::FileEntry& e : entries) {
    if (e.is_dir()) continue;
    std::string to = ends_in_sep(target) ? target + e.name : target;
    if (qplat::copy_file((from_folder + e.name).c_str(), to.c_str(), replace)) ++copied;
  }
  set_count(interp, copied);
  return VORMA_OK;
}

// movefile source target ?-overwrite?
int queltCommandMovefile(vormaInterp* interp, int argc, char** argv, void*) {
  bool overwrite = argc > 3 && !std::strcmp(argv[3], "-overwrite");
  std::string source = vormaUnescapedWord(argv[1]), target = vormaUnescapedWord(argv[2]);
  int32_t moved = overwrite ? movefilereplace(source.c_str(), target.c_str()) : movefile(source.c_str(), target.c_str(), 0);
  if (moved == -1) return queltError(interp, "%s: Source file %s not found", argv[0], source.c_str());
  if (moved == -2) return queltError(interp, "%s: %s already exists. User -overwrite", argv[0], target.c_str());
  vormaSetResult(interp, moved == 1 ? "1" : "0", 0);
  return VORMA_OK;
}

// Every entry that spec matches, deleted; count grows with each. VORMA_ERROR
// when a delete failed without -nocomplain.
int unlink_spec(vormaInterp* interp, const char* cmd, const char* word, bool verbose, bool nocomplain, int64_t& count) {
  std::string spec = vormaUnescapedWord(word);
  // Refused before the path is made absolute: *.* anywhere in the word, or a word that is just *.
  // A narrower pattern such as *.txt goes through.
  if (spec.find("*.*") != std::string::npos || spec == "*") {
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s: Wildcard *.* or * is not allowed", cmd);
  }
  std::string full = spec.empty() ? spec : qplat::full_path(spec.c_str());
  std::vector<qplat::FileEntry> entries;
  findentries(full.c_str(), entries, 0);
  // The last path part alone decides whether this is a pattern. With a pattern the paths are built
  // from the folder and the entry names; without one the path is the given word made absolute.
  bool wild = haswildcard(filepart(full.c_str())) != 0;
  std::string folder = folder_of(full);
  // What a deletable entry has: read-only, hidden, system, archive, normal,
  // temporary or compressed.
  constexpr uint32_t kDeletable = 0x01 | 0x02 | 0x04 | 0x20 | 0x80 | 0x100 | 0x800;
  for (const qplat::FileEntry& e : entries) {
    std::string path = wild ? folder + e.name : full;
    // A trailing separator would make the system look through a link to the folder behind it, so
    // it is cut to address the entry itself.
    if (!wild) cuttrailseps(path);
    // A link is an entry of its own, whatever it points to.
    if (!(e.attrib & kDeletable) && !e.is_link) {
      if (e.is_dir() && !nocomplain)
        print(strprintf("%s: %s is a directory (0x%x)\r\n", cmd, path.c_str(), static_cast<unsigned>(e.attrib)));
      continue;
    }
    if (qplat::remove_file(path.c_str())) {
      if (verbose) print(path + "\r\n");
      ++count;
      continue;
    }
    // With -nocomplain a failed delete is just not counted. Without it the first failure ends the
    // loop; entries deleted before it stay deleted, and both callers then return the error instead
    // of the count.
    if (nocomplain) continue;
    if (verbose) {
      // The error code is fetched before the reporting calls, which could change it.
      int32_t error = qplat::last_error();
      queltError(interp, "%s: Unlink '%s' failed (%s)", cmd, spec.c_str(), error ? qplat::error_text(error) : "0");
      vormaSetResult(interp, "0", 0);
    }
    return queltError(interp, "%s: %s not found", cmd, path.c_str());
  }
  return VORMA_OK;
}

// unlink filespec ?-verbose? ?-nocomplain?
int queltCommandUnlink(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t count = 0;
  int code = unlink_spec(interp, argv[0], argv[1], queltHasOption(argc, argv, 2, "-verbose"),
                         queltHasOption(argc, argv, 2, "-nocomplain"), count);
  if (code != VORMA_OK) return code;
  set_count(interp, count);
  qplat::set_last_error(0);
  return VORMA_OK;
}

// Braces around the whole word come off once.
std::string strip_braces(const char* word) {
  // The length test keeps a lone "{" from being read as both ends. {a b} gives a b, and {{a}}
  // gives {a}.
  size_t n = std::strlen(word);
  return n >= 2 && word[0] == '{' && word[n - 1] == '}' ? std::string(word + 1, n - 2) : std::string(word);
}

int queltCommandDiskfree(vormaInterp* interp, int argc, char** argv, void*) {
  std::string drive = std::string(1, argv[1][0]) + ":";
  vormaSetResultStr(interp, strprintf("%lld", static_cast<long long>(getdiskfree(drive.c_str()))));
  return VORMA_OK;
}

int queltCommandDisktype(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResultStr(interp, strprintf("%i", getdrivetype(argv[1])));
  return VORMA_OK;
}

// link_to_path file: the target of a shortcut; code 1 when there is none.
int queltCommandLinkToPath(vormaInterp* interp, int argc, char** argv, void*) {
  char target[QPATH_BUF] = {};
  vormaSetResult(interp, "", 0);
  if (!resolvelnk(argv[1], target, QPATH_MAX)) return VORMA_ERROR;
  vormaSetResult(interp, target, 0);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"copyfile", queltCommandCopyfile, 3},
    {"diskfree", queltCommandDiskfree, 2, 2},
    {"disktype", queltCommandDisktype, 2, 2},
    {"is_dir", vormaCommandIsDir},
    {"is_file", vormaCommandIsFile},
    {"link_to_path", queltCommandLinkToPath, 2},
    {"movefile", queltCommandMovefile, 3},
    {"normal_path", vormaCommandNormalPath},
    {"ren", vormaCommandRen},
    {"unlink", queltCommandUnlink, 2},
};

}  // namespace

// ren old new: never replaces the target, never copies across file systems.
int vormaCommandRen(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file rename calls this handler directly.
  if (argc != 3) return vormaWrongArgs(interp, argc, argv);
  // Both words go to the system as they stand, without the unescaping that movefile does. A
  // refused rename answers "0", not an error.
  vormaSetResult(interp, qplat::rename_noreplace(argv[1], argv[2]) ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandIsFile(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file isfile calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  std::string path = vormaUnescapedWord(argv[1]);
  // fileexists accepts folders as well, so they are ruled out first; what remains counts as a
  // file.
  bool file = !isdirectory(path.c_str()) && fileexists(path.c_str());
  vormaSetResult(interp, file ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandIsDir(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file isdirectory calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  // Braces have to come off before unescaping, while they are still the outermost characters of
  // the word. The device name nul is then denied in any letter case.
  std::string path = vormaUnescapedWord(strip_braces(argv[1]).c_str());
  bool dir = strcasecmp(path.c_str(), "nul") != 0 && isdirectory(path.c_str());
  vormaSetResult(interp, dir ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaCommandNormalPath(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file normal_path calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  // The zeroed buffer makes the answer an empty text should fullpath write nothing.
  char full[QPATH_BUF] = {};
  fullpath(argv[1], full);
  vormaSetResult(interp, full, 0);
  return VORMA_OK;
}

int vormaPathExists(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file exists calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  std::string path = vormaUnescapedWord(argv[1]);
  // Cut so that a folder written with a trailing separator is found under its plain name.
  cuttrailseps(path);
  vormaSetResult(interp, fileexists(path.c_str()) ? "1" : "0", 0);
  return VORMA_OK;
}

int vormaUnlinkEach(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file delete and file unlink call this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  // Options are gathered before any delete, so one at the end of the list also governs the names
  // ahead of it.
  bool verbose = queltHasOption(argc, argv, 1, "-verbose"), nocomplain = queltHasOption(argc, argv, 1, "-nocomplain");
  int64_t count = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-verbose") || !std::strcmp(argv[i], "-nocomplain")) continue;
    // The same count passes through every call: two names that match 2 and 3 deletable files
    // answer "5". A name that fails ends the command, and files deleted for earlier names are
    // gone.
    int code = unlink_spec(interp, argv[0], argv[i], verbose, nocomplain, count);
    if (code != VORMA_OK) return code;
  }
  set_count(interp, count);
  qplat::set_last_error(0);
  return VORMA_OK;
}

VORMA_STARTUP void vormaRegisterFileOpCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
