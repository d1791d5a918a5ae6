// Plug-in libraries: a module named NAME is the file NAME.so (a ".dll"
// ending maps to ".so"). A name without a folder part is looked for in the
// program's own folder first and then by the system's search, never in the
// working folder; a name with a folder part is that file. Loaded with every
// symbol bound at once and kept local to the module.
#pragma once
#include <string>

namespace qplat {

// The file name of a module name: ".dll" (any case) becomes ".so".
std::string library_file_name(const std::string& name);
// Null when the file is missing or no shared object; library_error() says why.
void* library_open(const std::string& name);
void* library_symbol(void* module, const char* symbol);
bool library_close(void* module);
std::string library_error();

}  // namespace qplat
