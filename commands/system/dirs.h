// Folders: listing (glob, ls and the recursive walker), creating and
// removing folders, temporary names and the current directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// Attribute masks of ls: files (read-only, hidden, system, archive) and
// folders.
constexpr uint32_t kListFiles = 39;
constexpr uint32_t kListFolders = 16;

// The entries below spec's folder whose names match spec's file part and
// whose attributes share a bit with mask, each folder's matches before its
// subfolders, depth first; links to folders are never entered. With long
// form the date and size lead, with path the folder's absolute form. Stops
// descending once out holds max entries (max above 0).
void queltWalkDirectory(const char* spec, bool with_path, bool long_form, int32_t max, uint32_t mask,
                        std::vector<std::string>& out);
// The same appended to a strarray of count items; answers the new count.
int32_t vormaListDirectory(const char* spec, int32_t with_path, int32_t long_form, char*** list, int32_t count,
                           int32_t max, uint32_t mask);

// mkdir PATH: the file command's mkdir subcommand too.
int vormaCommandMkdir(vormaInterp* interp, int argc, char** argv, void* data);

void vormaRegisterDirCommands(vormaInterp* interp);
