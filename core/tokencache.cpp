#include "core/tokencache.h"

#include "core/evalplan.h"

#include <string>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

constexpr int32_t kLongest = 16384;  // longer texts are tokenised as they come
constexpr size_t kSlots = 8192;      // direct-mapped by the text's hash

// A slot holds the stream of one text; a text whose slot is taken by
// another replaces it. A text is kept only the second time it is seen in a
// row, so texts built on the fly (operator commands of expressions) cost a
// hash and nothing more.
struct Slot {
  uint64_t hash = 0;
  std::string text;
  vormaTokenStream stream;
  bool planned = false;  // plan tried: made, or null when not covered
  vormaPlanRef plan;
};

std::vector<Slot>& slots() {
  static std::vector<Slot> s(kSlots);
  return s;
}

uint64_t text_hash(const char* text, int32_t len) {
  return std::hash<std::string_view>()(std::string_view(text, static_cast<size_t>(len)));
}

int32_t off(const char* text, const char* at) { return at ? static_cast<int32_t>(at - text) : -1; }

vormaTokenSnap snap(const vormaParser& p, const char* text, int rc) {
  vormaTokenSnap s;
  s.rc = rc;
  s.type = p.type;
  s.insidequote = p.insidequote;
  s.hassubscript = p.hassubscript;
  s.pos = off(text, p.p);
  s.start = off(text, p.start);
  s.end = off(text, p.end);
  s.substart = off(text, p.substart);
  s.subend = off(text, p.subend);
  s.sublen = p.sublen;
  s.sepbefore = 0;
  return s;
}

const char* at(const char* text, int32_t o) { return o < 0 ? nullptr : text + o; }

}  // namespace

void vormaRestoreSnap(vormaParser* p, const char* text, int32_t len, const vormaTokenSnap& s) {
  p->type = s.type;
  p->insidequote = s.insidequote;
  p->hassubscript = s.hassubscript;
  p->p = text + s.pos;
  p->len = len - s.pos;
  p->start = at(text, s.start);
  p->end = at(text, s.end);
  // Without a subscript nothing reads these, and the tokeniser clears them.
  if (s.hassubscript) {
    p->substart = at(text, s.substart);
    p->subend = at(text, s.subend);
    p->sublen = s.sublen;
  }
}

namespace {

// Texts are often evaluated again from the same place (a loop body, a
// procedure body): a look-up by address comes first, confirmed by comparing
// the text, which is cheaper than hashing it.
struct Place {
  const char* text = nullptr;
  int32_t len = 0;
  Slot* slot = nullptr;
};

Place& place_of(const char* text, int32_t len) {
  static std::vector<Place> places(1024);
  uintptr_t k = reinterpret_cast<uintptr_t>(text) ^ static_cast<uintptr_t>(len) * 0x9E3779B97F4A7C15ull;
  return places[(k >> 4) % places.size()];
}

}  // namespace

std::vector<vormaTokenSnap> vormaTokenStreamOf(const char* text, int32_t len) {
  std::vector<vormaTokenSnap> stream;
  vormaParser p;
  vormaInitParserLen(&p, text, len);
  bool sep = false;
  for (;;) {
    int rc = vormaTokenise(&p);
    if (!rc && p.type == TOK_SEP) {
      sep = true;
      continue;
    }
    stream.push_back(snap(p, text, rc));
    stream.back().sepbefore = sep ? 1 : 0;
    sep = false;
    if (rc || p.type == TOK_EOF) break;
    if (p.type == TOK_EXPAND) {
      vormaAfterExpand(&p);
      // The evaluator replays the adjusted type as the previous token's.
      stream.back().type = TOK_EXPAND;
    }
  }
  return stream;
}

namespace {

// The slot holding the text's stream, or null the first time it is seen
// (or when it is too long).
Slot* lookup(const char* text, int32_t len) {
  if (!text || len <= 0 || len > kLongest) return nullptr;
  Place& at_place = place_of(text, len);
  if (at_place.text == text && at_place.len == len && at_place.slot->stream &&
      at_place.slot->text.size() == static_cast<size_t>(len) &&
      std::memcmp(at_place.slot->text.data(), text, static_cast<size_t>(len)) == 0)
    return at_place.slot;
  uint64_t h = text_hash(text, len);
  Slot& slot = slots()[h % kSlots];
  at_place = Place{text, len, &slot};
  bool same = slot.hash == h && slot.text.size() == static_cast<size_t>(len) &&
              std::memcmp(slot.text.data(), text, static_cast<size_t>(len)) == 0;
  if (same && slot.stream) return &slot;
  if (!same) {
    slot.hash = h;
    slot.text.assign(text, static_cast<size_t>(len));
    slot.stream.reset();
    slot.planned = false;
    slot.plan = vormaPlanRef();
    return nullptr;
  }
  slot.stream = std::make_shared<const std::vector<vormaTokenSnap>>(vormaTokenStreamOf(text, len));
  return &slot;
}

}  // namespace

vormaTokenStream vormaCachedTokens(const char* text, int32_t len) {
  Slot* slot = lookup(text, len);
  return slot ? slot->stream : nullptr;
}

vormaPlanRef vormaCachedPlan(const char* text, int32_t len, vormaTokenStream* stream) {
  Slot* slot = lookup(text, len);
  if (!slot) return vormaPlanRef();
  if (!slot->planned) {
    slot->planned = true;
    slot->plan = vormaPlanRef(vormaMakePlan(text, *slot->stream));
  }
  if (!slot->plan && stream) *stream = slot->stream;
  return slot->plan;
}
