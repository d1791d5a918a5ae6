// What crosses between the host and a plug-in: the 17 host routines in the
// order the host hands them over, and the plug-in exports the host calls.
// Types only, so that a plug-in may include it without linking the host.
#pragma once
#include <cstddef>
#include <cstdint>

struct vormaInterp;
struct vormaVar;
struct vormaCallFrame;
struct vormaCommand;

namespace qplugin {

using GetVarProc = vormaVar* (*)(vormaInterp*, const char*, int32_t);
using SetVarProc = int32_t (*)(vormaInterp*, const char*, const char*, int32_t);
using AppendStrProc = char* (*)(char**, const char*, int32_t);
using FreeStrProc = char* (*)(char**);
using GetFrameProc = vormaCallFrame* (*)(vormaInterp*, int32_t);
using FindIndexProc = int32_t (*)(const vormaCommand*, int32_t, const char*, int32_t);
using GetCommandProc = vormaCommand* (*)(vormaInterp*, const char*);
using TokeniseProc = int32_t (*)(const char*, char***, uint16_t);
using FreeArrayProc = int32_t (*)(char***, int32_t);
using SetResultProc = int32_t (*)(vormaInterp*, const char*, int32_t);
using MallocProc = void* (*)(size_t);
using FreeProc = void (*)(void*);
using ArrayGetProc = int16_t (*)(vormaInterp*, const char*, const char*, const char**, uint16_t);
using ArraySetProc = int32_t (*)(vormaInterp*, const char*, const char*, const char*, int32_t, uint8_t, uint8_t);
using AppendArrayProc = int32_t (*)(char***, int32_t, char**, int32_t, int32_t);
using DeleteVarProc = int16_t (*)(vormaInterp*, const char*);
using SetVarExProc = int32_t (*)(vormaInterp*, const char*, const char*, uint16_t);

// _export_common_routines: the routines as 17 arguments; answers a count.
using ExportRoutinesProc = int32_t (*)(GetVarProc, SetVarProc, AppendStrProc, FreeStrProc, GetFrameProc,
                                       FindIndexProc, GetCommandProc, TokeniseProc, FreeArrayProc,
                                       SetResultProc, MallocProc, FreeProc, ArrayGetProc, ArraySetProc,
                                       AppendArrayProc, DeleteVarProc, SetVarExProc);
using IntAnswerProc = int32_t (*)();         // _get_export_count, _get_dll_version
using TextAnswerProc = const char* (*)();    // _get_dll_date, _get_dll_comment
using ListAnswerProc = const char* const* (*)();  // _get_function_list, _get_command_list
using CleanupProc = int32_t (*)(int32_t);    // _lib_cleanup: 255 busy
using InitProc = void (*)();                 // _lib_init

// The routines as a plug-in keeps them, in their order.
struct CommonRoutines {
  GetVarProc get_var;
  SetVarProc set_var;
  AppendStrProc append_str;
  FreeStrProc free_str;
  GetFrameProc get_frame;
  FindIndexProc find_command_index;
  GetCommandProc get_command;
  TokeniseProc tokenise;
  FreeArrayProc free_str_array;
  SetResultProc set_result;
  MallocProc alloc;
  FreeProc release;
  ArrayGetProc array_get;
  ArraySetProc array_set;
  AppendArrayProc append_str_array;
  DeleteVarProc delete_var;
  SetVarExProc set_var_ex;
};

}  // namespace qplugin
