// Variables and call frames.
//
// A frame's variables form a list, newest first; frames with many variables
// also keep a name index that answers exactly as the walk of that list. Add
// and remove variables only through vormaNewVar and vormaRemoveVar (or free
// them all with vormaFreeFrameVars), and never rename a variable in place:
// the index follows those routines.
#pragma once
#include <cstddef>
#include <string_view>

#include "core/interp/interp.h"

vormaCallFrame* vormaGetCallFrame(vormaInterp* interp, int32_t level);
// The global frame: the record's own, else the root of the current chain.
inline vormaCallFrame* vormaGlobalFrame(vormaInterp* interp) {
  if (interp->globalframe) return interp->globalframe;
  vormaCallFrame* f = interp->callframe;
  while (f && f->parent) f = f->parent;
  return f;
}
// The frame a name lives in: the global one for "::name" (the prefix is
// passed over) or for a level other than -1, else the current one.
inline vormaCallFrame* vormaFrameOfName(vormaInterp* interp, const char*& name, int32_t level = -1) {
  if (name[0] == ':' && name[1] == ':') {
    name += 2;
    return vormaGlobalFrame(interp);
  }
  return level == -1 ? interp->callframe : vormaGlobalFrame(interp);
}
// level -1: the current frame; any other level, or a "::" prefix: the global frame.
vormaVar* queltGetVar(vormaInterp* interp, const char* name, int32_t level);
// queltGetVar for a name that need not end with a NUL.
vormaVar* vormaGetVarView(vormaInterp* interp, std::string_view name, int32_t level = -1);
// What a look-up of one name found in a frame, valid while the frame's stamp
// holds. Each cache serves a single name.
struct vormaVarCache {
  vormaCallFrame* frame = nullptr;
  uint64_t stamp = 0;
  vormaVar* var = nullptr;
  int32_t place = -1;  // of var in the frame's list (-1: not there), for a shape stamp
};
// A stamp with this bit names the names of a frame's list rather than one
// list: every frame a procedure has just bound its formals in carries its
// record's shape stamp, its variables being the formals in order. A cache
// made under such a stamp finds its variable by place in any frame that
// carries it (var belongs to the frame it was found in).
constexpr uint64_t vormaShapeStamp = uint64_t(1) << 63;
// Off: no frame carries a shape stamp (the plain path).
extern int32_t vormaShapeStamps;
// Gives a frame whose list is a procedure's formals just bound the
// procedure's shape stamp (with the switch on), and notes its first
// variables by place.
inline void vormaStampShape(vormaCallFrame* frame, uint64_t shape) {
  if (!vormaShapeStamps) return;
  frame->stamp = shape;
  vormaVar* v = frame->vars;
  for (vormaVar*& p : frame->placed) {
    p = v;
    if (v) v = v->next;
  }
}
// The same for a name of known length in the current frame (name must end
// there: a global name goes the long way); cache, when given, saves the
// search while the frame's variables stay as they are.
vormaVar* vormaGetVarLenSearch(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache);
// A found variable as a look-up answers it: null for a cut link, a link read
// from another level refreshed from its target.
vormaVar* vormaLiveVar(vormaInterp* interp, vormaVar* var);
inline vormaVar* queltGetVarLen(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache = nullptr) {
  if (cache && interp && interp->callframe && cache->stamp == interp->callframe->stamp) {
    vormaVar* var;
    if (__builtin_expect(!(cache->stamp & vormaShapeStamp), 1)) {
      if (cache->frame != interp->callframe) return vormaGetVarLenSearch(interp, name, len, cache);
      var = cache->var;
    } else if (static_cast<uint32_t>(cache->place) < static_cast<uint32_t>(vormaCallFrame::kPlaced)) {
      var = interp->callframe->placed[cache->place];
    } else {
      var = interp->callframe->vars;
      for (int32_t i = cache->place; var && i > 0; --i) var = var->next;
      if (cache->place < 0) var = nullptr;
    }
    // Only a link needs the checks again.
    return var && var->is_link ? vormaLiveVar(interp, var) : var;
  }
  return vormaGetVarLenSearch(interp, name, len, cache);
}
vormaVar* queltGetVarGlob(vormaInterp* interp, const char* pattern, int nocase, int32_t level);
int32_t vormaSetVar(vormaInterp* interp, const char* name, const char* value, int32_t unused);
// Binary-safe form: the value holds len bytes.
int32_t vormaSetVarBytes(vormaInterp* interp, const char* name, const char* value, size_t len);
int32_t vormaCreateConst(vormaInterp* interp, const char* name, const char* value,
                         uint8_t is_protected, int overwrite);
int32_t vormaVarExists(vormaInterp* interp, const char* name);
int32_t vormaSetVarType(vormaInterp* interp, const char* name, int32_t type);
int32_t vormaSetVarLength(vormaInterp* interp, const char* name, int32_t size);
int32_t vormaSetVarFlag(vormaInterp* interp, const char* name, uint16_t on);

// Frame and variable lifetimes (used by procedures, unset and teardown).
// The new frame keeps its own copy of procname; its level is the parent's + 1.
vormaCallFrame* vormaNewCallFrame(vormaCallFrame* parent, const char* procname);
// Frees the frame with its variables (the same as delete).
void vormaFreeCallFrame(vormaCallFrame* frame);
// A new plain variable at the head of the frame's list, level = the frame's,
// changed flag set.
vormaVar* vormaNewVar(vormaCallFrame* frame, const char* name, const char* value);
// Unlinks the variable from its frame and frees it; links to it are cut.
void vormaRemoveVar(vormaCallFrame* frame, vormaVar* var);
// Frees a variable that is in no frame's list (the same as delete).
void vormaFreeVar(vormaVar* var);
void vormaFreeFrameVars(vormaCallFrame* frame);
// The same for a frame kept for another call: its plain variables wait in
// the frame for the next vormaNewVar of the same name, in binding order. A
// list still as a procedure bound it (under a shape stamp) stays whole
// instead, reset, for the next binding of the same formals.
void vormaRetireFrameVars(vormaCallFrame* frame);
// The variables of a frame's kept list when it was bound under shape, oldest
// first, into vars (room for n): answers their count. Any other kept list
// waits as retired variables do, and the answer is 0: bind afresh.
int32_t vormaKeptFormals(vormaCallFrame* frame, uint64_t shape, vormaVar** vars, int32_t n);
// Changes a plain variable's text in place and, through its link chain,
// every plain target on it, as a write of the whole new text through the
// chain would leave them: the text is not copied while these are its only
// holders. change edits the one text (given data) and answers whether it
// did. Answers false, changing nothing, when change did not or the chain
// does not hold one text (an element link, a target whose text differs):
// then write the whole text.
bool vormaChangeThrough(vormaVar* var, bool (*change)(vormaValue& text, void* data), void* data);
// Makes a link from var to target (cuts any old link first). 0 made; 1 for a
// null argument or when the link would close a loop (the old link stays).
int32_t vormaLinkVar(vormaVar* var, vormaVar* target);
// Makes var an ordinary variable again; pointers it shared with its target
// (table, member list, stack) are cleared.
void vormaUnlinkVar(vormaVar* var);
// Makes another frame current for a while; the old one is back on every way
// out, errors and exceptions included. A null frame changes nothing.
struct vormaFrameSwitch {
  vormaInterp* interp;
  vormaCallFrame* saved;
  vormaFrameSwitch(vormaInterp* i, vormaCallFrame* f) : interp(i), saved(i->callframe) {
    if (f) i->callframe = f;
  }
  ~vormaFrameSwitch() { interp->callframe = saved; }
  vormaFrameSwitch(const vormaFrameSwitch&) = delete;
  vormaFrameSwitch& operator=(const vormaFrameSwitch&) = delete;
};
// The variable that links lead to; a link to an array element is its own end.
inline vormaVar* vormaFollowLinks(vormaVar* v) {
  while (v && v->is_link && v->parent && v->subscript.empty()) v = v->parent;
  return v;
}
// True for a link whose target was removed: it finds nothing.
inline bool vormaIsCutLink(const vormaVar* var) { return var->is_link && !var->parent; }
// Finds a variable by exact name in one frame only (no link refresh; cut
// links are found too, so that they can be removed).
vormaVar* vormaFindVarInFrame(vormaCallFrame* frame, const char* name);

// Removes a plain variable of the current frame (a "::" name: of the global
// frame); 1 removed, else 0. A structure goes with its fields; a field alone
// and other kinds are refused.
int16_t vormaDeleteVar(vormaInterp* interp, const char* name);
