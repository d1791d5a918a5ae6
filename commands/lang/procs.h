// Script procedures: definition, the call with its frame, return, and the
// commands that rename, remove and inspect procedures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"

// One formal argument.
struct vormaProcArg {
  int32_t wordcount = 0;     // 0 empty element (ignored), 1 name only, 2 name and default
  std::string name;
  std::string defvalue;      // already substituted; meaningful when has_default
  bool has_default = false;
};

class vormaPlanRef;

// The private data of a procedure, shared by the entries of its aliases.
struct vormaProcRecord {
  std::string arglist;       // the argument-list word as written
  bool has_arglist = false;  // false for a sub
  std::string body;
  vormaPlanRef* plan = nullptr;  // of the body, made at the first call; owned
  int32_t argcount = 0;      // elements of the argument list
  std::vector<vormaProcArg> args;
  // Fixed at definition so that a call parses nothing: the position of the
  // last named formal (-1 when none), and whether it collects the rest.
  int32_t lastnamed = -1;
  bool collects_rest = false;
  // The named formals are distinct plain names: a call binds them without
  // looking for variables already there.
  bool fresh_binding = false;
  // The stamp of every frame just bound afresh by a call (vormaShapeStamp).
  uint64_t shape_stamp = 0;
  // With fresh binding: the formals when every element is one named formal
  // and none collects the rest (0 otherwise); a call with that many words
  // after its name or more binds them straight over a kept list.
  int32_t plain_formals = 0;
  // Calls running now; a record whose last table entry went while it ran is
  // freed when its last call ends.
  int32_t active = 0;
  bool orphaned = false;

  vormaProcRecord() = default;
  ~vormaProcRecord();
  vormaProcRecord(const vormaProcRecord&) = delete;
  vormaProcRecord& operator=(const vormaProcRecord&) = delete;
};

// The handler of every procedure.
int vormaCallProc(vormaInterp* interp, int argc, char** argv, void* record);
// Pops the current call frame (nothing without one).
void queltDropCallFrame(vormaInterp* interp);
// 1 when name is the procedure of the current frame, 2 when a call of it runs
// anywhere else (further up, or below a frame that uplevel made current),
// else 0.
int32_t vormaIsProcActive(vormaInterp* interp, const char* name);

int vormaCommandProc(vormaInterp* interp, int argc, char** argv, void* data);
int vormaCommandUndef(vormaInterp* interp, int argc, char** argv, void* data);

// Registers the procedure commands and installs how the command table frees
// a procedure record.
void vormaRegisterProcCommands(vormaInterp* interp);
