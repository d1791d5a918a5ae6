#include "core/vars/memregistry.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/interp/interp.h"

namespace {

enum Kind : uint8_t { kBlock, kMalloc, kText, kHandle };

struct Entry {
  Kind kind = kBlock;
  int64_t span = 0;  // addresses reserved; a text may grow up to it
  std::unique_ptr<uint8_t[]> bytes;
  int64_t size = 0;  // blocks: their byte count
  vormaVar* var = nullptr;
};

// Ordered by start address: a look-up is O(log n).
std::map<int64_t, Entry>& entries() {
  static auto* m = new std::map<int64_t, Entry>;
  return *m;
}
std::unordered_map<const vormaVar*, std::vector<int64_t>>& owned() {
  static auto* m = new std::unordered_map<const vormaVar*, std::vector<int64_t>>;
  return *m;
}
// Addresses are never handed out twice, so a freed one stays refused.
int64_t next_address = kVormaMemLow;

int64_t reserve(int64_t span) {
  int64_t start = next_address;
  if (span < 1 || start + span - 1 > kVormaMemHigh) return 0;
  // A gap of at least one address keeps neighbouring blocks apart.
  next_address = (start + span + 16) & ~int64_t{15};
  return start;
}

Entry* containing(int64_t addr, int64_t* start) {
  if (addr < kVormaMemLow || addr > kVormaMemHigh) return nullptr;
  auto& m = entries();
  auto it = m.upper_bound(addr);
  if (it == m.begin()) return nullptr;
  --it;
  if (addr >= it->first + it->second.span) return nullptr;
  *start = it->first;
  return &it->second;
}

void own(vormaVar* var, int64_t addr) {
  var->in_registry = 1;
  owned()[var].push_back(addr);
}

int64_t find_owned(vormaVar* var, Kind kind) {
  if (!var->in_registry) return 0;
  auto it = owned().find(var);
  if (it == owned().end()) return 0;
  for (int64_t a : it->second) {
    auto e = entries().find(a);
    if (e != entries().end() && e->second.kind == kind) return a;
  }
  return 0;
}

}  // namespace

uint32_t vormaMemAlloc(int64_t size, bool from_malloc, vormaVar* owner) {
  if (size < 1 || size > kVormaMemHigh - kVormaMemLow + 1 - (next_address - kVormaMemLow)) return 0;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
  if (!bytes) return 0;
  int64_t start = reserve(size);
  if (!start) return 0;
  Entry& e = entries()[start];
  e.kind = from_malloc ? kMalloc : kBlock;
  e.span = size;
  e.size = size;
  e.bytes = std::move(bytes);
  if (owner) {
    e.var = owner;
    own(owner, start);
  }
  return static_cast<uint32_t>(start);
}

bool vormaMemFree(int64_t addr) {
  auto& m = entries();
  auto it = m.find(addr);
  if (it == m.end() || it->second.kind != kMalloc) return false;
  m.erase(it);
  return true;
}

namespace {

// The bytes of an entry from off on: their real address and how many there
// are (0 for a handle or a range outside the entry).
uint8_t* span_at(Entry* e, int64_t off, bool write, int64_t* avail) {
  *avail = 0;
  switch (e->kind) {
    case kBlock:
    case kMalloc:
      *avail = e->size - off;
      return e->bytes.get() + off;
    case kText: {
      // Reads may take the terminator; writes stay inside the text, and a
      // constant's text is read-only.
      if (write && e->var->is_constant) return nullptr;
      // A write makes the text the variable's own first: no sharer sees it.
      const std::string& v = write ? e->var->value.mut() : e->var->value.str();
      int64_t limit = static_cast<int64_t>(v.size()) + (write ? 0 : 1);
      if (limit > e->span) limit = e->span;
      *avail = limit - off;
      return reinterpret_cast<uint8_t*>(const_cast<char*>(v.data())) + off;
    }
    case kHandle:
      break;
  }
  return nullptr;
}

}  // namespace

uint8_t* vormaMemBytes(int64_t addr, int64_t count, bool write) {
  int64_t start = 0;
  Entry* e = containing(addr, &start);
  if (!e || count < 0) return nullptr;
  int64_t avail = 0;
  uint8_t* p = span_at(e, addr - start, write, &avail);
  return p && avail > 0 && count <= avail ? p : nullptr;
}

bool vormaMemText(int64_t addr, std::string* out) {
  int64_t start = 0;
  Entry* e = containing(addr, &start);
  if (!e) return false;
  int64_t avail = 0;
  const uint8_t* p = span_at(e, addr - start, false, &avail);
  if (!p || avail < 1) return false;
  const void* end = std::memchr(p, 0, static_cast<size_t>(avail));
  if (!end) return false;
  out->assign(reinterpret_cast<const char*>(p), static_cast<size_t>(static_cast<const uint8_t*>(end) - p));
  return true;
}

uint32_t vormaMemTextAddress(vormaVar* var) {
  if (!var) return 0;
  if (int64_t a = find_owned(var, kText)) return static_cast<uint32_t>(a);
  // Room for the text to grow before its tail would meet the next entry.
  int64_t len = static_cast<int64_t>(var->value.size()) + 1;
  int64_t span = len < 2048 ? 4096 : 2 * len;
  int64_t start = reserve(span);
  if (!start) return 0;
  Entry& e = entries()[start];
  e.kind = kText;
  e.span = span;
  e.var = var;
  own(var, start);
  return static_cast<uint32_t>(start);
}

uint32_t vormaMemHandle(vormaVar* var) {
  if (!var) return 0;
  if (int64_t a = find_owned(var, kHandle)) return static_cast<uint32_t>(a);
  int64_t start = reserve(1);
  if (!start) return 0;
  Entry& e = entries()[start];
  e.kind = kHandle;
  e.span = 1;
  e.var = var;
  own(var, start);
  return static_cast<uint32_t>(start);
}

vormaVar* vormaMemHandleVar(int64_t handle) {
  auto& m = entries();
  auto it = m.find(handle);
  return it != m.end() && it->second.kind == kHandle ? it->second.var : nullptr;
}

uint32_t vormaMemTag() { return static_cast<uint32_t>(reserve(1)); }

void vormaMemForgetVar(vormaVar* var) {
  auto it = owned().find(var);
  if (it == owned().end()) return;
  for (int64_t a : it->second) entries().erase(a);
  owned().erase(it);
  var->in_registry = 0;
}

void vormaMemStats(uint64_t* blocks, uint64_t* bytes) {
  *blocks = 0;
  *bytes = 0;
  for (const auto& [start, e] : entries())
    if (e.kind == kBlock || e.kind == kMalloc) {
      ++*blocks;
      *bytes += static_cast<uint64_t>(e.size);
    }
}
