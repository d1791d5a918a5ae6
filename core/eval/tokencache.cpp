#include "core/eval/tokencache.h"

#include "core/eval/cachebudget.h"
#include "core/eval/evalplan.h"

#include <string>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr int32_t kLongest = 16384;  // longer texts are tokenised as they come
constexpr size_t kSlots = 8192;      // direct-mapped by the text's hash

// A slot holds the compiled form of one text: its token stream until a plan
// is made of it, then the plan alone (or the stream alone when the plan does
// not cover the text); a text whose slot is taken by another replaces it
// unless that one is in use. A text is kept only the
// second time it is seen in a row, so texts built on the fly (operator
// commands of expressions) cost a hash and nothing more.
struct Slot {
  uint64_t hash = 0;
  std::string text;
  vormaTokenStream stream;
  bool planned = false;  // plan tried: made, or null when not covered
  vormaPlanRef plan;
  size_t bytes = 0;   // charged to the budget
  bool used = false;  // looked up since the budget's hand last passed
  int32_t index = 0;  // its place in the table, for the plan
};

// The slots are made a block at a time, when a text first falls in the
// block: a script that evaluates little keeps little.
constexpr size_t kBlock = 64;

class SlotTable {
 public:
  Slot& operator[](size_t i) {
    std::unique_ptr<Slot[]>& block = blocks_[i / kBlock];
    if (!block) {
      block = std::make_unique<Slot[]>(kBlock);
      for (size_t k = 0; k < kBlock; ++k) block[k].index = static_cast<int32_t>(i - i % kBlock + k);
    }
    return block[i % kBlock];
  }
  // For the budget's hand: a slot of a block not yet made keeps nothing.
  Slot& made_or_idle(size_t i) {
    static Slot idle;
    const std::unique_ptr<Slot[]>& block = blocks_[i / kBlock];
    return block ? block[i % kBlock] : idle;
  }

 private:
  std::unique_ptr<Slot[]> blocks_[kSlots / kBlock];
};

SlotTable& slots() {
  static SlotTable s;
  return s;
}

vormaCacheBudget budget(kTokenCacheBytes);

// The text last met once for each slot.
struct Seen {
  uint64_t hash = 0;
  int32_t len = 0;
};

// Zero-filled static storage: its pages are made as they are first touched.
Seen& seen_at(uint64_t hash) {
  static Seen s[kSlots];
  return s[hash % kSlots];
}

size_t slot_bytes(const Slot& slot) {
  size_t n = slot.text.capacity();
  if (slot.stream) n += slot.stream->capacity() * sizeof(vormaTokenSnap);
  if (slot.plan) n += vormaPlanBytes(*slot.plan.get());
  return n;
}

void drop(Slot& slot) {
  if (slot.plan) slot.plan.get()->slot = -1;
  slot.hash = 0;
  std::string().swap(slot.text);
  slot.stream.reset();
  slot.planned = false;
  slot.plan = vormaPlanRef();
  slot.used = false;
}

// Charges what the slot now keeps (bytes) and makes room for it; false when
// it is too big to keep, and then the slot is emptied.
bool keep(Slot& slot, size_t bytes) {
  if (!budget.fits(bytes)) {
    drop(slot);
    budget.charge(slot, 0);
    return false;
  }
  budget.charge(slot, bytes);
  budget.sweep(kSlots, [](size_t i) -> Slot& { return slots().made_or_idle(i); }, &slot, drop);
  return true;
}

bool keep(Slot& slot) { return keep(slot, slot_bytes(slot)); }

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
  static Place places[1024];  // zero-filled, made as touched
  uintptr_t k = reinterpret_cast<uintptr_t>(text) ^ static_cast<uintptr_t>(len) * 0x9E3779B97F4A7C15ull;
  return places[(k >> 4) % std::size(places)];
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
  if (at_place.text == text && at_place.len == len && !at_place.slot->text.empty() &&
      at_place.slot->text.size() == static_cast<size_t>(len) &&
      std::memcmp(at_place.slot->text.data(), text, static_cast<size_t>(len)) == 0) {
    at_place.slot->used = true;
    return at_place.slot;
  }
  uint64_t h = text_hash(text, len);
  Slot& slot = slots()[h % kSlots];
  at_place = Place{text, len, &slot};
  bool kept = !slot.text.empty() && slot.hash == h && slot.text.size() == static_cast<size_t>(len);
  if (kept && std::memcmp(slot.text.data(), text, static_cast<size_t>(len)) == 0) {
    slot.used = true;
    return &slot;
  }
  // The first sight of a text leaves only its hash and length, beside the
  // slot: texts met once disturb nothing kept.
  Seen& seen = seen_at(h);
  if (seen.hash != h || seen.len != len) {
    seen = Seen{h, len};
    return nullptr;
  }
  // Met twice in a row; a text in use since the budget's hand passed keeps
  // its slot, and the newcomer tries again later.
  if (!slot.text.empty() && slot.used) {
    slot.used = false;
    return nullptr;
  }
  seen = Seen{};
  drop(slot);
  slot.hash = h;
  slot.text.assign(text, static_cast<size_t>(len));
  slot.stream = std::make_shared<const std::vector<vormaTokenSnap>>(vormaTokenStreamOf(text, len));
  slot.used = true;
  return keep(slot) ? &slot : nullptr;
}

}  // namespace

vormaTokenStream vormaCachedTokens(const char* text, int32_t len) {
  Slot* slot = lookup(text, len);
  // A planned text keeps no stream: the tokeniser reads it as it comes.
  return slot ? slot->stream : nullptr;
}

void vormaAddWordPlan(const vormaPlan& owner, const vormaPlan& sub) {
  sub.parent = &owner;
  const vormaPlan* top = &owner;
  while (top->parent) top = top->parent;
  if (top->slot < 0) return;
  Slot& slot = slots()[static_cast<size_t>(top->slot)];
  keep(slot, slot.bytes + vormaPlanBytes(sub));
}

vormaPlanRef vormaCachedPlan(const char* text, int32_t len, vormaTokenStream* stream) {
  Slot* slot = lookup(text, len);
  if (!slot) return vormaPlanRef();
  if (!slot->planned) {
    // The plan tokenises every bracket inside: their ends are found once.
    std::optional<vormaBracketEnds> ends;
    if (len >= vormaBracketEnds::kWorthFrom && !vormaBracketEnds::covers(text)) ends.emplace(text, len);
    vormaPlanRef made(vormaMakePlan(text, *slot->stream));
    vormaTokenStream own = slot->stream;
    slot->planned = true;
    slot->plan = made;
    if (!keep(*slot)) {
      // Too big to keep: it serves this evaluation only.
      if (!made && stream) *stream = own;
      return made;
    }
    if (made) {
      made.get()->slot = slot->index;
      // The plan is the text's compiled form from now on.
      slot->stream.reset();
      keep(*slot);
    }
  }
  if (!slot->plan && stream) *stream = slot->stream;
  return slot->plan;
}
