// The plug-in's side of the host interface: the routines the host handed
// over, the lazy link with the host's commands and the exception report.
#pragma once
#include <cstdint>

#include "core/plugins/plugin_routines.h"

#define QUELT_EXPORT extern "C" __attribute__((visibility("default")))

// Stored as they arrived; only get_command and set_result are called.
extern qplugin::CommonRoutines WinHost;
// The line the window and drawing routines have reached, for the reports.
extern int32_t WinSourceLine;

// 0 linked, 1 not (the report is printed; the next call tries again).
int quelt_init(vormaInterp* interp);
// Prints "Exception in [message] at line N (detail)" in light red; answers 1.
int vormaReportException(const char* message, const char* detail);
// The host copies the text (length 0: the host measures it).
void WinSetResult(vormaInterp* interp, const char* text);

// Command handlers.
QUELT_EXPORT int vormaCommandWin(vormaInterp* interp, int argc, char** argv, void* data);
QUELT_EXPORT int vormaGetCSIDL(vormaInterp* interp, int argc, char** argv, void* data);
QUELT_EXPORT int vormaINI(vormaInterp* interp, int argc, char** argv, void* data);
QUELT_EXPORT int vormaCommandBellcode(vormaInterp* interp, int argc, char** argv, void* data);
QUELT_EXPORT int vormaCommandRGB(vormaInterp* interp, int argc, char** argv, void* data);

// "win : Syntax is: win ": the answer of win, get_csidl and bellcode
// with no word after the command name (commands.cpp).
void PrintUsage(char** argv);

// The helpers of bellcode and ini (commands.cpp, ini.cpp).
int64_t FileSize(const char* path);
// Plays the file in four groups of repeats; 1 when played.
int PlaySoundFile(const char* file, int32_t count1, int32_t count2, int32_t count3, int32_t count4);
void BellPattern(const char* file, const char* pattern);
// Writes, deletes a key (empty value) or a section (empty key); 1 or 0.
int WritePrivateProfileKey(const char* file, const char* section, const char* key, const char* value);

// True while a window is open (win create to win close).
bool WinIsOpen();
