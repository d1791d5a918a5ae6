#include "commands/values/strvars.h"

#include <new>
#include <stdexcept>

void queltCheckTextSize(uint64_t n) {
  if (n > kQueltMaxText) throw std::bad_alloc();
}

int queltAnswer(vormaInterp* interp, std::string_view text) {
  interp->result.assign(text);
  interp->resultlen = static_cast<int32_t>(text.size());
  return VORMA_OK;
}

int queltAnswerInt(vormaInterp* interp, int64_t n) { return queltAnswer(interp, std::to_string(n)); }

bool queltRefuseConst(vormaInterp* interp, const char* cmd, const char* name, const vormaVar* v) {
  // A chain of links cannot loop (linking refuses that), but stay bounded.
  int steps = 0;
  for (const vormaVar* t = v; t && steps < 1000; t = t->parent, ++steps) {
    if (t->is_constant) {
      queltError(interp, "%s: Can't assign to const '%s'", cmd, name);
      return true;
    }
    // Only links are followed; the first variable that is not one ends the search.
    if (!t->is_link) break;
  }
  return false;
}

void queltTouched(vormaVar* v, bool follow) {
  v->changed = 1;
  // A size of 0 is left alone: only a variable that already carries a byte count gets it renewed.
  if (v->size != 0) v->size = static_cast<int32_t>(v->value.size());
  if (follow) vormaPropagateLinks(v);
}

void queltStoreText(vormaVar* v, std::string_view text, bool follow) {
  v->value.assign(text);
  queltTouched(v, follow);
}

