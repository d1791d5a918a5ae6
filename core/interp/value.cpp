#include "core/interp/value.h"

#include <vector>

int32_t vormaSharedValues = 1;
size_t vormaValueShareFrom = 64;
int32_t vormaKeptReadings = 1;

namespace {
// Values come and go with nearly every command: their blocks are kept for
// reuse, per thread (a script may run on a thread of its own).
// Values that outlive the pool (in other statics, at exit) free their
// blocks directly.
thread_local bool pool_gone = false;
struct BlockPool {
  std::vector<void*> blocks;
  ~BlockPool() {
    for (void* b : blocks) ::operator delete(b);
    pool_gone = true;
  }
};
thread_local BlockPool pool;
constexpr size_t kPoolLimit = 4096;
// A kept block gives back a text larger than this.
constexpr size_t kKeptCapacity = 256;
}  // namespace

vormaValue::Block* vormaValue::new_block() {
  if (pool_gone || pool.blocks.empty()) return new Block;
  void* b = pool.blocks.back();
  pool.blocks.pop_back();
  return new (b) Block;
}

void vormaValue::forget(Block* b) {
  delete b->reading;
  b->reading = nullptr;
}

vormaReading* vormaValue::unlink(Block* b, int32_t kind) {
  for (vormaReading** at = &b->reading; *at; at = &(*at)->next) {
    vormaReading* r = *at;
    if (r->kind != kind) continue;
    *at = r->next;
    r->next = nullptr;
    return r;
  }
  return nullptr;
}

void vormaValue::trim(vormaReading* head) {
  int32_t n = 1;
  for (vormaReading* r = head; r->next; r = r->next)
    if (++n > vormaReadingsKept) {
      delete r->next;
      r->next = nullptr;
      return;
    }
}

vormaValue::Block* vormaValue::own_block() const {
  if (block_) return block_;
  Block* b = new_block();
  // A long text moves (its bytes stay where they are); a short one lives in
  // the string itself, so it is copied and left readable at its address
  // until this value changes.
  if (own_.size() >= sizeof(std::string))
    b->text = std::move(own_);
  else
    b->text = own_;
  block_ = b;
  return b;
}

void vormaValue::free_block(Block* b) {
  if (pool_gone || pool.blocks.size() >= kPoolLimit || b->text.capacity() > kKeptCapacity) {
    delete b;
    return;
  }
  b->~Block();
  pool.blocks.push_back(b);
}
