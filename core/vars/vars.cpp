// Variables and call frames: look-up, assignment, constants, links and the
// lifetimes of frames and variables.
#include "core/vars/vars.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/interp/sanitizer.h"
#include "core/vars/memregistry.h"
#include "core/vars/structs.h"
#include "incw/containers.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"
#include "platform/console.h"

// Name index of a frame with many variables: each name maps to the newest
// variable of that name, which is what the newest-first walk finds. `head`
// is the list head the index was last brought up to date with; a list changed
// behind its back is noticed there and the index is rebuilt.
struct vormaFrameIndex {
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, vormaVar*, Hash, std::equal_to<>> names;
  vormaVar* head = nullptr;
};

namespace {

// Frames of at least this many variables get a name index.
constexpr int32_t kIndexThreshold = 32;

// Names are short and mostly differ in their first byte: a byte loop after
// that beats a call to compare them.
inline bool same_name(const std::string& a, std::string_view b) {
  size_t n = a.size();
  if (n != b.size() || n == 0 || a[0] != b[0]) return false;
  size_t k = 1;
  while (k < n && a[k] == b[k]) ++k;
  return k == n;
}

inline vormaVar* walk_find(vormaVar* from, std::string_view name) {
  for (vormaVar* v = from; v; v = v->next)
    if (same_name(v->name, name)) return v;
  return nullptr;
}

void rebuild_index(vormaCallFrame* frame) {
  vormaFrameIndex* ix = frame->index;
  ix->names.clear();
  int32_t count = 0;
  for (vormaVar* v = frame->vars; v; v = v->next) {
    ++count;
    if (!v->name.empty()) ix->names.try_emplace(v->name, v);
  }
  ix->head = frame->vars;
  frame->varcount = count;
}

inline vormaFrameIndex* fresh_index(vormaCallFrame* frame) {
  if (frame->index && frame->index->head != frame->vars) rebuild_index(frame);
  return frame->index;
}

void remove_from(std::vector<vormaVar*>& list, vormaVar* v) {
  auto it = std::find(list.begin(), list.end(), v);
  if (it != list.end()) list.erase(it);
}

// Drops what a link shares with its target; the target keeps owning it.
void drop_shared(vormaVar* link, vormaVar* target) {
  if (link->table && link->table == target->table) link->table = nullptr;
  if (link->list && link->list == target->list) link->list = nullptr;
  if (link->stack && link->stack == target->stack) link->stack = nullptr;
}

bool is_element_link(const vormaVar* var) {
  return var->parent && var->parent->type == VT_ARRAY && var->parent->table && !var->subscript.empty();
}

// Walks a link chain from var's target on, calling fn for each variable until
// fn answers false. A loop (vormaLinkVar makes none, a hand-set parent could)
// ends the walk: the slow pointer trails at half speed and is met again only
// inside a loop.
template <class Fn>
void walk_chain(vormaVar* var, Fn fn) {
  vormaVar* slow = var;
  bool move = false;
  for (vormaVar* t = var->parent; t && t != slow; t = t->parent) {
    if (!fn(t)) return;
    if (move) slow = slow->parent;
    move = !move;
  }
}

// Writes a value through a variable's link chain: an element link sets its
// element; otherwise every plain target along the chain takes the value. The
// walk stops at a typed target: its marker value is not a text to replace.
void write_through(vormaVar* var, std::string_view value) {
  if (is_element_link(var)) {
    std::string v(value.empty() ? std::string_view("{}") : value);
    var->parent->table->set(var->subscript.c_str(), v.c_str(), 1);
    return;
  }
  walk_chain(var, [&](vormaVar* t) {
    if (t->type != VT_AUTO) return false;
    t->value.assign(value);
    t->changed = 1;
    t->size = static_cast<int32_t>(value.size());
    return true;
  });
}

}  // namespace

bool vormaChangeThrough(vormaVar* var, bool (*change)(vormaValue& text, void* data), void* data) {
  if (!var->parent) {
    if (!change(var->value, data)) return false;
    var->changed = 1;
    return true;
  }
  if (is_element_link(var)) return false;
  std::vector<vormaVar*> chain{var};
  walk_chain(var, [&](vormaVar* t) {
    if (t->type != VT_AUTO) return false;
    chain.push_back(t);
    return true;
  });
  vormaVar* owner = chain.back();
  for (vormaVar* t : chain)
    if (!t->value.shares(owner->value) && t->value != owner->value) return false;
  // The others let the text go, so that the owner's changes in place, and
  // all share it after.
  for (vormaVar* t : chain)
    if (t != owner) t->value.let_go();
  bool changed = change(owner->value, data);
  for (vormaVar* t : chain) {
    if (t != owner) t->value = owner->value;
    if (!changed) continue;
    t->changed = 1;
    if (t != var) t->size = static_cast<int32_t>(t->value.size());
  }
  return changed;
}

namespace {

// A cut link written to becomes the plain variable a fresh name would make.
void revive_cut_link(vormaVar* var, int32_t level) {
  var->is_link = 0;
  var->type = VT_AUTO;
  var->subscript.clear();
  var->level = level;
  var->size = 0;
}

// Refreshes a link read from another level: its own value becomes its direct
// target's ("{}" for an empty one); an element link reads its element.
void refresh_link(vormaVar* var) {
  const vormaVar* t = var->parent;
  if (is_element_link(var)) {
    char* element = nullptr;
    if (t->table->get(var->subscript.c_str(), &element) && element && *element)
      var->value = element;
    else
      var->value = "{}";
    return;
  }
  if (t->value.empty())
    var->value = "{}";
  else
    var->value = t->value;
}

// The look-up shared by queltGetVar and the setters: nullptr when absent or
// when the name finds a cut link.
vormaVar* find_live(vormaCallFrame* frame, const char* name) {
  vormaVar* v = vormaFindVarInFrame(frame, name);
  return v && vormaIsCutLink(v) ? nullptr : v;
}

int32_t set_var(vormaInterp* interp, const char* name, std::string_view value, bool bytes) {
  if (!interp || !name || !*name || !interp->callframe) return 1;
  const char* passed = name;
  vormaCallFrame* frame = vormaFrameOfName(interp, name);
  if (!*name || !frame) return 1;
  vormaVar* var = vormaFindVarInFrame(frame, name);
  if (var && vormaIsCutLink(var)) revive_cut_link(var, frame->level);
  if (var && var->type != VT_AUTO) {
    const char* tname = vormaVarTypeName(var->type);
    if (var->type == VT_DICT)
      queltError(interp, "set_var: Can't assign to '%s' (type %s)", passed,
                       tname);
    else
      queltError(interp, "set_var: Bad variable type '%s' (type %s)", passed,
                       tname);
    return 1;
  }
  try {
    if (!var) {
      var = vormaNewVar(frame, name, nullptr);
      var->value.assign(value);
    } else {
      if (var->parent) write_through(var, value);
      var->value.assign(value);
      var->changed = 1;
    }
    if (bytes) var->size = static_cast<int32_t>(value.size());
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

}  // namespace

namespace {

// Freed variable blocks, all of sizeof(vormaVar). The sanitizer build leaves
// them to the allocator, which then sees every use after a free.
constexpr size_t kKeptBlocks = vormaAddressSanitizer ? 0 : 4096;

std::vector<void*>& kept_blocks() {
  static std::vector<void*>* blocks = new std::vector<void*>();  // lives past exit
  return *blocks;
}

}  // namespace

void* vormaVar::operator new(size_t size) {
  std::vector<void*>& blocks = kept_blocks();
  if (size == sizeof(vormaVar) && !blocks.empty()) {
    void* b = blocks.back();
    blocks.pop_back();
    return b;
  }
  return ::operator new(size);
}

void vormaVar::operator delete(void* block, size_t size) {
  if (!block) return;
  std::vector<void*>& blocks = kept_blocks();
  if (size == sizeof(vormaVar) && blocks.size() < kKeptBlocks) {
    blocks.push_back(block);
    return;
  }
  ::operator delete(block, size);
}

vormaVar::~vormaVar() {
  if (in_registry) vormaMemForgetVar(this);
  for (vormaVar* l : linkers) {
    drop_shared(l, this);
    l->parent = nullptr;  // is_link stays: the link now finds nothing
  }
  linkers.clear();
  if (parent) {
    remove_from(parent->linkers, this);
    drop_shared(this, parent);
    parent = nullptr;
  }
  if (!is_link) {
    delete table;
    delete list;
    delete stack;
  }
}

namespace {

// Frees a list of variables linked by next.
void delete_vars(vormaVar* v) {
  while (v) {
    vormaVar* next = v->next;
    delete v;
    v = next;
  }
}

}  // namespace

vormaCallFrame::~vormaCallFrame() {
  vormaFreeFrameVars(this);
  delete_vars(spare);
  delete index;
}

vormaCallFrame* vormaGetCallFrame(vormaInterp* interp, int32_t level) {
  if (!interp) return nullptr;
  int32_t want = std::max(level, 0);
  vormaCallFrame* f = interp->callframe;
  while (f && f->level > want && f->level != 0 && f->parent) f = f->parent;
  return f;
}

namespace {

inline vormaVar* find_in_frame(vormaCallFrame* frame, std::string_view name) {
  if (vormaFrameIndex* ix = fresh_index(frame)) {
    auto it = ix->names.find(name);
    return it == ix->names.end() ? nullptr : it->second;
  }
  return walk_find(frame->vars, name);
}

}  // namespace

vormaVar* vormaFindVarInFrame(vormaCallFrame* frame, const char* name) {
  if (!frame || !name || !*name) return nullptr;
  return find_in_frame(frame, name);
}

uint64_t vormaVarStamp = 0;
uint64_t vormaNumberNamedVars = 0;
int32_t vormaShapeStamps = 1;

namespace {

inline vormaVar* live(vormaInterp* interp, vormaVar* var) {
  if (!var || vormaIsCutLink(var)) return nullptr;
  if (var->parent && var->level != vormaCurrentLevel(interp)) refresh_link(var);
  return var;
}

}  // namespace

vormaVar* vormaLiveVar(vormaInterp* interp, vormaVar* var) { return live(interp, var); }

vormaVar* vormaGetVarLenSearch(vormaInterp* interp, const char* name, size_t len, vormaVarCache* cache) {
  if (!interp || !name || !len || !interp->callframe) return nullptr;
  if (len >= 2 && name[0] == ':' && name[1] == ':') return queltGetVar(interp, name, -1);
  vormaCallFrame* frame = interp->callframe;
  vormaVar* var = find_in_frame(frame, std::string_view(name, len));
  if (cache) {
    int32_t place = -1;
    if (frame->stamp & vormaShapeStamp) {
      int32_t i = 0;
      for (vormaVar* v = frame->vars; v && place < 0; v = v->next, ++i)
        if (v == var) place = i;
    }
    *cache = vormaVarCache{frame, frame->stamp, var, place};
  }
  return live(interp, var);
}

vormaVar* queltGetVar(vormaInterp* interp, const char* name, int32_t level) {
  return name ? vormaGetVarView(interp, name, level) : nullptr;
}

vormaVar* vormaGetVarView(vormaInterp* interp, std::string_view name, int32_t level) {
  if (!interp || name.empty() || name[0] == 0 || !interp->callframe) return nullptr;
  try {
    vormaCallFrame* frame = level == -1 ? interp->callframe : vormaGlobalFrame(interp);
    if (name.size() >= 2 && name[0] == ':' && name[1] == ':') {
      name.remove_prefix(2);
      frame = vormaGlobalFrame(interp);
    }
    if (!frame || name.empty() || name[0] == 0) return nullptr;
    return live(interp, find_in_frame(frame, name));
  } catch (...) {
    vormaReportException("queltGetVar", "Unhandled exception");
    return nullptr;
  }
}

vormaVar* queltGetVarGlob(vormaInterp* interp, const char* pattern, int nocase, int32_t level) {
  if (!interp || !pattern || !interp->callframe) return nullptr;
  try {
    vormaCallFrame* frame = vormaFrameOfName(interp, pattern, level);
    for (vormaVar* v = frame->vars; v; v = v->next) {
      if (v->name.empty() || vormaIsCutLink(v)) continue;
      if (!wildmatch(v->name.c_str(), pattern, nocase ? 1 : 0)) continue;
      if (v->parent && v->level != vormaCurrentLevel(interp)) refresh_link(v);
      return v;
    }
    return nullptr;
  } catch (...) {
    if (vormaVerbose || vormaDebugOn) {
      char line[64];
      int n = std::snprintf(line, sizeof line, "Exception in vormaGetVarGlob: i->callframe=0x%x\r\n",
                            static_cast<unsigned>(reinterpret_cast<uintptr_t>(interp->callframe)));
      qplat::console_write(line, static_cast<size_t>(n));
    }
    vormaReportException("queltGetVarGlob", "Unhandled exception");
    return nullptr;
  }
}

int32_t vormaSetVar(vormaInterp* interp, const char* name, const char* value, int32_t) {
  return set_var(interp, name, value ? std::string_view(value) : std::string_view(), false);
}

int32_t vormaSetVarBytes(vormaInterp* interp, const char* name, const char* value, size_t len) {
  return set_var(interp, name, value ? std::string_view(value, len) : std::string_view(), true);
}

int32_t vormaCreateConst(vormaInterp* interp, const char* name, const char* value, uint8_t is_protected,
                         int overwrite) {
  if (!interp || !name || !interp->callframe) return 1;
  const char* passed = name;
  vormaCallFrame* frame = vormaFrameOfName(interp, name);
  if (!frame) return 1;
  // An empty name is no error: it makes a constant that no look-up finds.
  vormaVar* var = queltGetVar(interp, passed, -1);
  if (var && !overwrite) {
    queltError(interp, "%s: Variable '%s' already exists", "const", passed);
    return 1;
  }
  try {
    if (!var) {
      var = vormaNewVar(frame, name, value);
      var->level = 0;
    } else {
      var->value = value ? value : "";
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  var->is_constant = 1;
  var->is_pointer = 0;
  var->is_protected = is_protected;
  var->changed = 0;
  return 0;
}

int32_t vormaVarExists(vormaInterp* interp, const char* name) {
  return queltGetVar(interp, name, -1) ? 1 : 0;
}

namespace {

vormaVar* setter_target(vormaInterp* interp, const char* name) {
  if (!interp || !name || !interp->callframe) return nullptr;
  vormaCallFrame* frame = vormaFrameOfName(interp, name);
  return find_live(frame, name);
}

}  // namespace

int32_t vormaSetVarType(vormaInterp* interp, const char* name, int32_t type) {
  vormaVar* v = setter_target(interp, name);
  if (!v) return 0;
  v->type = type;
  return 1;
}

int32_t vormaSetVarLength(vormaInterp* interp, const char* name, int32_t size) {
  vormaVar* v = setter_target(interp, name);
  if (!v) return 0;
  v->size = size;
  return 1;
}

int32_t vormaSetVarFlag(vormaInterp* interp, const char* name, uint16_t on) {
  vormaVar* v = setter_target(interp, name);
  if (!v) return 0;
  v->is_pointer = on ? 1 : 0;
  return 1;
}

vormaCallFrame* vormaNewCallFrame(vormaCallFrame* parent, const char* procname) {
  auto* f = new vormaCallFrame();
  f->parent = parent;
  f->level = parent ? parent->level + 1 : 0;
  if (procname) {
    f->procname_store = procname;
    f->procname = f->procname_store.c_str();
  }
  return f;
}

void vormaFreeCallFrame(vormaCallFrame* frame) { delete frame; }

namespace {

// The most variables a kept frame holds for reuse.
constexpr int32_t kSpareMost = 8;
// The most text room a waiting variable keeps.
constexpr size_t kWaitingRoom = 256;

// A variable that owns nothing and is owned by nothing but its frame: it
// can wait for reuse, as good as a new one once reset.
inline bool can_wait(const vormaVar* v) {
  // One test for the pointers and one for the flags: frames retire on every call.
  auto bits = reinterpret_cast<uintptr_t>(v->parent) | reinterpret_cast<uintptr_t>(v->table) |
              reinterpret_cast<uintptr_t>(v->list) | reinterpret_cast<uintptr_t>(v->stack);
  return !bits && !(v->is_link | v->in_registry) && v->linkers.empty() && v->subscript.empty();
}

// A waiting variable as a new one is, its name and text buffers kept.
__attribute__((always_inline)) inline void reset_waiting(vormaVar* v) {
  // A big text's room goes: kept frames would hold it for good.
  v->value.empty_keeping(kWaitingRoom);
  v->type = VT_AUTO;
  v->size = 0;
  v->is_pointer = v->is_constant = v->is_protected = v->ignore_case = 0;
  std::memset(v->variant, 0, sizeof v->variant);
  v->changed = 0;
}

// The frame's next waiting variable when it has this name, taken out.
inline vormaVar* take_waiting(vormaCallFrame* frame, const char* name) {
  vormaVar* v = frame->spare;
  if (!v || !name || v->name != name) return nullptr;
  frame->spare = v->next;
  --frame->sparecount;
  return v;
}

}  // namespace

vormaVar* vormaNewVar(vormaCallFrame* frame, const char* name, const char* value) {
  if (!frame) return nullptr;
  vormaFrameIndex* ix = fresh_index(frame);
  vormaVar* v = take_waiting(frame, name);
  if (!v) {
    v = new vormaVar;  // every member has its initialiser: no zeroing first
    if (name) v->name.append(name);  // fresh strings: append needs no overlap check
  }
  if (vormaMayBeNumberText(v->name.c_str())) ++vormaNumberNamedVars;
  if (value) v->value.append(value);
  v->level = frame->level;
  v->changed = 1;
  v->next = frame->vars;
  frame->vars = v;
  frame->stamp = ++vormaVarStamp;
  ++frame->varcount;
  if (ix) {
    if (!v->name.empty()) ix->names.insert_or_assign(v->name, v);
    ix->head = v;
  } else if (frame->varcount >= kIndexThreshold) {
    frame->index = new vormaFrameIndex();
    rebuild_index(frame);
  }
  return v;
}

void vormaRemoveVar(vormaCallFrame* frame, vormaVar* var) {
  if (!frame || !var) return;
  vormaFrameIndex* ix = fresh_index(frame);
  vormaVar** link = &frame->vars;
  while (*link && *link != var) link = &(*link)->next;
  if (!*link) return;  // not in this frame: leave it alone
  *link = var->next;
  frame->stamp = ++vormaVarStamp;
  --frame->varcount;
  if (ix) {
    auto it = ix->names.find(var->name);
    if (it != ix->names.end() && it->second == var) {
      // The next newest of the same name is among the older variables.
      if (vormaVar* older = walk_find(var->next, var->name))
        it->second = older;
      else
        ix->names.erase(it);
    }
    ix->head = frame->vars;
  }
  var->next = nullptr;
  delete var;
}

void vormaFreeVar(vormaVar* var) { delete var; }

namespace {

// Empties the frame's list and answers its old head.
vormaVar* detach_vars(vormaCallFrame* frame) {
  vormaVar* v = frame->vars;
  frame->vars = nullptr;
  frame->stamp = ++vormaVarStamp;
  frame->varcount = 0;
  if (frame->index) {
    frame->index->names.clear();
    frame->index->head = nullptr;
  }
  return v;
}

}  // namespace

void vormaFreeFrameVars(vormaCallFrame* frame) {
  if (!frame) return;
  delete_vars(detach_vars(frame));
}

namespace {

// The other way of vormaRetireFrameVars: each plain variable waits on its own.
__attribute__((noinline)) void retire_one_by_one(vormaCallFrame* frame) {
  // Names not bound again stay on top and would keep the rest from reuse.
  if (frame->sparecount >= kSpareMost) {
    delete_vars(frame->spare);
    frame->spare = nullptr;
    frame->sparecount = 0;
  }
  vormaVar* v = detach_vars(frame);
  // Newest first in the frame, so the oldest (the first bound) ends on top.
  while (v) {
    vormaVar* next = v->next;
    if (frame->sparecount < kSpareMost && can_wait(v)) {
      reset_waiting(v);
      v->next = frame->spare;
      frame->spare = v;
      ++frame->sparecount;
    } else {
      delete v;
    }
    v = next;
  }
}

}  // namespace

void vormaRetireFrameVars(vormaCallFrame* frame) {
  if (!frame) return;
  frame->kept_shape = 0;
  if ((frame->stamp & vormaShapeStamp) && frame->varcount <= kSpareMost) {
    // One pass: a variable that cannot wait sends the list the other way,
    // where those reset before it are as good as reset there.
    vormaVar* v = frame->vars;
    for (; v && can_wait(v); v = v->next) reset_waiting(v);
    if (!v) {
      frame->kept_shape = frame->stamp;
      frame->stamp = ++vormaVarStamp;
      return;
    }
  }
  retire_one_by_one(frame);
}

int32_t vormaKeptFormals(vormaCallFrame* frame, uint64_t shape, vormaVar** vars, int32_t n) {
  if (!frame->kept_shape) return 0;
  if (frame->kept_shape == shape && frame->varcount <= n) {
    frame->kept_shape = 0;
    int32_t count = frame->varcount;
    int32_t i = count;
    for (vormaVar* v = frame->vars; v; v = v->next) vars[--i] = v;
    return count;
  }
  // Another procedure's list: its variables wait one by one.
  vormaRetireFrameVars(frame);
  return 0;
}

int32_t vormaLinkVar(vormaVar* var, vormaVar* target) {
  if (!var || !target || target == var) return 1;
  bool loop = false;
  walk_chain(target, [&](vormaVar* t) { return !(loop = t == var); });
  if (loop) return 1;
  vormaUnlinkVar(var);
  var->parent = target;
  var->is_link = 1;
  target->linkers.push_back(var);
  return 0;
}

void vormaUnlinkVar(vormaVar* var) {
  if (!var) return;
  if (var->parent) {
    remove_from(var->parent->linkers, var);
    drop_shared(var, var->parent);
    var->parent = nullptr;
  }
  var->is_link = 0;
}

void vormaPropagateLinks(vormaVar* var) {
  if (!var || !var->parent) return;
  write_through(var, var->value);
  var->changed = 1;
}

int16_t vormaDeleteVar(vormaInterp* interp, const char* name) {
  if (!interp || !name || !*name || !interp->callframe) return 0;
  vormaCallFrame* frame = vormaFrameOfName(interp, name);
  if (!frame || !*name) return 0;
  vormaVar* var = vormaFindVarInFrame(frame, name);
  if (!var) return 0;
  if (var->type == VT_STRUCT) return vormaStructRemove(frame, var);
  // A field lives in its structure's member list: removing it alone would
  // leave the list pointing at nothing.
  if (var->type != VT_AUTO) return 0;
  vormaRemoveVar(frame, var);
  return 1;
}
