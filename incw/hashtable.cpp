// hash_table: MD5-bucketed chains of owned key/value texts.
#include "incw/hashtable.h"

#include "incw/strformat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>
#include <algorithm>

#include "incw/heapstr.h"
#include "incw/md5.h"
#include "platform/console.h"

// A block of nodes, handed out in order; it goes with its last node (the
// block new nodes come from stays for the next ones).
struct hash_slab {
  size_t live = 0;
  size_t used = 0;
  size_t size = 0;
};

int32_t hashtable_keyindex = 1;

namespace {
uint64_t quickhash(const char* key, size_t len);
uint32_t foldof(const unsigned char digest[16]);
}

// Open addressing with linear probing, at most half full; removal shifts
// the slots after it back, so no slot is ever a tombstone. A slot is the
// node's address with the top of the key's hash in its unused high bits, so
// the index of a million keys stays within the processor's caches.
struct hash_index {
  std::vector<uintptr_t> slots;
  size_t used = 0;

  // Heap addresses of x86-64 and AArch64 Linux processes lie below 2^48.
  static constexpr int kTagShift = 48;
  static_assert(sizeof(uintptr_t) == 8, "slots pack a 64-bit address");
  static uintptr_t pack(hash_node* node) {
    return reinterpret_cast<uintptr_t>(node) | (static_cast<uintptr_t>(node->tag) << kTagShift);
  }
  static hash_node* node_of(uintptr_t slot) {
    return reinterpret_cast<hash_node*>(slot & ((uintptr_t{1} << kTagShift) - 1));
  }
  hash_node* at(size_t i) const { return node_of(slots[i]); }
  size_t mask() const { return slots.size() - 1; }
  // The key's slot, or SIZE_MAX and (in free) the empty slot the search
  // ended at, where the key goes while the index does not grow.
  size_t find(const char* key, size_t len, uint64_t quick, size_t* free = nullptr) const {
    if (slots.empty()) {
      if (free) *free = SIZE_MAX;
      return SIZE_MAX;
    }
    uintptr_t tag = quick >> 48;
    for (size_t i = static_cast<uint32_t>(quick) & mask();; i = (i + 1) & mask()) {
      uintptr_t s = slots[i];
      if (!s) {
        if (free) *free = i;
        return SIZE_MAX;
      }
      if (s >> kTagShift != tag) continue;
      const hash_node* n = node_of(s);
      if (n->keylen == len && std::memcmp(n->key, key, len) == 0) return i;
    }
  }
  size_t find(const char* key, size_t len) const { return find(key, len, quickhash(key, len)); }
  void prefetch(uint32_t quick) const { __builtin_prefetch(&slots[quick & mask()], 1); }
  void place(hash_node* node) {
    size_t i = node->quick & mask();
    while (slots[i]) i = (i + 1) & mask();
    slots[i] = pack(node);
  }
  // Room for n keys without growing again.
  void reserve(size_t n) {
    size_t size = std::max<size_t>(16, slots.size());
    while (n * 2 > size) size *= 2;
    if (size > slots.size()) regrow(size);
  }
  // Every node placed anew: its slot hash is in the node, which is asked
  // for from memory a few slots ahead.
  void regrow(size_t size) {
    std::vector<uintptr_t> old(size);
    old.swap(slots);
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < old.size(); i++) {
      if (i + kAhead < old.size() && old[i + kAhead]) __builtin_prefetch(node_of(old[i + kAhead]));
      if (old[i]) place(node_of(old[i]));
    }
  }
  // free: where find ended for the node's key (SIZE_MAX: search again).
  void add(hash_node* node, size_t free = SIZE_MAX) {
    if ((used + 1) * 2 > slots.size()) {
      regrow(std::max<size_t>(16, slots.size() * 2));
      free = SIZE_MAX;
    }
    if (free == SIZE_MAX) place(node);
    else slots[free] = pack(node);
    ++used;
  }
  void erase(size_t i) {
    --used;
    for (size_t j = i;;) {
      slots[i] = 0;
      for (;;) {
        j = (j + 1) & mask();
        if (!slots[j]) return;
        size_t k = node_of(slots[j])->quick & mask();
        // The slot at j stays when its home lies cyclically in (i, j].
        if (i <= j ? (i < k && k <= j) : (i < k || k <= j)) continue;
        slots[i] = slots[j];
        i = j;
        break;
      }
    }
  }
  void clear() {
    std::fill(slots.begin(), slots.end(), 0);
    used = 0;
  }
};

namespace {

const int32_t kDefaultSize = 250;
// Values up to this size (with their closing NUL) live in the node's block.
const size_t kInlineValue = 16;

// The n < 8 bytes at p as one word, different for different bytes.
uint64_t tail_word(const char* p, size_t n) {
  auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | static_cast<uint64_t>(b) << 32;
  }
  return n ? byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16 : 0;
}

// The key index's hash: the bytes before the last, 8 at a time, multiplied
// and folded. The slot (low word) is that hash plus the last byte, so keys
// that differ in their last byte only ("a1", "a2", ...) have slots side by
// side, and a walk over such keys in order reads the index in order; the tag
// (top 16 bits) mixes the last byte in, so neighbours are told apart there.
uint64_t quickhash(const char* key, size_t len) {
  size_t n = len ? len - 1 : 0;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ len;
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, key, 8);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    key += 8;
    n -= 8;
  }
  h = (h ^ tail_word(key, n)) * 0x94D049BB133111EBull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  uint64_t last = len ? static_cast<unsigned char>(key[n]) : 0;
  uint64_t tag = (h >> 16 ^ last * 0x9E37) & 0xFFFF;
  return tag << 48 | static_cast<uint32_t>((h >> 32) + last);
}

// The copy is released with free, or is null when memory ran out.
char* copytext(const char* text) {
  char* s = nullptr;
  return appendstr(&s, text, 0);
}

// Folds ASCII letters alone, whatever the locale. The unsigned parameter keeps bytes above 127
// from turning negative.
int fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// n above 0 compares at most n characters, so "abc" and "abd" are the same for n = 2; n of 0 or
// less compares the whole texts.
bool sametext(const char* a, const char* b, int32_t nocase, int32_t n) {
  if (!nocase) return n > 0 ? std::strncmp(a, b, n) == 0 : std::strcmp(a, b) == 0;
  for (int32_t i = 0; n <= 0 || i < n; i++, a++, b++) {
    if (fold(*a) != fold(*b)) return false;
    // Both characters are equal here, so a zero in one ends both texts and the loop must not step
    // past it.
    if (!*a) break;
  }
  return true;
}

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out = vstrprintf(format, ap);
  va_end(ap);
  if (!out.empty()) qplat::console_write(out.data(), out.size());
}

void dashes() { print("%s\n", std::string(70, '-').c_str()); }

}  // namespace

uint32_t hashfold(const char* key, size_t len) {
  unsigned char digest[16];
  md5digest(digest, key, len);
  return foldof(digest);
}

namespace {

// The two hex digits of each byte as one fold step: (hi << 1) ^ lo.
constexpr struct HexPairs {
  uint16_t of[256] = {};
  constexpr HexPairs() {
    const char hex[] = "0123456789abcdef";
    for (int b = 0; b < 256; ++b)
      of[b] = static_cast<uint16_t>((static_cast<unsigned char>(hex[b >> 4]) << 1) ^ static_cast<unsigned char>(hex[b & 15]));
  }
} hex_pairs;

// The digest's hex digits folded by h = (h * 2) ^ c, a byte's two digits a step.
uint32_t foldof(const unsigned char digest[16]) {
  uint32_t h = 0;
  for (int i = 0; i < 16; i++) h = (h << 2) ^ hex_pairs.of[digest[i]];
  return h;
}

}  // namespace

uint32_t hashindex(const char* key, int32_t size) {
  if (!key || size < 1) return 0;
  return hashfold(key, std::strlen(key)) % static_cast<uint32_t>(size);
}

// The counter is shared by all tables, so no two changes get the same stamp, even in different
// tables.
void hash_table::restamp() {
  static uint64_t last = 0;
  stamp_ = ++last;
}

hash_table::hash_table() : hash_table(kDefaultSize, 0) {}

hash_table::hash_table(int32_t size, uint16_t is_binary) {
  node_size_ = static_cast<int32_t>(sizeof(hash_node));
  is_binary_ = is_binary;
  index_ = new hash_index;
  resize(1, size < 1 ? kDefaultSize : size);
}

hash_table::~hash_table() {
  delete index_;
  index_ = nullptr;
  drop_pending();
  freetable(table_, table_size_, is_binary_);
  // The open slab once its last node went.
  if (open_ && open_->live == 0) std::free(open_);
  open_ = nullptr;
  buckets_in_use_ = total_nodes_ = table_size_ = bucket_count_ = max_depth_ = node_size_ = 0;
  step_ = 100;
  threshold_ = 2.5;
  ignore_case_ = 1;
  is_binary_ = 0;
}

// The node, its key and (while it is short) its value share one block.
hash_node* hash_table::newnode(const char* key, size_t klen, const char* value, size_t vlen, uint64_t quick) {
  if (is_binary_ || !value) vlen = 0;
  size_t room = is_binary_ ? 0 : std::max<size_t>(vlen + 1, kInlineValue);
  size_t span = (sizeof(hash_node) + klen + 1 + room + 15) & ~size_t{15};
  if (!is_binary_) room = span - sizeof(hash_node) - klen - 1;  // the rounding's bytes too
  void* block = take(span);
  if (!block) return nullptr;
  hash_node* node = new (block) hash_node;
  node->slab = open_;
  node->span = static_cast<uint32_t>(span);
  node->key = reinterpret_cast<char*>(node + 1);
  std::memcpy(node->key, key, klen);
  node->key[klen] = 0;
  node->keylen = static_cast<uint32_t>(klen);
  node->quick = static_cast<uint32_t>(quick);
  node->tag = static_cast<uint16_t>(quick >> 48);
  if (is_binary_) {
    // A binary table keeps the caller's word.
    node->value = const_cast<char*>(value);
  } else {
    node->value = node->key + klen + 1;
    node->room = static_cast<uint32_t>(room);
    if (vlen) std::memcpy(node->value, value, vlen);
    node->value[vlen] = 0;
  }
  node->handle = ++next_handle_;
  return node;
}

namespace {

const size_t kSlabHead = (sizeof(hash_slab) + 15) & ~size_t{15};
const size_t kSlabBytes = 65536;

hash_slab* new_slab(size_t size) {
  char* b = static_cast<char*>(std::malloc(size));
  if (!b) return nullptr;
  hash_slab* slab = new (b) hash_slab;
  slab->used = kSlabHead;
  slab->size = size;
  return slab;
}

}  // namespace

void* hash_table::take(size_t span) {
  if (!open_ || open_->used + span > open_->size) {
    hash_slab* fresh = new_slab(std::max(kSlabBytes, kSlabHead + span));
    if (!fresh) return nullptr;
    slab_bytes_ += fresh->size;
    if (open_ && open_->live == 0) {
      slab_bytes_ -= open_->size;
      std::free(open_);
    }
    open_ = fresh;
  }
  void* p = reinterpret_cast<char*>(open_) + open_->used;
  open_->used += span;
  open_->live++;
  live_bytes_ += span;
  return p;
}

void hash_table::freenode(hash_node* node, uint16_t binary) {
  if (!binary && node->apart) std::free(node->value);
  hash_slab* slab = node->slab;
  live_bytes_ -= node->span;
  node->~hash_node();
  if (--slab->live == 0 && slab != open_) {
    slab_bytes_ -= slab->size;
    std::free(slab);
  }
}

namespace {

// Bytes a node's block takes: the node, its key and its value's place.
size_t span_of(const hash_node* node, bool binary) {
  size_t n = sizeof(hash_node) + node->keylen + 1 + (binary || node->apart ? 0 : node->room);
  return (n + 15) & ~size_t{15};
}

}  // namespace

void hash_table::lay_out() {
  std::vector<hash_node*> order;
  size_t bytes = kSlabHead;
  try {
    order.reserve(static_cast<size_t>(total_nodes_));
    gather([&](hash_node* node) {
      order.push_back(node);
      bytes += span_of(node, is_binary_);
    });
  } catch (const std::bad_alloc&) {
    return;
  }
  if (order.empty()) return;
  hash_slab* slab = new_slab(bytes);
  if (!slab) return;
  slab->live = order.size();
  slab->used = bytes;
  slab_bytes_ += bytes;
  live_bytes_ += bytes - kSlabHead;
  char* at = reinterpret_cast<char*>(slab) + kSlabHead;
  hash_node* last = nullptr;
  uint32_t size = static_cast<uint32_t>(table_size_);
  index_->clear();
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < order.size(); k++) {
    if (k + kAhead < order.size()) {
      __builtin_prefetch(order[k + kAhead]);
      __builtin_prefetch(order[k + kAhead] + 1);
    }
    hash_node* old = order[k];
    size_t span = span_of(old, is_binary_);
    std::memcpy(at, old, span);
    hash_node* node = reinterpret_cast<hash_node*>(at);
    at += span;
    node->slab = slab;
    node->span = static_cast<uint32_t>(span);
    node->key = reinterpret_cast<char*>(node + 1);
    if (!is_binary_ && !old->apart) node->value = node->key + node->keylen + 1;
    node->next = nullptr;
    // Walk order keeps each chain together, from its head on.
    if (!old->prev) {
      node->prev = nullptr;
      table_[node->fold % size] = node;
    } else {
      node->prev = last;
      last->next = node;
    }
    last = node;
    if (k + kAhead < order.size()) index_->prefetch(order[k + kAhead]->quick);
    index_->place(node);
    // The old block goes; a value of its own has moved to the new node.
    old->apart = false;
    freenode(old, 1);
  }
  index_->used = order.size();
}

// A value that outgrows its place gets a block of its own, with room to grow.
void hash_table::setvalue(hash_node* node, const char* value, size_t n) {
  if (n + 1 > node->room) {
    size_t room = std::max<size_t>(n + 1, static_cast<size_t>(node->room) * 2);
    char* fresh = static_cast<char*>(std::malloc(room));
    if (!fresh) throw std::bad_alloc();
    std::memcpy(fresh, value, n);
    fresh[n] = 0;
    if (node->apart) std::free(node->value);
    node->value = fresh;
    node->room = static_cast<uint32_t>(room);
    node->apart = true;
    return;
  }
  std::memmove(node->value, value, n);
  node->value[n] = 0;
}

hash_node* hash_table::chainnode(const char* key, size_t len) {
  settle();
  for (hash_node* n = table_[hashfold(key, len) % static_cast<uint32_t>(table_size_)]; n; n = n->next)
    if (n->keylen == len && std::memcmp(n->key, key, len) == 0) return n;
  return nullptr;
}

int32_t hash_table::set(const char* key, const char* value, int32_t checkload) {
  return key ? set(key, std::strlen(key), value, checkload) : 0;
}

int32_t hash_table::setnode(hash_node* n, const char* value, int32_t checkload) {
  return setnode(n, value, value && !is_binary_ ? std::strlen(value) : 0, checkload);
}

int32_t hash_table::setnode(hash_node* n, const char* value, size_t vlen, int32_t checkload) {
  if (!table_) return 0;
  if (checkload) grow_if_due();
  restamp();
  if (is_binary_) {
    n->value = const_cast<char*>(value);
    return 1;
  }
  try {
    setvalue(n, value ? value : "", value ? vlen : 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

int32_t hash_table::set(const char* key, size_t len, const char* value, int32_t checkload) {
  return set(key, len, value, value && !is_binary_ ? std::strlen(value) : 0, checkload);
}

// The key is hashed for the index once, and a new key takes the empty slot
// its search ended at.
int32_t hash_table::set(const char* key, size_t len, const char* value, size_t vlen, int32_t checkload) {
  return key ? put(key, len, value, vlen, checkload, quickhash(key, len)) : 0;
}

uint64_t hash_table::prehash(const char* key, size_t len) const {
  uint64_t quick = quickhash(key, len);
  if (!index_->slots.empty()) index_->prefetch(static_cast<uint32_t>(quick));
  return quick;
}

int32_t hash_table::set(const char* key, size_t len, const char* value, size_t vlen, int32_t checkload,
                        uint64_t quick) {
  return put(key, len, value, vlen, checkload, quick);
}

inline int32_t hash_table::put(const char* key, size_t len, const char* value, size_t vlen, int32_t checkload,
                               uint64_t quick) {
  if (!table_ || !key) return 0;
  size_t free = SIZE_MAX;
  hash_node* n = nullptr;
  if (!hashtable_keyindex) {
    n = chainnode(key, len);
  } else {
    size_t i = index_->find(key, len, quick, &free);
    if (i != SIZE_MAX) n = index_->at(i);
  }
  if (n) return setnode(n, value, vlen, checkload);
  if (checkload) grow_if_due();
  restamp();
  hash_node* node = newnode(key, len, value, vlen, quick);
  if (!node) return 0;
  try {
    index_->add(node, free);
  } catch (const std::bad_alloc&) {
    freenode(node, is_binary_);
    return 0;
  }
  bool waits = may_wait();
  if (waits) {
    try {
      pending_.push_back(node);
    } catch (const std::bad_alloc&) {
      waits = false;
    }
  }
  total_nodes_++;
  bucket_count_++;
  if (!waits) {
    settle();  // the waiting nodes came first
    node->fold = hashfold(key, len);
    chain(node);
  }
  return 1;
}

// Whether a new node may wait for its bucket: growth reads the count of
// buckets in use only once it passes half the table, so a node may wait
// while no bucket is empty (it cannot change the count) or while the count
// stays below half even if every waiting node found an empty bucket.
bool hash_table::may_wait() const {
  if (empty_ == 0 || table_size_ < 200) return true;
  return int64_t{table_size_} >= 2 * (int64_t{buckets_in_use_} + static_cast<int64_t>(pending_.size()) + 1);
}

namespace {

// A node goes second in the chain at head, or heads an empty bucket: answers
// whether it did; max_depth follows the chain's length.
bool link_in(hash_node*& head, hash_node* node, int32_t& max_depth) {
  if (!head) {
    node->next = nullptr;
    node->prev = nullptr;
    node->chainlen = 1;
    head = node;
    return true;
  }
  node->next = head->next;
  node->prev = head;
  if (head->next) head->next->prev = node;
  head->next = node;
  head->chainlen++;
  if (head->chainlen > max_depth) max_depth = head->chainlen;
  return false;
}

}  // namespace

void hash_table::chain(hash_node* node) {
  unchanged_walks_ = 0;
  if (link_in(table_[node->fold % static_cast<uint32_t>(table_size_)], node, max_depth_)) {
    buckets_in_use_++;
    empty_--;
  }
}

// The waiting nodes in the order they came: folds eight at a time, and each
// bucket's head asked for from memory a few nodes ahead.
void hash_table::place_pending() {
  std::vector<hash_node*> nodes;
  nodes.swap(pending_);
  size_t n = nodes.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    unsigned char digest[8][16];
    const void* data[8];
    size_t len[8];
    for (int k = 0; k < 8; k++) {
      data[k] = nodes[i + k]->key;
      len[k] = nodes[i + k]->keylen;
    }
    md5digest8(digest, data, len);
    for (int k = 0; k < 8; k++) nodes[i + k]->fold = foldof(digest[k]);
  }
  for (; i < n; i++) nodes[i]->fold = hashfold(nodes[i]->key, nodes[i]->keylen);
  constexpr size_t kAhead = 8;
  uint32_t size = static_cast<uint32_t>(table_size_);
  for (i = 0; i < n; i++) {
    if (i + kAhead < n) {
      hash_node* head = table_[nodes[i + kAhead]->fold % size];
      if (head) __builtin_prefetch(head, 1);
    }
    chain(nodes[i]);
  }
}

hash_node* hash_table::getnode(const char* key) { return key ? getnode(key, std::strlen(key)) : nullptr; }

hash_node* hash_table::getnode(const char* key, size_t len) {
  if (!table_ || !key) return nullptr;
  if (!hashtable_keyindex) return chainnode(key, len);
  size_t i = index_->find(key, len);
  return i == SIZE_MAX ? nullptr : index_->at(i);
}

// The value is the table's own, not a copy, and in a text table it dies when the key is set again
// or removed. Use the return value to tell a missing key from a stored null in a binary table.
int32_t hash_table::get(const char* key, char** value) {
  hash_node* node = getnode(key);
  if (value) *value = node ? node->value : nullptr;
  return node ? 1 : 0;
}

// Takes the node out of its chain; the head's successor inherits the
// bucket's chain length.
void hash_table::unchain(hash_node* node) {
  unchanged_walks_ = 0;
  if (!node->prev) {
    hash_node*& slot = table_[node->fold % static_cast<uint32_t>(table_size_)];
    slot = node->next;
    if (slot) {
      slot->prev = nullptr;
      slot->chainlen = node->chainlen - 1;
    } else {
      buckets_in_use_--;
      empty_++;
    }
    return;
  }
  hash_node* head = table_[node->fold % static_cast<uint32_t>(table_size_)];
  node->prev->next = node->next;
  if (node->next) node->next->prev = node->prev;
  head->chainlen--;
}

int32_t hash_table::remove(const char* key) {
  if (!table_ || !key) return 0;
  settle();
  size_t i = index_->find(key, std::strlen(key));
  if (i == SIZE_MAX) return 0;
  hash_node* node = index_->at(i);
  restamp();
  index_->erase(i);
  unchain(node);
  freenode(node, is_binary_);
  total_nodes_--;
  bucket_count_--;
  if (slab_bytes_ > 4 * live_bytes_ + 4 * kSlabBytes) lay_out();
  return 1;
}

void hash_table::reserve(int32_t keys) {
  if (keys > 0) index_->reserve(static_cast<size_t>(keys));
}

int32_t hash_table::needsresize() {
  if (!may_resize()) return 0;
  double mean = static_cast<double>(total_nodes_) / buckets_in_use_;
  if (mean > threshold_) return 1;
  if (mean < 1.0) return -1;
  return 0;
}

int32_t hash_table::resize(int32_t direction, int32_t size) {
  if (direction == 0) return 0;
  settle();
  int32_t newsize;
  if (direction < 0) {
    newsize = table_size_ / 2 > step_ ? table_size_ / 2 : step_;
  } else if (!table_) {
    newsize = size < 1 ? kDefaultSize : size;
  } else {
    newsize = step_ < 1 ? table_size_ * 2 : table_size_ + step_;
  }
  if (newsize < 1) return 1;
  hash_node** fresh = static_cast<hash_node**>(std::calloc(static_cast<size_t>(newsize), sizeof(hash_node*)));
  if (!fresh) return 1;
  max_depth_ = 0;
  bucket_count_ = 0;
  int32_t filled = 0;
  for (int32_t b = 0; table_ && b < table_size_; b++) {
    hash_node* next;
    for (hash_node* node = table_[b]; node; node = next) {
      next = node->next;
      if (!node->key) {
        freenode(node, is_binary_);
        continue;
      }
      if (link_in(fresh[node->fold % static_cast<uint32_t>(newsize)], node, max_depth_)) filled++;
      bucket_count_++;
    }
  }
  empty_ = newsize - filled;
  unchanged_walks_ = 0;
  restamp();
  std::free(table_);
  table_ = fresh;
  table_size_ = newsize;
  array_handle_++;
  return 1;
}

// Nodes still waiting for their buckets are in no chain.
void hash_table::drop_pending() {
  for (hash_node* node : pending_) freenode(node, is_binary_);
  pending_.clear();
}

int32_t hash_table::clear() {
  restamp();
  index_->clear();
  drop_pending();
  for (int32_t b = 0; table_ && b < table_size_; b++) {
    hash_node* next;
    for (hash_node* node = table_[b]; node; node = next) {
      next = node->next;
      freenode(node, is_binary_);
    }
    table_[b] = nullptr;
  }
  buckets_in_use_ = total_nodes_ = bucket_count_ = max_depth_ = 0;
  empty_ = table_ ? table_size_ : 0;
  unchanged_walks_ = 0;
  return 1;
}

// Frees nodes and array but leaves the counters and the index to the caller. A null array is
// accepted.
void hash_table::freetable(hash_node** array, int32_t size, uint16_t is_binary) {
  for (int32_t b = 0; array && b < size; b++) {
    hash_node* next;
    for (hash_node* node = array[b]; node; node = next) {
      next = node->next;
      freenode(node, is_binary);
    }
  }
  std::free(array);
  if (array == table_) table_ = nullptr;
}

// Fills whichever of keys and values is asked for, in walk order.
int32_t hash_table::collect(char*** keys, char*** values) {
  settle();
  int32_t n = 0;
  for (int32_t b = 0; table_ && b < table_size_; b++)
    for (hash_node* node = table_[b]; node; node = node->next)
      if (node->value) n++;
  if (n == 0) return 0;
  char** k = nullptr;
  char** v = nullptr;
  if ((keys && !makestrarray(&k, n, 0)) || (values && !makestrarray(&v, n, 0))) {
    if (k) freestrarray(&k, n);
    return 0;
  }
  int32_t i = 0;
  bool ok = true;
  for (int32_t b = 0; b < table_size_; b++)
    for (hash_node* node = table_[b]; node; node = node->next) {
      if (!node->value) continue;
      if (k) ok &= (k[i] = copytext(node->key ? node->key : "")) != nullptr;
      if (v) ok &= (v[i] = copytext(node->value)) != nullptr;
      i++;
    }
  if (!ok) {
    if (k) freestrarray(&k, n);
    if (v) freestrarray(&v, n);
    return 0;
  }
  if (keys) *keys = k;
  if (values) *values = v;
  return n;
}

char** hash_table::listing(int32_t* count, bool ofkeys) {
  char** a = nullptr;
  // The values of a binary table are not texts, so nothing is listed: the array is null and the
  // count 0.
  int32_t n = is_binary_ ? 0 : collect(ofkeys ? &a : nullptr, ofkeys ? nullptr : &a);
  if (count) *count = n;
  return a;
}

char** hash_table::keys(int32_t* count) { return listing(count, true); }
char** hash_table::values(int32_t* count) { return listing(count, false); }

int32_t hash_table::keysvalues(char*** keys, char*** values) {
  // Both pointers must start out null, so arrays from an earlier call cannot be overwritten and
  // lost.
  if (is_binary_ || !keys || !values || *keys || *values || table_size_ < 1) return 0;
  return collect(keys, values);
}

int32_t hash_table::find(const char* key, char** value, int32_t nocase) {
  settle();
  if (value) *value = nullptr;
  if (!key || !*key || is_binary_) return 0;
  for (int32_t b = 0; table_ && b < table_size_; b++)
    for (hash_node* node = table_[b]; node; node = node->next)
      if (node->key && sametext(node->key, key, nocase, 0)) {
        if (value) *value = node->value;
        return 1;
      }
  return 0;
}

const char* hash_table::findvalue(const char* text, int32_t nocase, int32_t n, int32_t occurrence) {
  settle();
  if (!text || !*text || is_binary_) return nullptr;
  int32_t seen = 0;
  for (int32_t b = 0; table_ && b < table_size_; b++)
    for (hash_node* node = table_[b]; node; node = node->next) {
      if (!node->value || !sametext(node->value, text, nocase, n)) continue;
      if (occurrence < 1 || ++seen == occurrence) return node->key;
    }
  return nullptr;
}

int32_t hash_table::trimvalues(const char* set, int32_t mode) {
  settle();
  if (is_binary_) return 0;
  restamp();
  if (!set || !*set) set = "\t ";
  for (int32_t b = 0; table_ && b < table_size_; b++)
    for (hash_node* node = table_[b]; node; node = node->next) {
      if (!node->value) continue;
      if (mode == 1) ltrimset(node->value, set);
      else if (mode == 2) rtrimset(node->value, set);
      else trimset(node->value, set);
    }
  return 0;
}

void hash_table::stats() {
  settle();
  qplat::console_open();
  int32_t used = 0;
  for (int32_t b = 0; table_ && b < table_size_; b++)
    if (table_[b]) used++;
  double use = table_size_ > 0 ? static_cast<double>(used) / table_size_ * 100.0 : 0.0;
  print("%d entries in table, %d bucket(s) (%.2f%% use)\n", bucket_count_, table_size_, use);

  int32_t slot[11] = {};
  int32_t sum = 0;
  for (int32_t b = 0; table_ && b < table_size_; b++) {
    int32_t len = table_[b] ? table_[b]->chainlen : 0;
    slot[len >= 10 ? 10 : (len < 0 ? 0 : len)]++;
    sum += len;
  }
  int32_t products = 0;
  for (int32_t k = 0; k <= 10; k++) {
    print("Buckets with %2d or more entries: %d\t", k, slot[k]);
    if (k < 10) {
      print("(Total: %d)\n", k * slot[k]);
      products += k * slot[k];
    } else {
      print("(Total: %d)\n", sum - products);
    }
  }
  print("Mean search distance per entry: %.2f\n", used > 0 ? static_cast<double>(sum) / used : 0.0);
}

void hash_table::dump(int32_t n, int32_t html, int32_t brief) {
  settle();
  if (html) print("<pre>\n");
  if (!brief) {
    qplat::console_set_attr(14);
    dashes();
    print("hash_table object:0x%x size:%d\n", array_handle_, table_size_);
    dashes();
    qplat::console_set_attr(7);
  }
  int32_t limit = (n < 1 || n > table_size_) ? table_size_ : n;
  int32_t found = 0;
  for (int32_t b = 0; table_ && b < limit; b++) {
    if (qplat::console_key_waiting() && qplat::console_read_key() == 27) break;  // Esc stops a long walk
    hash_node* head = table_[b];
    if (!head || head->chainlen < 1) continue;
    found++;
    if (!brief) {
      qplat::console_set_attr(11);
      print("Bucket(%d) Node: 0x%x chained nodes:%d\n", b, head->handle, head->chainlen);
      qplat::console_set_attr(7);
    }
    int32_t pos = 0;
    for (hash_node* node = head; node; node = node->next) {
      pos++;
      if (brief) {
        print("%.30s %.40s\n", node->key ? node->key : "",
              (!is_binary_ && node->value) ? node->value : "");
        continue;
      }
      print("   %d: 0x%x key:'%s' => '", pos, node->handle, node->key ? node->key : "[null]");
      if (is_binary_) {
        print("%d\n", static_cast<int32_t>(reinterpret_cast<intptr_t>(node->value)));
      } else if (!node->value) {
        print("[null]'\n");
      } else if (std::strlen(node->value) > 20) {
        print("%-.30s...'\n", node->value);
      } else {
        print("%-.30s'\n", node->value);
      }
    }
  }
  if (!brief) {
    qplat::console_set_attr(14);
    print("\nHash Table Statistics:\n");
    double pct = table_size_ > 0 ? static_cast<double>(found) / table_size_ * 100.0 : 0.0;
    print("Root size:%d Found:%d (%.2f%%) Max depth:%d Nodes:%d\n", table_size_, found, pct,
          max_depth_, bucket_count_);
    dashes();
    qplat::console_set_attr(7);
  }
  if (html) print("</pre>\n");
}

void hash_table::info(int32_t n) {
  settle();
  qplat::console_open();
  if (!table_) {
    print("table:\t\tNULL\n");
    print("table size:\t%d\n", table_size_);
    return;
  }
  print("table array:\t0x%x\n", array_handle_);
  print("table size:\t%d\n", table_size_);
  print("bucket_count:\t%d\n", bucket_count_);
  print("total nodes:\t%d\n", total_nodes_);
  print("max_depth:\t%d\n", max_depth_);
  print("is_binary:\t%s\n", is_binary_ ? "True" : "False");
  print("ignore_case:\t%s\n", ignore_case_ ? "True" : "False");
  int32_t limit = n < table_size_ ? n : table_size_;
  for (int32_t b = 0; b < limit; b++) {
    hash_node* head = table_[b];
    print("root node: %d->0x%x '%.40s'\n", b, head ? head->handle : 0u,
          (head && head->key) ? head->key : "");
  }
}
