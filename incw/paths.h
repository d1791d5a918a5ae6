// Paths, files and INI reading.
//
// Path texts are 8-bit; '\' and '/' both separate unless a routine says
// otherwise. Path buffers hold QPATH_MAX characters and a terminator; a
// routine that would need more room leaves its output empty or its input
// unchanged. System strings come from qplat::sysstr_alloc (platform/system.h)
// and go back through qplat::sysstr_free.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"

constexpr int32_t QPATH_MAX = 260;
constexpr int32_t QPATH_BUF = QPATH_MAX + 1;

// ---- path texts (paths.cpp) --------------------------------------------

// Cuts n trailing components in place, after trailing blanks, tabs and
// separators; fewer than n separators leave an empty text.
char* pathup(char* path, int32_t n);
// Appends the extension (a point in front unless it has one); size is the
// whole buffer: an extension that does not fit changes nothing.
char* appendext(char* path, const char* extension, int32_t size = QPATH_BUF);
// The extension with its point ("" when none; ".*" for a path ending in '*'
// without one). out holds QPATH_BUF bytes.
char* getextpart(const char* path, char* out);
const char* extpart(const char* path);
int32_t isroot(const char* path);
// The directory part into out (size + 1 bytes, cleared first).
char* getdirpart(const char* path, char* out, int32_t size);
const char* dirpart(const char* path);
// The file name without extension into out (QPATH_BUF bytes).
char* getbasepart(const char* path, char* out);
// The text after the last separator into out (QPATH_BUF bytes).
char* getfilepart(const char* path, char* out);
const char* filepart(const char* path);
int32_t haswildcard(const char* text);
// Appends the separator unless the path is empty, a bare drive or ends in a
// separator; size as for appendext.
char* addtrailslash(char* path, char separator, int32_t size = QPATH_BUF);
// Cuts trailing '\' and '/' characters, but keeps the separator of a root
// ("/", "C:\").
void cuttrailseps(std::string& path);
// The absolute form into out (QPATH_MAX bytes, cleared); a null or empty
// path leaves out as it is.
char* fullpath(const char* path, char* out);

// ---- tests and sizes (files.cpp) ---------------------------------------

// 1 when the name matches the wildcard pattern; "*.*" matches every name,
// with or without a point.
int32_t matchname(const char* name, const char* pattern, int16_t nocase);
// Every entry the path names, in the platform's order: the one entry of a
// path without wildcard, else the entries of its folder whose names match
// its file part ("." and ".." included). False when there is none. Without
// details only names and kinds are sure (see qplat::list_dir).
bool findentries(const char* path, std::vector<qplat::FileEntry>& out, int16_t nocase, bool details = true);
// 1 when anything matches the path (wildcards allowed in its file part).
int32_t fileexists(const char* path);
int32_t isdirectory(const char* path);
int32_t direxists(const char* path);
int32_t direxistsplain(const char* path);
int32_t getdrivetype(const char* path);
int32_t isvaliddrive(const char* path);
int64_t getdiskfree(const char* path);
int64_t getdisktotal(const char* path);
int64_t filesize64(const char* path);
uint32_t filesize32(const char* path);
uint32_t findfilesize(const char* path);
int64_t filesizebyseek(const char* path);
int64_t streamsize(FILE* stream);
int32_t isvalidstream(FILE* stream);

// ---- changes on disk (files.cpp) -----------------------------------------

// Creates the missing directories of the path; answers how many it made.
int32_t createdirpath(const char* path);
// -1 no source, -2 the target exists and overwrite is 0, else 1 moved or 0
// failed. An existing target is never replaced.
int32_t movefile(const char* source, const char* target, int32_t overwrite);
// The same move over an existing target: -1 no source, 1 moved, 0 failed.
int32_t movefilereplace(const char* source, const char* target);
// 1 when all n bytes were written: with replace the file's whole new text,
// which a regular file gets through a temporary file so that a failure
// leaves it whole (qplat::replace_contents), anything else opened "wb";
// without replace appended.
int32_t writebuffile(const char* path, const char* buffer, int64_t n, int32_t replace);

// ---- reading files (files.cpp) -------------------------------------------

// Reads a file (at most maximum bytes when maximum > 0) into *buffer and
// answers the bytes asked for. A null *buffer gets a zeroed block of size + 1
// bytes (free it); a caller's buffer must hold maximum bytes and is refused
// without a maximum. retries (0-100) tries of the open while the failure can
// pass, 1 s apart.
int64_t readwholefile(const char* path, char** buffer, int32_t maximum, const char* mode, int32_t retries);
// Reads the lines of a text file into a new strarray (free with
// freestrarray) and answers their count. *error: 0 success, 1 no path or no
// array address, 2 no such file.
int32_t readfilelines(const char* path, char*** lines, int32_t* error, int32_t unused, const char* mode,
                      const char* exclude, int32_t keepblank, int32_t retries);

// ---- links and folders (files.cpp) ---------------------------------------

// The target of a symbolic link as a system string; null when there is none.
char* ResolveShortcut(const char* path);
// ResolveShortcut for a path ending in ".lnk" (case-blind), copied into out
// when it has at most size characters; 1 or 0.
int32_t resolvelnk(const char* path, char* out, int32_t size);
// The folder chosen in the platform's folder dialog as a system string;
// null when cancelled (filedlg.cpp).
char* BrowseForFolder(void* owner, uint32_t flags, const char* initial, const char* title);
// A special folder's path by its Windows number as a system string; null
// when there is none.
char* getfolderpath(int32_t csidl);

// ---- INI reading (files.cpp) ---------------------------------------------

// The value of a key in a section, or null; the text lives until the next
// call.
const char* iniread(const char* path, const char* section, const char* key);
// 1 with *flag set from a yes/1/true value, 0 (and *flag 0) when missing.
int32_t inireadbool(const char* path, const char* section, const char* key, int32_t* flag);
