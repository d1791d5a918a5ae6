// MD5 digests (md5, md5_file) and the text scrambler (encrypt, decrypt).
#pragma once
#include "core/interp/interp.h"

// md5_file PATH: the file's digest, or "0" when it cannot be read; `file md5`
// calls it with its own two words (the second is the path).
int vormaCommandMd5File(vormaInterp* interp, int argc, char** argv, void* data);
void vormaRegisterDigestCommands(vormaInterp* interp);
