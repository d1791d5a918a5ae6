// Folders: glob, ls with the recursive walker, md/mkdir, mkdirs, rmdir,
// mktemp, cd/chdir and getcwd/pwd.
#include "commands/system/dirs.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/vars/arrays.h"
#include "core/command.h"
#include "incw/paths.h"
#include "incw/winsys.h"
#include "platform/files.h"

namespace {

// Lists folders, makes and removes them, and tracks the current one. Listing has two routes: a
// single folder is searched and filtered in place, while a recursive listing goes through a walker
// that keeps the folders still to visit on a stack and appends finished text to a vector. The
// walker also serves callers that keep C string arrays. Backslashes are used while paths are
// built, and listings turn them into '/' before they answer. Creating, removing and changing
// folders answers "1" or "0" instead of raising an error when the system refuses.
bool has_blank(const std::string& s) { return s.find(' ') != std::string::npos; }
bool is_dot_entry(const std::string& name) { return name == "." || name == ".."; }

// The directory part of a pattern as listings write it before names: '/'
// separators and a trailing '/'; empty when the pattern has none.
std::string listing_prefix(const char* pattern) {
  // "C:\docs\*.txt" gives "C:/docs/", ready to have a name appended.
  char dir[QPATH_BUF];
  std::string prefix = getdirpart(pattern, dir, QPATH_MAX);
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return prefix;
}

struct tm utc(int64_t seconds) {
  time_t t = static_cast<time_t>(seconds);
  // Zeroed first, so a time that cannot be converted yields zero fields instead of stray memory.
  // The reentrant call fills this struct and not a shared one.
  struct tm parts {};
  gmtime_r(&t, &parts);
  return parts;
}

// glob ?-type d|f? ?-directory dir? ?-nocase? ?pattern?
int queltCommandGlob(vormaInterp* interp, int argc, char** argv, void*) {
  // The last word is the pattern, so the option loop ends one short of it and an option's value
  // must stand before it as well.
  const char* pattern = argc > 1 ? argv[argc - 1] : "*";
  bool typed = false, dirs = false, files = false;
  int16_t nocase = 0;
  const char* folder = nullptr;
  for (int i = 1; i < argc - 1; ++i) {
    if (!std::strncmp(argv[i], "-type", 5) && i + 1 < argc - 1) {
      typed = true;
      const char* kind = argv[++i];
      // Kinds add up: "-type df" and "-type d -type f" both list folders and files.
      dirs = dirs || std::strchr(kind, 'd');
      files = files || std::strchr(kind, 'f');
    } else if (!std::strcmp(argv[i], "-directory") && i + 1 < argc - 1) {
      folder = argv[++i];
    } else if (!std::strcmp(argv[i], "-nocase")) {
      nocase = 1;
    }
  }
  if (!typed) dirs = files = true;
  // Cleared first, so leaving early answers an empty list.
  vormaSetResult(interp, "", 0);
  // Past the path buffers the directory part cannot be had: nothing matches.
  if (std::strlen(pattern) >= static_cast<size_t>(QPATH_MAX)) return VORMA_OK;
  char dir[QPATH_BUF], name[QPATH_BUF];
  std::string search;
  if (folder) {
    search = folder;
    if (!haswildcard(folder)) {
      if (!search.empty() && search.back() != '/' && search.back() != '\\' &&
          !(search.size() == 2 && search[1] == ':'))
        search += '/';
      search += "*.*";
    }
  } else {
    search = getdirpart(pattern, dir, QPATH_MAX);
    if (!search.empty() && search.back() != '/' && search.back() != '\\') search += '/';
    search += "*.*";
  }
  // The search takes in the whole folder; the pattern's file part is applied to the names
  // afterwards.
  std::string match = getfilepart(pattern, name);
  if (match.empty()) match = "*.*";
  // Taken from the pattern and not from -directory, so names found through that option appear
  // without its folder.
  std::string prefix = listing_prefix(pattern);
  std::vector<qplat::FileEntry> entries;
  findentries(search.c_str(), entries, nocase, false);
  std::string result;
  for (const qplat::FileEntry& e : entries) {
    if (is_dot_entry(e.name) || !(e.is_dir() ? dirs : files)) continue;
    if (!matchname(e.name.c_str(), match.c_str(), nocase)) continue;
    if (!result.empty()) result += ' ';
    std::string item = prefix + e.name;
    result += has_blank(e.name) ? "{" + item + "}" : item;
  }
  vormaSetResultStr(interp, result);
  return VORMA_OK;
}

// One folder of the walk: its matches, then its subfolders to visit.
void walk_folder(const std::string& folder, const char* match, bool with_path, bool long_form, uint32_t mask,
                 std::vector<std::string>& out, std::vector<std::string>& subfolders) {
  std::vector<qplat::FileEntry> entries;
  qplat::list_dir(folder.c_str(), entries);
  for (const qplat::FileEntry& e : entries) {
    if (is_dot_entry(e.name)) continue;
    // Collected before the mask and name tests, so a walk for "*.txt" still enters folders that
    // fail them. Leaving links out keeps a link to a parent from making the walk endless.
    if (e.is_dir() && !e.is_link) subfolders.push_back(folder + e.name + "\\");
    if (!(e.attrib & mask) || !matchname(e.name.c_str(), match, 0)) continue;
    std::string item;
    if (long_form) {
      struct tm t = utc(e.write_time);
      // The precision is a minimum, so the year prints whole: "2024/03/07 09:05 1234 ", in UTC.
      item = strprintf("%2.2i/%2.2i/%2.2i %2.2i:%2.2i %lld ", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, static_cast<long long>(e.size));
    }
    std::string named = with_path ? folder + e.name : e.name;
    // Braces go round the path and name, leaving a leading date and size outside them.
    item += has_blank(named) ? "{" + named + "}" : named;
    out.push_back(std::move(item));
  }
}

// ls ?pattern? ?-af? ?-ad? ?-all? ?-la? ?-lc? ?-path? ?-r? ?-list ?varName?? ?-array arrName?
int queltCommandLs(vormaInterp* interp, int argc, char** argv, void*) {
  const char* given = "*.*";
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      given = argv[i];
      break;
    }
  }
  uint32_t mask = 0;
  bool long_form = false, lower = false, with_path = false, recursive = false, list = false;
  const char* list_var = nullptr;
  const char* array = nullptr;
  for (int i = 2; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-af")) mask |= kListFiles;
    else if (!std::strcmp(w, "-ad")) mask |= kListFolders;
    else if (!std::strcmp(w, "-all")) mask |= kListFiles | kListFolders;
    else if (!std::strcmp(w, "-la")) long_form = true;
    else if (!std::strcmp(w, "-lc")) lower = true;
    else if (!std::strcmp(w, "-path")) with_path = true;
    else if (!std::strcmp(w, "-r")) recursive = true;
    else if (!std::strcmp(w, "-list")) {
      list = true;
      // A word after -list is taken as the variable's name unless it starts with '-'; without a
      // name the list becomes the result.
      if (i + 1 < argc && argv[i + 1][0] != '-') list_var = argv[++i];
    } else if (!std::strcmp(w, "-array") && i + 1 < argc) {
      array = argv[++i];
    }
  }
  // No kind asked for means both: 39 | 16 = 55.
  if (!mask) mask = kListFiles | kListFolders;
  // Refused before any listing is done, so an existing variable is not written over.
  if (array && queltGetVar(interp, array, -1)) return queltError(interp, "%s: Variable '%s' exists", argv[0], array);

  std::string pattern = given;
  rtrimset(pattern.data(), " \t\r\n");
  // The trim works on the characters in place, and the string's own length must be brought back in
  // line before anything is appended.
  pattern.resize(std::strlen(pattern.c_str()));
  std::replace(pattern.begin(), pattern.end(), '/', '\\');
  bool bare_drive = pattern.size() == 2 && pattern[1] == ':';
  // A folder is listed by its contents: "C:\docs" becomes "C:\docs\*.*" and "C:" becomes "C:*.*".
  // Another pattern is used as it stands.
  if (bare_drive || isdirectory(pattern.c_str())) {
    if (!pattern.empty() && pattern.back() != '\\' && !bare_drive) pattern += '\\';
    pattern += "*.*";
  }

  std::vector<std::string> items;
  if (recursive) {
    // The 0 lifts the entry limit. Entries come back as finished text, so lower case and '/' are
    // applied to the whole of it.
    queltWalkDirectory(pattern.c_str(), with_path, long_form, 0, mask, items);
    for (std::string& item : items) {
      if (lower) std::transform(item.begin(), item.end(), item.begin(), lowerchar);
      std::replace(item.begin(), item.end(), '\\', '/');
    }
  } else {
    std::string prefix = with_path ? listing_prefix(pattern.c_str()) : "";
    std::vector<qplat::FileEntry> entries;
    findentries(pattern.c_str(), entries, 0);
    for (const qplat::FileEntry& e : entries) {
      if (is_dot_entry(e.name)) continue;
      if (!(e.is_dir() ? mask & kListFolders : mask & kListFiles)) continue;
      std::string name = e.name;
      if (lower) std::transform(name.begin(), name.end(), name.begin(), lowerchar);
      if (array) {
        // Array elements hold the bare name: no date, size or folder is added on this route.
        items.push_back(std::move(name));
        continue;
      }
      std::string item;
      if (long_form) {
        struct tm t = utc(e.write_time);
        // The day leads and seconds are shown, unlike the walker's form: "07/03/2024 09:05:30 ".
        item = strprintf("%2.2i/%2.2i/%4.4i %2.2i:%2.2i:%2.2i ", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900, t.tm_hour,
                         t.tm_min, t.tm_sec);
        // Sizes are padded to 15 places so that lines align; in a list the padding is left out.
        item += strprintf(list ? "%lld " : "%15lld ", static_cast<long long>(e.size));
      }
      items.push_back(item + prefix + name);
    }
  }

  if (array) {
    // Keys run from "0" and the count is the result. Nothing found sets no element and answers 0.
    for (size_t i = 0; i < items.size(); ++i)
      queltArraySet(interp, array, strprintf("%zu", i).c_str(), items[i].c_str(), 0, 0, 0);
    vormaSetResultStr(interp, strprintf("%zu", items.size()));
    return VORMA_OK;
  }
  std::string text;
  for (const std::string& item : items) {
    if (!list) {
      text += item + "\r\n";
      continue;
    }
    if (!text.empty()) text += ' ';
    // Every plain entry is one braced element; a walk's entry is braced when
    // it holds a blank and is not a braced name already.
    bool braced = item.size() > 1 && item.front() == '{' && item.back() == '}';
    // A walk's "{C:/my docs/a.txt}" stays as it is, while "2024/03/07 09:05 12 {C:/my docs/a.txt}"
    // starts with a digit and gets an outer pair, which keeps it one element.
    text += !recursive || (has_blank(item) && !braced) ? "{" + item + "}" : item;
  }
  if (list && list_var) {
    vormaSetVar(interp, list_var, text.c_str(), 0);
    vormaSetResultStr(interp, strprintf("%zu", items.size()));
  } else {
    vormaSetResultStr(interp, text);
  }
  return VORMA_OK;
}

int queltCommandMkdirs(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, createdirpath(argv[1]) > 0 ? "1" : "0", 0);
  return VORMA_OK;
}

int queltCommandRmdir(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, qplat::remove_dir(argv[1]) ? "1" : "0", 0);
  return VORMA_OK;
}

// mktemp ?prefix? ?folder?: the prefix takes the extension's place.
int queltCommandMktemp(vormaInterp* interp, int argc, char** argv, void*) {
  const char* prefix = argc > 1 ? argv[1] : "tmp";
  // An empty folder word counts as none, so it is passed as null.
  const char* folder = argc > 2 && *argv[2] ? argv[2] : nullptr;
  const char* name = maketempname(folder, prefix, 8, 1, 1);
  if (!name || !*name) return queltError(interp, "%s: Failed to create temp file or folder", argv[0]);
  vormaSetResult(interp, name, 0);
  return VORMA_OK;
}

// cd path; cd.. (under that name) goes to the parent folder.
int queltCommandCd(vormaInterp* interp, int argc, char** argv, void*) {
  vormaSetResult(interp, "", 0);
  if (!strcasecmp(argv[0], "cd..")) {
    vormaSetResult(interp, qplat::change_dir("..") ? "1" : "0", 0);
    return VORMA_OK;
  }
  if (argc < 2) return VORMA_OK;
  std::string path = vormaUnescapedWord(argv[1]);
  // An empty or overlong path is answered with "0" like a failed change, and the current folder
  // stays as it was.
  bool ok = path.size() <= static_cast<size_t>(QPATH_MAX) && !path.empty();
  if (ok) {
    std::replace(path.begin(), path.end(), '/', '\\');
    cuttrailseps(path);
    ok = qplat::change_dir(path.c_str());
  }
  vormaSetResult(interp, ok ? "1" : "0", 0);
  return VORMA_OK;
}

// getcwd ?-unix? answers the folder escaped, pwd ?-unix? as it is.
int queltCommandGetcwd(vormaInterp* interp, int argc, char** argv, void*) {
  // Both commands run this code, told apart by the exact name they were called by.
  bool escaped = !std::strcmp(argv[0], "getcwd");
  vormaSetResult(interp, "", 0);
  if (!escaped && std::strcmp(argv[0], "pwd")) return VORMA_OK;
  std::string dir = qplat::current_directory();
  if (dir.empty() || dir.size() > static_cast<size_t>(QPATH_MAX)) return VORMA_ERROR;
  // With '/' in place no backslash is left, so this choice goes before escaping and -unix gives
  // the same text for both commands.
  if (queltHasOption(argc, argv, 1, "-unix")) {
    std::replace(dir.begin(), dir.end(), '\\', '/');
  } else if (escaped) {
    char* text = vormaEscapeSpecials(dir.c_str());
    dir = text ? text : "";
    std::free(text);
  }
  vormaSetResultStr(interp, dir);
  return VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"cd", queltCommandCd},
    {"chdir", queltCommandCd},
    {"getcwd", queltCommandGetcwd},
    {"glob", queltCommandGlob},
    {"ls", queltCommandLs},
    {"md", vormaCommandMkdir},
    {"mkdir", vormaCommandMkdir},
    {"mkdirs", queltCommandMkdirs, 2, 2},
    {"mktemp", queltCommandMktemp},
    {"pwd", queltCommandGetcwd},
    {"rmdir", queltCommandRmdir, 2, 2},
};

}  // namespace

void queltWalkDirectory(const char* spec, bool with_path, bool long_form, int32_t max, uint32_t mask,
                        std::vector<std::string>& out) {
  char part[QPATH_BUF], full[QPATH_BUF] = {};
  // Both parts are cut in the same buffer; copying each into a string before the next call keeps
  // them apart.
  std::string match = getfilepart(spec, part);
  std::string dir = getdirpart(spec, part, QPATH_MAX);
  fullpath(dir.empty() ? "." : dir.c_str(), full);
  std::string root = full;
  // Without an absolute folder there is nothing to walk, and out keeps what it held.
  if (root.empty()) return;
  std::replace(root.begin(), root.end(), '/', '\\');
  // The root must end in a separator because walk_folder joins names straight onto it.
  if (root.back() != '\\') root += '\\';
  // Depth first through an explicit stack: deep trees cannot exhaust the
  // native stack.
  std::vector<std::string> pending{root}, subfolders;
  // Entries that were in out beforehand do not count towards max.
  size_t base = out.size();
  bool first = true;
  while (!pending.empty()) {
    std::string folder = std::move(pending.back());
    pending.pop_back();
    // Tested between folders, not inside one: with max 10, a first folder with 50 matches adds all
    // 50 and the walk then ends.
    if (!first && max > 0 && out.size() - base >= static_cast<size_t>(max)) break;
    first = false;
    subfolders.clear();
    walk_folder(folder, match.c_str(), with_path, long_form, mask, out, subfolders);
    // Pushed in reverse because the stack is read from its end: subfolders a, b, c go in as c, b,
    // a, and a is visited next, with everything below it before b.
    pending.insert(pending.end(), std::make_move_iterator(subfolders.rbegin()),
                   std::make_move_iterator(subfolders.rend()));
  }
}

int32_t vormaListDirectory(const char* spec, int32_t with_path, int32_t long_form, char*** list, int32_t count,
                           int32_t max, uint32_t mask) {
  std::vector<std::string> found;
  // What is left of the limit is passed on: max 100 with 30 held gives 70. A full list still
  // passes 1, since 0 would mean no limit.
  queltWalkDirectory(spec, with_path != 0, long_form != 0, max > 0 ? std::max(max - count, 1) : 0, mask, found);
  if (found.empty() || !list) return count;
  std::vector<char*> items;
  items.reserve(found.size());
  // These pointers borrow the strings in found, so they hold no longer than this function runs.
  for (std::string& s : found) items.push_back(s.data());
  return appendstrarray(list, count, items.data(), static_cast<int32_t>(items.size()), 0);
}

// Visible outside this file because the file command hands over its mkdir with the words shifted
// by one: "file mkdir x" arrives as "mkdir x", which is why exactly two words are wanted in both
// cases.
int vormaCommandMkdir(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: file mkdir calls this handler directly.
  if (argc != 2) return vormaWrongArgs(interp, argc, argv);
  vormaSetResult(interp, qplat::make_dir(argv[1]) ? "1" : "0", 0);
  return VORMA_OK;
}

VORMA_STARTUP void vormaRegisterDirCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
