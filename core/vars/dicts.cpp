// Dictionary variables: the text form of a dictionary's table, kept until
// the table changes.
#include "core/vars/dicts.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/vars/vars.h"
#include "incw/hashtable.h"

void vormaDictPutItem(std::string& out, std::string_view item, bool tabs) {
  if (item.empty())
    out += "{}";
  else if (item.find(' ') != std::string_view::npos || (tabs && item.find('\t') != std::string_view::npos))
    out.append("{").append(item).append("}");
  else
    out.append(item);
}

namespace {

template <class Fn>
void walk(const hash_table* t, Fn fn) {
  if (!t || !t->table()) return;
  for (int32_t b = 0; b < t->tablesize(); ++b)
    for (hash_node* n = t->table()[b]; n; n = n->next) fn(n);
}

// The last text form made from each of a few tables, valid while the
// table's stamp holds.
struct TextMemo {
  uint64_t stamp = 0;
  std::string text;
};
TextMemo text_memo[8];

vormaVar* holder_of(vormaVar* v) {
  v = vormaFollowLinks(v);
  return v && v->is_link ? nullptr : v;
}

}  // namespace

void vormaDictTableText(const hash_table* t, std::string& out) {
  size_t bytes = 0;
  walk(t, [&](hash_node* n) { bytes += std::strlen(n->key) + std::strlen(n->value) + 6; });
  out.reserve(out.size() + bytes);
  bool first = true;
  walk(t, [&](hash_node* n) {
    if (!first) out += ' ';
    first = false;
    vormaDictPutItem(out, n->key);
    out += ' ';
    vormaDictPutItem(out, n->value);
  });
}

bool vormaDictAppendText(vormaVar* var, std::string& out) {
  vormaVar* v = holder_of(var);
  if (!v || v->type != VT_DICT || !v->table || v->table->count() == 0) return false;
  const hash_table* t = v->table;
  TextMemo& memo = text_memo[(reinterpret_cast<uintptr_t>(t) >> 4) % std::size(text_memo)];
  if (memo.stamp != t->stamp()) {
    memo.text.clear();
    vormaDictTableText(t, memo.text);
    memo.stamp = t->stamp();
  }
  out += memo.text;
  return true;
}

heapstr vormaDictToString(vormaInterp*, vormaVar* var) {
  std::string text;
  if (!vormaDictAppendText(var, text)) return nullptr;
  heapstr s = static_cast<heapstr>(std::malloc(text.size() + 1));
  if (s) std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}
