// Byte budgets of the memo tables kept by the exact text (token streams and
// command plans, the precedence memo, expression replays). Each entry is
// charged what it keeps; past its table's limit a clock hand walks the table
// and empties the entries not used since it last passed, so that a script
// making endless new texts runs in flat memory while the texts it repeats
// stay.
#pragma once
#include <cstddef>

// Together a few tens of megabytes.
constexpr size_t kTokenCacheBytes = 24u << 20;  // texts, their token streams and plans
constexpr size_t kPrecedenceMemoBytes = 4u << 20;
constexpr size_t kExprPlanBytes = 8u << 20;

class vormaCacheBudget {
 public:
  explicit constexpr vormaCacheBudget(size_t limit) : limit_(limit) {}

  size_t used() const { return used_; }
  // Whether an entry of that size is worth keeping at all: a larger one
  // would push out most of the table.
  bool fits(size_t bytes) const { return bytes <= limit_ / 4; }

  // The entry now keeps bytes (its charge was entry.bytes).
  template <class Entry>
  void charge(Entry& entry, size_t bytes) {
    used_ = used_ - entry.bytes + bytes;
    entry.bytes = bytes;
  }

  // Empties entries of the table (at(i) for i below n) until the total is
  // within the limit; keep is spared. drop(entry) lets go of what an entry
  // holds.
  template <class At, class Entry, class Drop>
  void sweep(size_t n, At at, const Entry* keep, Drop drop) {
    for (size_t steps = 0; used_ > limit_ && steps < 2 * n; ++steps) {
      Entry& e = at(hand_);
      hand_ = hand_ + 1 < n ? hand_ + 1 : 0;
      if (&e == keep || e.bytes == 0) continue;
      if (e.used) {
        e.used = false;
        continue;
      }
      drop(e);
      charge(e, 0);
    }
  }

 private:
  size_t limit_;
  size_t used_ = 0;
  size_t hand_ = 0;
};
