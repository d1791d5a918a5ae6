// File operations and path tests: copyfile, movefile, ren, unlink, is_file,
// is_dir, diskfree, disktype, link_to_path and normal_path.
#pragma once
#include "core/interp/interp.h"

// The handlers the file command hands its subcommands to, with its word
// list shifted by one.
int vormaCommandRen(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandIsFile(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandIsDir(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandNormalPath(vormaInterp* interp, int argc, char** argv, void* data);
// exists PATH: "1" when anything matches the path.
int vormaPathExists(vormaInterp* interp, int argc, char** argv, void* data);
// name ... ?-verbose? ?-nocomplain?: unlink of every name word in turn; the
// result is the whole count.
int vormaUnlinkEach(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterFileOpCommands(vormaInterp* interp);
