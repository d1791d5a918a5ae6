// String-to-string table behind arrays, dictionaries, argv and the profiling
// table. Buckets come from the MD5 of the key; a new key in an occupied
// bucket goes second in its chain. Listings walk bucket by bucket, each chain
// from its head, and scripts see that order, so it must not change.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct hash_node {
  hash_node* next = nullptr;
  int32_t chainlen = 0;    // meaningful in the first node of a bucket only
  uint16_t tag = 0;        // the top of the key's hash in the key index
  bool apart = false;      // the value has a block of its own
  char* key = nullptr;     // lives in the node's own block
  // Owned unless the table is binary: in the node's block while it fits
  // there, else in a block of its own. Writers in place may shorten it.
  char* value = nullptr;
  uint32_t handle = 0;     // printed by the dumps instead of an address
  uint32_t fold = 0;       // the key's MD5 fold before the modulo: rehashing needs no MD5
  uint32_t quick = 0;      // the key's slot hash in the key index
  uint32_t room = 0;       // bytes the value's place holds
  uint32_t keylen = 0;
  uint32_t span = 0;       // bytes of the node's place in its slab
  hash_node* prev = nullptr;  // the node before in its chain (null for the head)
  struct hash_slab* slab = nullptr;  // the block of many nodes this one lives in, if any
};

// Bucket of a key: MD5 hex digits folded by h = (h * 2) ^ c, modulo size.
uint32_t hashindex(const char* key, int32_t size);
// The fold before the modulo.
uint32_t hashfold(const char* key, size_t len);

// Off: look-ups walk the key's chain (the plain path the key index is
// checked against); the index is kept up to date either way.
extern int32_t hashtable_keyindex;

// Key index of every table: the same answers as the chain walk, without the
// walk and without the key's MD5.
struct hash_index;

// What a user of a table keeps with it (a dictionary's text form), freed
// with the table.
struct hash_attachment {
  virtual ~hash_attachment() = default;
};

class hash_table {
 public:
  hash_table();
  explicit hash_table(int32_t size, uint16_t is_binary = 0);
  ~hash_table();
  hash_table(const hash_table&) = delete;
  hash_table& operator=(const hash_table&) = delete;

  // Copies key and value (a null value is stored as ""); with checkload the
  // table may grow first. 0 without bucket array, for a null key or when
  // memory runs out. A binary table stores the value pointer as given.
  int32_t set(const char* key, const char* value, int32_t checkload = 1);
  // The same for a key of len bytes (no NUL among them).
  int32_t set(const char* key, size_t len, const char* value, int32_t checkload = 1);
  // The same for a value of vlen bytes (no NUL among them; a binary table
  // takes the pointer and no length).
  int32_t set(const char* key, size_t len, const char* value, size_t vlen, int32_t checkload);
  // The key's hash in the key index, its slot asked for from memory: a
  // writer of many keys finds the next one's while it writes this one, and
  // hands it to set.
  uint64_t prehash(const char* key, size_t len) const;
  int32_t set(const char* key, size_t len, const char* value, size_t vlen, int32_t checkload, uint64_t hash);
  // A new value for a node of this table, as set gives it to the node's key.
  int32_t setnode(hash_node* node, const char* value, int32_t checkload = 1);
  int32_t setnode(hash_node* node, const char* value, size_t vlen, int32_t checkload);
  // Exact key look-up in the key's bucket.
  hash_node* getnode(const char* key);
  hash_node* getnode(const char* key, size_t len);
  // 1 and the value inside the table (valid until the element changes), else 0 and null.
  int32_t get(const char* key, char** value);
  int32_t remove(const char* key);
  // Room in the key index for so many keys in all (the buckets grow as
  // they would).
  void reserve(int32_t keys);
  // +1 grow, -1 shrink, 0 keep.
  int32_t needsresize();
  int32_t resize(int32_t direction, int32_t size = 0);
  int32_t clear();
  void freetable(hash_node** array, int32_t size, uint16_t is_binary);

  int32_t count() const { return bucket_count_; }
  hash_node** table() const {
    settle();
    return table_;
  }
  int32_t tablesize() const { return table_size_; }
  int32_t buckets_in_use() const {
    settle();
    return buckets_in_use_;
  }
  int32_t total_nodes() const { return total_nodes_; }
  int32_t max_depth() const {
    settle();
    return max_depth_;
  }
  uint16_t ignore_case() const { return ignore_case_; }
  uint16_t is_binary() const { return is_binary_; }
  // Renewed by every change of contents or order, and never the same for two
  // tables of the process: a text made from the table stays valid while the
  // stamp it was made under holds.
  uint64_t stamp() const { return stamp_; }
  hash_attachment* attachment() const { return attachment_.get(); }
  void attach(std::unique_ptr<hash_attachment> a) { attachment_ = std::move(a); }

  // Calls fn for every node in walk order. The chains of a few buckets are
  // followed side by side, so that their nodes come in from memory together.
  // A node's key lies right after it in its block.
  // A table walked again and again without a change of its layout has its
  // nodes laid out in walk order, so that later walks read memory in order.
  // Laying out costs about four walks of a table in insertion order and
  // saves a third to a half of a walk on each walk after. Two walks of an
  // unchanged table (its names, then its elements) are common and seldom
  // followed by more; a third is taken as the sign of many.
  static constexpr uint32_t kLayOutAfter = 3;
  template <class Fn>
  void walk(Fn fn) const {
    settle();
    if (++unchanged_walks_ == kLayOutAfter && total_nodes_ >= kLayOutFrom) const_cast<hash_table*>(this)->lay_out();
    gather(fn);
  }

  template <class Fn>
  void gather(Fn fn) const {
    constexpr int32_t kGroup = 16;
    std::vector<hash_node*> order;
    for (int32_t b0 = 0; table_ && b0 < table_size_; b0 += kGroup) {
      int32_t n = table_size_ - b0 < kGroup ? table_size_ - b0 : kGroup;
      hash_node* at[kGroup];
      size_t from[kGroup + 1];
      from[0] = 0;
      for (int32_t i = 0; i < n; i++) {
        at[i] = table_[b0 + i];
        from[i + 1] = from[i] + (at[i] && at[i]->chainlen > 0 ? static_cast<size_t>(at[i]->chainlen) : 0);
      }
      order.assign(from[n], nullptr);
      bool fits = true;
      for (size_t step = 0;; step++) {
        bool any = false;
        for (int32_t i = 0; i < n; i++) {
          hash_node* node = at[i];
          if (!node) continue;
          if (from[i] + step >= from[i + 1]) {
            fits = false;  // a chain longer than its count: walk it plainly below
            at[i] = nullptr;
            continue;
          }
          order[from[i] + step] = node;
          at[i] = node->next;
          any = true;
        }
        if (!any) break;
      }
      if (!fits) {
        order.clear();
        for (int32_t i = 0; i < n; i++)
          for (hash_node* node = table_[b0 + i]; node; node = node->next) order.push_back(node);
      }
      // A node's key (and a short value) follow it in its block: both are
      // asked for a few nodes ahead.
      constexpr size_t kAhead = 16;
      for (size_t k = 0; k < order.size(); k++) {
        if (k + kAhead < order.size() && order[k + kAhead]) {
          __builtin_prefetch(order[k + kAhead]);
          __builtin_prefetch(order[k + kAhead] + 1);
        }
        if (order[k]) fn(order[k]);
      }
    }
  }

  // New strarrays (malloc'd array of malloc'd texts; free with freestrarray).
  char** keys(int32_t* count);
  char** values(int32_t* count);
  // Both arrays in the same order; both pointers must be null on entry.
  int32_t keysvalues(char*** keys, char*** values);
  // Full scan; exact, or case-blind (ASCII) with nocase.
  int32_t find(const char* key, char** value, int32_t nocase);
  // Key of the first (occurrence 0) or occurrence-th value equal to text;
  // with n > 0 only the first n characters are compared. Null when none.
  const char* findvalue(const char* text, int32_t nocase, int32_t n, int32_t occurrence);
  // mode 0 both ends, 1 left, 2 right; a null or empty set means TAB and blank.
  int32_t trimvalues(const char* set, int32_t mode);

  void stats();
  void dump(int32_t n, int32_t html, int32_t brief);
  void info(int32_t n);

 private:
  hash_node* newnode(const char* key, size_t klen, const char* value, size_t vlen, uint64_t quick);
  // set's work, with the key's hash for the index.
  __attribute__((always_inline)) int32_t put(const char* key, size_t len, const char* value, size_t vlen,
                                             int32_t checkload, uint64_t quick);
  void freenode(hash_node* node, uint16_t binary);
  int32_t collect(char*** keys, char*** values);
  char** listing(int32_t* count, bool ofkeys);

  hash_node** table_ = nullptr;
  int32_t buckets_in_use_ = 0;
  int32_t total_nodes_ = 0;
  int32_t table_size_ = 0;
  int32_t bucket_count_ = 0;
  mutable int32_t max_depth_ = 0;
  int32_t empty_ = 0;  // buckets without a node
  // New nodes not yet in their buckets, while they can change nothing that
  // growth reads (may_wait): their MD5s and places wait for the next reader
  // of the layout, which does many side by side. While nodes wait, empty_
  // and buckets_in_use_ count the placed ones only.
  mutable std::vector<hash_node*> pending_;
  void settle() const {
    if (!pending_.empty()) const_cast<hash_table*>(this)->place_pending();
  }
  void place_pending();
  static constexpr int32_t kLayOutFrom = 4096;
  mutable uint32_t unchanged_walks_ = 0;
  void lay_out();
  struct hash_slab* open_ = nullptr;  // where new nodes are taken from
  // Bytes of the slabs and of the nodes alive in them: slabs that removals
  // have left mostly empty are given back by laying the table out afresh.
  size_t slab_bytes_ = 0;
  size_t live_bytes_ = 0;
  void* take(size_t span);
  void drop_pending();
  bool may_wait() const;
  void chain(hash_node* node);
  int32_t step_ = 100;
  int32_t node_size_ = 0;
  double threshold_ = 2.5;
  uint16_t ignore_case_ = 1;
  uint16_t is_binary_ = 0;
  uint32_t array_handle_ = 0;   // changes with every bucket array
  uint32_t next_handle_ = 0;
  uint64_t stamp_ = 0;
  hash_index* index_ = nullptr;
  std::unique_ptr<hash_attachment> attachment_;
  void restamp();
  // Whether needsresize may answer other than keep: the table is past its
  // least size and its buckets are in use enough.
  bool may_resize() const { return table_size_ >= 200 && table_ && table_size_ < 2 * buckets_in_use_; }
  // resize(needsresize()), with the common answer (keep) found inline.
  void grow_if_due() {
    if (may_resize()) resize(needsresize(), 0);
  }
  hash_node* chainnode(const char* key, size_t len);
  void setvalue(hash_node* node, const char* value, size_t n);
  void unchain(hash_node* node);
};
