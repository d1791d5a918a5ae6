// hash_table: MD5-bucketed chains of owned key/value texts.
#include "incw/hashtable.h"

#include "incw/strformat.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <string>
#include <string_view>
#include <algorithm>
#include <utility>
#include <vector>

#include "incw/heapstr.h"
#include "incw/md5.h"
#include "platform/console.h"

namespace {

// An array of n zeroed T read at random places, freed with std::free: a
// large one lies in large pages, where fewer address translations miss.
template <class T>
T* random_access_array(size_t n) {
  constexpr size_t kLarge = size_t(2) << 20;
  size_t bytes = n * sizeof(T);
  void* at = nullptr;
  if (bytes >= 2 * kLarge) {
    at = std::aligned_alloc(kLarge, (bytes + kLarge - 1) & ~(kLarge - 1));
    if (at) madvise(at, bytes, MADV_HUGEPAGE);
  } else {
    at = std::malloc(bytes);
  }
  if (!at) throw std::bad_alloc();
  std::memset(at, 0, bytes);
  return static_cast<T*>(at);
}

}  // namespace

// Open addressing with linear probing, at most half full, over numbered
// nodes: a slot is four bytes (the node's number and eight bits of its key's
// hash), so the slots of a large table stay in the cache, and the numbers
// follow the order the keys came in, as do the nodes, whose keys lie in
// their own blocks.
struct hash_index {
  static constexpr uint32_t kNumbers = (uint32_t(1) << 24) - 1;
  uint32_t* slots = nullptr;  // size of them, a power of two; 0 when free
  size_t size = 0;
  size_t used = 0;
  std::vector<hash_node*> nodes;  // by number
  std::vector<uint32_t> spare;    // numbers of removed nodes
  hash_index() = default;
  hash_index(const hash_index&) = delete;
  hash_index& operator=(const hash_index&) = delete;
  ~hash_index() { std::free(slots); }

  size_t mask() const { return size - 1; }
  static uint32_t tag(uint32_t h) { return h >> 24; }
  static uint32_t slot_of(const hash_node* n) { return tag(n->hash) << 24 | (n->number + 1); }
  hash_node* node_in(uint32_t slot) const { return nodes[(slot & kNumbers) - 1]; }
  hash_node* find(const char* key, uint32_t h) const {
    for (size_t i = h & mask();; i = (i + 1) & mask()) {
      uint32_t s = slots[i];
      if (!s) return nullptr;
      if (s >> 24 != tag(h)) continue;
      hash_node* n = node_in(s);
      if (n->hash == h && std::strcmp(n->key, key) == 0) return n;
    }
  }
  void place(const hash_node* n) {
    size_t i = n->hash & mask();
    while (slots[i]) i = (i + 1) & mask();
    slots[i] = slot_of(n);
  }
  // Throws bad_alloc when the slots cannot grow or the numbers run out.
  void insert(hash_node* n) {
    if ((used + 1) * 2 > size) {
      size_t grown = std::max<size_t>(64, size * 2);
      uint32_t* old = std::exchange(slots, random_access_array<uint32_t>(grown));
      size_t was = std::exchange(size, grown);
      for (size_t i = 0; i < was; i++)
        if (old[i]) place(node_in(old[i]));
      std::free(old);
    }
    if (!spare.empty()) {
      n->number = spare.back();
      spare.pop_back();
      nodes[n->number] = n;
    } else {
      if (nodes.size() >= kNumbers) throw std::bad_alloc();
      n->number = static_cast<uint32_t>(nodes.size());
      nodes.push_back(n);
    }
    place(n);
    used++;
  }
  // Backward shift: the slots after the freed one that no longer reach
  // their home without a gap move into it.
  void erase(hash_node* n) {
    uint32_t mine = slot_of(n);
    size_t i = n->hash & mask();
    while (slots[i] != mine) i = (i + 1) & mask();
    for (size_t j = (i + 1) & mask(); slots[j]; j = (j + 1) & mask()) {
      size_t home = node_in(slots[j])->hash & mask();
      if (((j - home) & mask()) >= ((j - i) & mask())) {
        slots[i] = slots[j];
        i = j;
      }
    }
    slots[i] = 0;
    used--;
    nodes[n->number] = nullptr;
    spare.push_back(n->number);
  }
};

namespace {

const int32_t kDefaultSize = 250;
// Chains this long on average get the key index.
const int32_t kIndexedChain = 8;

char* copytext(const char* text) {
  char* s = nullptr;
  return appendstr(&s, text, 0);
}

uint32_t keyhash(const char* key) {
  return static_cast<uint32_t>(std::hash<std::string_view>()(std::string_view(key)));
}

int fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool sametext(const char* a, const char* b, int32_t nocase, int32_t n) {
  if (!nocase) return n > 0 ? std::strncmp(a, b, n) == 0 : std::strcmp(a, b) == 0;
  for (int32_t i = 0; n <= 0 || i < n; i++, a++, b++) {
    if (fold(*a) != fold(*b)) return false;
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

uint32_t hashindex(const char* key, int32_t size) {
  if (!key || size < 1) return 0;
  char hex[33];
  md5hex(hex, key, std::strlen(key));
  uint32_t h = 0;
  for (int i = 0; i < 32; i++) h = (h << 1) ^ static_cast<unsigned char>(hex[i]);
  return h % static_cast<uint32_t>(size);
}

void hash_table::restamp() {
  static uint64_t last = 0;
  stamp_ = ++last;
}

hash_table::hash_table() : hash_table(kDefaultSize, 0) {}

hash_table::hash_table(int32_t size, uint16_t is_binary) {
  node_size_ = static_cast<int32_t>(sizeof(hash_node));
  is_binary_ = is_binary;
  resize(1, size < 1 ? kDefaultSize : size);
}

hash_table::~hash_table() {
  delete index_;
  index_ = nullptr;
  freetable(table_, table_size_, is_binary_);
  buckets_in_use_ = total_nodes_ = table_size_ = bucket_count_ = max_depth_ = node_size_ = 0;
  step_ = 100;
  threshold_ = 2.5;
  ignore_case_ = 1;
  is_binary_ = 0;
}

hash_node* hash_table::newnode(const char* key, const char* value) {
  size_t n = std::strlen(key);
  void* block = std::malloc(sizeof(hash_node) + n + 1);
  if (!block) return nullptr;
  hash_node* node = new (block) hash_node;
  node->key = static_cast<char*>(block) + sizeof(hash_node);
  std::memcpy(node->key, key, n + 1);
  node->hash = keyhash(key);
  // A binary table keeps the caller's word; a text table owns a copy.
  node->value = is_binary_ ? const_cast<char*>(value) : copytext(value ? value : "");
  if (!is_binary_ && !node->value) {
    freenode(node, is_binary_);
    return nullptr;
  }
  node->handle = ++next_handle_;
  return node;
}

void hash_table::freenode(hash_node* node, uint16_t binary) {
  if (!binary) std::free(node->value);
  node->~hash_node();
  std::free(node);
}

hash_node* hash_table::chainnode(const char* key) {
  for (hash_node* n = table_[hashindex(key, table_size_)]; n; n = n->next)
    if (n->key && std::strcmp(n->key, key) == 0) return n;
  return nullptr;
}

// A new node joins the index, or makes it once the chains are long.
void hash_table::indexnode(hash_node* node) {
  if (index_) {
    index_->insert(node);
    return;
  }
  if (total_nodes_ < 64 || total_nodes_ < kIndexedChain * table_size_) return;
  hash_index* index = new (std::nothrow) hash_index;
  if (!index) return;
  try {
    for (int32_t b = 0; b < table_size_; b++)
      for (hash_node* n = table_[b]; n; n = n->next)
        if (n->key) index->insert(n);
  } catch (const std::bad_alloc&) {
    delete index;
    return;
  }
  index_ = index;
}

int32_t hash_table::set(const char* key, const char* value, int32_t checkload) {
  if (!table_ || !key) return 0;
  if (checkload) resize(needsresize(), 0);
  restamp();
  if (hash_node* n = getnode(key)) {
    if (is_binary_) {
      n->value = const_cast<char*>(value);
      return 1;
    }
    char* copy = copytext(value ? value : "");
    if (!copy) return 0;
    std::free(n->value);
    n->value = copy;
    return 1;
  }
  hash_node*& head = table_[hashindex(key, table_size_)];
  hash_node* node = newnode(key, value);
  if (!node) return 0;
  if (!head) {
    node->chainlen = 1;
    head = node;
    buckets_in_use_++;
  } else {
    node->next = head->next;
    head->next = node;
    head->chainlen++;
    if (head->chainlen > max_depth_) max_depth_ = head->chainlen;
  }
  total_nodes_++;
  bucket_count_++;
  try {
    indexnode(node);
  } catch (const std::bad_alloc&) {
    // The index can no longer answer for every key.
    delete index_;
    index_ = nullptr;
  }
  return 1;
}

hash_node* hash_table::getnode(const char* key) {
  if (!table_ || !key) return nullptr;
  if (index_) return index_->find(key, keyhash(key));
  return chainnode(key);
}

int32_t hash_table::get(const char* key, char** value) {
  hash_node* node = getnode(key);
  if (value) *value = node ? node->value : nullptr;
  return node ? 1 : 0;
}

int32_t hash_table::remove(const char* key) {
  if (!table_ || !key) return 0;
  if (index_ && !index_->find(key, keyhash(key))) return 0;
  hash_node** slot = &table_[hashindex(key, table_size_)];
  hash_node* head = *slot;
  for (hash_node** link = slot; *link; link = &(*link)->next) {
    hash_node* node = *link;
    if (!node->key || std::strcmp(node->key, key) != 0) continue;
    restamp();
    if (index_) index_->erase(node);
    *link = node->next;
    if (node == head) {
      head = node->next;
      if (head) head->chainlen = node->chainlen;
      else buckets_in_use_--;
    }
    if (head) head->chainlen--;
    freenode(node, is_binary_);
    total_nodes_--;
    bucket_count_--;
    return 1;
  }
  return 0;
}

int32_t hash_table::needsresize() {
  if (table_size_ < 200 || !table_ || table_size_ >= 2 * buckets_in_use_) return 0;
  double mean = static_cast<double>(total_nodes_) / buckets_in_use_;
  if (mean > threshold_) return 1;
  if (mean < 1.0) return -1;
  return 0;
}

int32_t hash_table::resize(int32_t direction, int32_t size) {
  if (direction == 0) return 0;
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
  for (int32_t b = 0; table_ && b < table_size_; b++) {
    hash_node* next;
    for (hash_node* node = table_[b]; node; node = next) {
      next = node->next;
      if (!node->key) {
        freenode(node, is_binary_);
        continue;
      }
      hash_node*& head = fresh[hashindex(node->key, newsize)];
      if (!head) {
        node->next = nullptr;
        node->chainlen = 1;
        head = node;
      } else {
        node->next = head->next;
        head->next = node;
        head->chainlen++;
        if (head->chainlen > max_depth_) max_depth_ = head->chainlen;
      }
      bucket_count_++;
    }
  }
  restamp();
  std::free(table_);
  table_ = fresh;
  table_size_ = newsize;
  array_handle_++;
  return 1;
}

int32_t hash_table::clear() {
  restamp();
  delete index_;
  index_ = nullptr;
  for (int32_t b = 0; table_ && b < table_size_; b++) {
    hash_node* next;
    for (hash_node* node = table_[b]; node; node = next) {
      next = node->next;
      freenode(node, is_binary_);
    }
    table_[b] = nullptr;
  }
  buckets_in_use_ = total_nodes_ = bucket_count_ = max_depth_ = 0;
  return 1;
}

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
  int32_t n = is_binary_ ? 0 : collect(ofkeys ? &a : nullptr, ofkeys ? nullptr : &a);
  if (count) *count = n;
  return a;
}

char** hash_table::keys(int32_t* count) { return listing(count, true); }
char** hash_table::values(int32_t* count) { return listing(count, false); }

int32_t hash_table::keysvalues(char*** keys, char*** values) {
  if (is_binary_ || !keys || !values || *keys || *values || table_size_ < 1) return 0;
  return collect(keys, values);
}

int32_t hash_table::find(const char* key, char** value, int32_t nocase) {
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
