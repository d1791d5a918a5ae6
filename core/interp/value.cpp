#include "core/interp/value.h"

#include <vector>

int32_t vormaSharedValues = 1;
size_t vormaValueShareFrom = 64;

namespace {
// Values come and go with nearly every command: their blocks are kept for
// reuse, per thread (a script may run on a thread of its own).
struct BlockPool {
  std::vector<void*> blocks;
  ~BlockPool() {
    for (void* b : blocks) ::operator delete(b);
  }
};
thread_local BlockPool pool;
constexpr size_t kPoolLimit = 4096;
// A kept block gives back a text larger than this.
constexpr size_t kKeptCapacity = 256;
}  // namespace

vormaValue::Block* vormaValue::new_block() {
  if (pool.blocks.empty()) return new Block;
  void* b = pool.blocks.back();
  pool.blocks.pop_back();
  return new (b) Block;
}

void vormaValue::free_block(Block* b) {
  if (pool.blocks.size() >= kPoolLimit || b->text.capacity() > kKeptCapacity) {
    delete b;
    return;
  }
  b->~Block();
  pool.blocks.push_back(b);
}
