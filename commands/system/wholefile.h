// Whole-file commands: readfile, writefile, filesize and input_csv.
#pragma once
#include <cstdint>

#include "core/interp/interp.h"

// The fields of a CSV line as one list text in *out (a new heapstr; *out
// must be null, else nothing is done and 0 answered): trailing and leading
// blanks cut, a field with a blank or TAB and an empty one braced, CR LF
// after each with crlf. Answers the field count; below 1 leaves *out null.
int32_t vormaSplitCsvLine(const char* line, char** out, int32_t max, int32_t crlf);

// filesize NAME: the file command's size subcommand too.
int vormaCommandFilesize(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterWholeFileCommands(vormaInterp* interp);
// writefile is registered apart: last but one, before exit.
int32_t vormaRegisterWritefileCommand(vormaInterp* interp);
