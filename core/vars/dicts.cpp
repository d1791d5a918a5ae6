// Dictionary variables: the text form of a dictionary's table, kept as a
// value until the table changes, and the key index of a dictionary text.
#include "core/vars/dicts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "core/parse/listsplit.h"
#include "core/vars/vars.h"
#include "incw/hashtable.h"

namespace {

// What an item's bytes hold, in one pass: a blank, a tab, a brace, or a
// byte no item of a text read back keeps (backslash, line ends).
enum ItemBytes : uint8_t { IB_SPACE = 1, IB_TAB = 2, IB_BRACE = 4, IB_UNFAITHFUL = 8 };
struct ItemByteTable {
  uint8_t of[256] = {};
  constexpr ItemByteTable() {
    of[static_cast<unsigned char>(' ')] = IB_SPACE;
    of[static_cast<unsigned char>('\t')] = IB_TAB;
    of[static_cast<unsigned char>('{')] = of[static_cast<unsigned char>('}')] = IB_BRACE;
    of[static_cast<unsigned char>('\\')] = of[static_cast<unsigned char>('\r')] = of[static_cast<unsigned char>('\n')] = IB_UNFAITHFUL;
  }
};
constexpr ItemByteTable kItemBytes;

uint8_t item_bytes(std::string_view item) {
  uint8_t f = 0;
  for (char c : item) f |= kItemBytes.of[static_cast<unsigned char>(c)];
  return f;
}

void put_item(std::string& out, std::string_view item, bool braced) {
  if (item.empty())
    out += "{}";
  else if (braced)
    out.append("{").append(item).append("}");
  else
    out.append(item);
}

}  // namespace

void vormaDictPutItem(std::string& out, std::string_view item, bool tabs) {
  put_item(out, item, item_bytes(item) & (tabs ? IB_SPACE | IB_TAB : IB_SPACE));
}

namespace {

struct DictText;
// The text form made last: a word that is a copy of it (the evaluator's
// first pass copies variable texts) finds its key index there.
thread_local DictText* last_made = nullptr;

// The text form a table was last read as, valid while its stamp holds.
struct DictText : hash_attachment {
  explicit DictText(hash_table* t) : table(t) {}
  ~DictText() override {
    forget();
    if (last_made == this) last_made = nullptr;
  }
  // The text's key index no longer answers from the table.
  void forget() {
    if (vormaDictIndex* r = text.reading<vormaDictIndex>()) r->forget_table(table);
  }
  hash_table* table;
  uint64_t stamp = 0;
  vormaValue text;
};

// Whether a text item written by vormaDictPutItem splits back into itself.
// Whether the item reads back from the text as itself.
bool faithful_item(std::string_view item, uint8_t bytes) {
  if (bytes & IB_UNFAITHFUL) return false;
  if (bytes & (IB_SPACE | IB_TAB)) return !(bytes & IB_BRACE);
  return item.empty() || (item[0] != '"' && item[0] != '{' && item[0] != '[');
}


vormaVar* holder_of(vormaVar* v) {
  v = vormaFollowLinks(v);
  return v && v->is_link ? nullptr : v;
}

}  // namespace

namespace {

// Writes an item as put_item does at p, which has room for it and its
// braces, and answers the end.
char* write_item(char* p, std::string_view item, bool braced) {
  if (item.empty()) {
    p[0] = '{';
    p[1] = '}';
    return p + 2;
  }
  if (braced) *p++ = '{';
  std::memcpy(p, item.data(), item.size());
  p += item.size();
  if (braced) *p++ = '}';
  return p;
}

}  // namespace

void vormaDictTableText(const hash_table* t, std::string& out, bool* faithful) {
  if (!t) return;
  bool same = true;
  const size_t from = out.size();
  size_t at = from;
  // The nodes in walk order first, so that each is asked for from memory
  // (all of its block, key and short value too) a few nodes ahead.
  std::vector<hash_node*> order;
  order.reserve(static_cast<size_t>(t->count()));
  t->walk([&](hash_node* n) { order.push_back(n); });
  // Written in place into room grown by doubling, cut to size at the end.
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k + kAhead < order.size()) {
      const char* ahead = reinterpret_cast<const char*>(order[k + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
    }
    hash_node* n = order[k];
    std::string_view key(n->key, n->keylen), value(n->value);
    size_t need = key.size() + value.size() + 6;  // two blanks, two pairs of braces
    if (at + need > out.size()) out.resize(std::max(out.size() * 2, at + need));
    char* p = out.data() + at;
    if (at != from) *p++ = ' ';
    uint8_t kb = item_bytes(key), vb = item_bytes(value);
    p = write_item(p, key, kb & (IB_SPACE | IB_TAB));
    *p++ = ' ';
    p = write_item(p, value, vb & (IB_SPACE | IB_TAB));
    at = static_cast<size_t>(p - out.data());
    if (faithful) same = same && faithful_item(key, kb) && faithful_item(value, vb);
  }
  out.resize(at);
  if (faithful) *faithful = same;
}

const vormaValue* vormaDictTextValue(vormaVar* var) {
  vormaVar* v = holder_of(var);
  if (!v || v->type != VT_DICT || !v->table || v->table->count() == 0) return nullptr;
  hash_table* t = v->table;
  auto* kept = static_cast<DictText*>(t->attachment());
  if (!kept) {
    auto made = std::make_unique<DictText>(t);
    kept = made.get();
    t->attach(std::move(made));
  }
  if (kept->stamp != t->stamp()) {
    // A new value: a command holding the old text keeps it as it was.
    std::string text;
    bool faithful = false;
    vormaDictTableText(t, text, &faithful);
    kept->forget();
    kept->text = std::move(text);
    kept->stamp = t->stamp();
    last_made = kept;
    if (faithful && vormaKeptReadings) kept->text.keep(std::make_unique<vormaDictIndex>(t, t->stamp()));
  }
  return &kept->text;
}

bool vormaDictAppendText(vormaVar* var, std::string& out) {
  const vormaValue* text = vormaDictTextValue(var);
  if (!text) return false;
  out += text->str();
  return true;
}

heapstr vormaDictToString(vormaInterp*, vormaVar* var) {
  const vormaValue* text = vormaDictTextValue(var);
  if (!text) return nullptr;
  heapstr s = static_cast<heapstr>(std::malloc(text->size() + 1));
  if (s) std::memcpy(s, text->c_str(), text->size() + 1);
  return s;
}

// ---- the key index ----

namespace {

uint32_t keyhash(std::string_view key) { return static_cast<uint32_t>(std::hash<std::string_view>()(key)); }

}  // namespace

void vormaDictIndex::build(const char* text) {
  built_ = true;
  vormaListReadMain(text, items_);
  size_t keys = (items_.size() + 1) / 2, n = 1;
  while (n < keys * 2) n *= 2;
  slots_.assign(n, Slot());
  for (size_t i = 0; i < items_.size(); i += 2) {
    std::string_view k = item(text, i);
    uint32_t h = keyhash(k);
    for (size_t s = h & (n - 1);; s = (s + 1) & (n - 1)) {
      if (!slots_[s].pair) {
        slots_[s] = Slot{static_cast<uint32_t>(i / 2 + 1), h};
        break;
      }
      if (slots_[s].hash == h && item(text, (slots_[s].pair - 1) * size_t(2)) == k) break;  // the first place stays
    }
  }
}

bool vormaDictIndex::from_table(const char* key, const char** value) const {
  if (!table_ || table_->stamp() != stamp_) return false;
  hash_node* n = table_->getnode(key);
  *value = n ? n->value : nullptr;
  return true;
}

size_t vormaDictIndex::place(const char* text, std::string_view key) {
  if (!built_) build(text);
  size_t n = slots_.size();
  uint32_t h = keyhash(key);
  for (size_t s = h & (n - 1); slots_[s].pair; s = (s + 1) & (n - 1)) {
    size_t at = (slots_[s].pair - 1) * size_t(2);
    if (slots_[s].hash == h && item(text, at) == key) return at;
  }
  return items_.size();
}

int32_t vormaDictTextCopies = 1;

namespace {

// The last text form made, when word is a copy of it. Texts this short
// split faster than they compare.
const vormaValue* copied_text(const char* word) {
  constexpr size_t kFrom = 256;
  if (!vormaDictTextCopies || !last_made) return nullptr;
  const vormaValue& made = last_made->text;
  if (made.size() < kFrom || std::strlen(word) != made.size()) return nullptr;
  return std::memcmp(word, made.data(), made.size()) == 0 ? &made : nullptr;
}

}  // namespace

vormaDictIndex& vormaDictIndexOf(char** argv, int i, std::unique_ptr<vormaDictIndex>& scratch) {
  const vormaValue* v = vormaWordValue(argv, i);
  if (!v) v = copied_text(argv[i]);
  if (v) {
    if (vormaDictIndex* kept = v->reading<vormaDictIndex>()) return *kept;
    return *v->keep(std::make_unique<vormaDictIndex>(v->c_str()));
  }
  scratch = std::make_unique<vormaDictIndex>(argv[i]);
  return *scratch;
}
