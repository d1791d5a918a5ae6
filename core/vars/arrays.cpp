// Array elements by name and key, constant flags, and backslash escapes.
//
// An array reached through a link lives in the link's target: the target
// owns the one table, and every read and write through the link goes there.
#include "core/vars/arrays.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/vars/options.h"
#include "core/vars/vars.h"
#include "incw/hashtable.h"

namespace {

constexpr int32_t kArrayBuckets = 250;

char* dup(const std::string& s) {
  char* t = static_cast<char*>(std::malloc(s.size() + 1));
  if (t) std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// Splits name(key), an optional "$" first: the name before the first "(",
// the key up to its matching ")". False without a name, a "(", a ")" or a key.
bool split_ref(const char* ref, std::string_view& name, std::string_view& key) {
  if (!ref) return false;
  if (*ref == '$') ++ref;
  std::string_view t = ref;
  size_t open = t.find('(');
  if (open == std::string_view::npos || open == 0) return false;
  size_t close = vormaMatchClose(t, open, '(', ')');
  if (close == std::string_view::npos || close == open + 1) return false;
  name = t.substr(0, open);
  key = t.substr(open + 1, close - open - 1);
  return true;
}

// The variable a name stands for: current frame, or global for "::". A link
// whose target was removed finds nothing.
vormaVar* find_var(vormaInterp* interp, std::string_view name) { return vormaGetVarView(interp, name); }
vormaVar* find_var(vormaInterp* interp, const char* name) { return name ? find_var(interp, std::string_view(name)) : nullptr; }

// The variable that holds the array a variable stands for: itself, or the
// end of its link chain. Null when the chain passes a link to one element
// (that is no array), ends at a cut link, or loops.
vormaVar* holder_of(vormaVar* v) {
  vormaVar* slow = v;
  bool move = false;
  while (v && v->is_link) {
    if (!v->subscript.empty() || !v->parent) return nullptr;
    v = v->parent;
    if (v == slow) return nullptr;
    if (move) slow = slow->parent;
    move = !move;
  }
  return v;
}

// The table of the array a name stands for; null when it is none.
hash_table* table_of(vormaInterp* interp, std::string_view name, vormaVar** named, vormaVar** holder) {
  vormaVar* n = find_var(interp, name);
  vormaVar* h = holder_of(n);
  if (named) *named = n;
  if (holder) *holder = h;
  if (!h || h->type != VT_ARRAY || !h->table || h->table->is_binary()) return nullptr;
  return h->table;
}

// Gives var and every link between it and the holder the array's marks.
void mark_array(vormaVar* var, vormaVar* holder, uint8_t is_protected, uint8_t nocase) {
  for (vormaVar* v = var;; v = v->parent) {
    v->value = "<array>";
    v->type = VT_ARRAY;
    v->is_protected = is_protected;
    v->ignore_case = nocase;
    v->changed = 1;
    if (v == holder) break;
  }
}

// 0 for a write the table took (or an empty value it had no room for),
// else 1 after the report.
int32_t element_written(vormaInterp* interp, int32_t stored, bool empty) {
  if (stored || empty) return 0;
  queltError(interp, "array set: Failed to update element");
  return 1;
}

int32_t set_element(vormaInterp* interp, hash_table* table, std::string_view key, const char* value) {
  return element_written(interp, table->set(key.data(), key.size(), value), !*value);
}

// The table of an existing array that takes a plain write: no constant on
// the way, no binary table; else null.
hash_table* writable_table(const vormaVar* named, const vormaVar* holder) {
  if (named->is_constant || holder->is_constant || !holder->table || holder->table->is_binary()) return nullptr;
  return holder->table;
}

}  // namespace

namespace {

int16_t array_get(vormaInterp* interp, std::string_view name, std::string_view key, const char** value,
                  uint16_t nocase) {
  vormaVar* named = nullptr;
  vormaVar* holder = nullptr;
  hash_table* table = table_of(interp, name, &named, &holder);
  if (!table) return 0;
  if (nocase || holder->ignore_case || named->ignore_case) {
    char* found = nullptr;
    if (!table->find(std::string(key).c_str(), &found, 1)) return 0;
    if (value) *value = found ? found : "";
    return 1;
  }
  hash_node* node = table->getnode(key.data(), key.size());
  if (!node) return 0;
  if (value) *value = node->value ? node->value : "";
  return 1;
}

// The checks and marks of a write into an existing array; write stores.
template <class Write>
int32_t write_array(vormaInterp* interp, vormaVar* named, vormaVar* holder, std::string_view name, Write write) {
  if (named->is_constant || holder->is_constant) {
    queltError(interp, "Can't assign to const array '%s'", std::string(name).c_str());
    return 1;
  }
  hash_table* table = writable_table(named, holder);
  if (!table || write(table)) return 1;
  holder->changed = 1;
  named->changed = 1;
  return 0;
}

// The write of an element of an array that exists, without copies; false
// when the array is not there yet (the general path makes it).
bool set_in_array(vormaInterp* interp, std::string_view name, std::string_view key, const char* value,
                  int32_t& rc, vormaVar* found = nullptr) {
  vormaVar* named = found ? found : find_var(interp, name);
  vormaVar* holder = holder_of(named);
  if (!holder || holder->type == VT_AUTO) return false;
  rc = write_array(interp, named, holder, name,
                   [&](hash_table* t) { return set_element(interp, t, key, value); });
  return true;
}

}  // namespace

int16_t queltArrayGet(vormaInterp* interp, const char* name, const char* key, const char** value,
                      uint16_t nocase) {
  if (value) *value = nullptr;
  if (!interp || !name || !key) return 0;
  if (*name == '$') ++name;
  return array_get(interp, name, key, value, nocase);
}

int32_t queltArraySet(vormaInterp* interp, const char* name_in, const char* key_in, const char* value_in,
                      int32_t, uint8_t is_protected, uint8_t nocase) {
  if (!interp || !name_in || !*name_in || !key_in || !*key_in) return 1;
  int32_t rc = 0;
  if (set_in_array(interp, name_in, key_in, value_in ? value_in : "", rc)) return rc;
  // Own copies: the texts may live in a variable that this call rewrites.
  const std::string name = name_in, key = key_in, value = value_in ? value_in : "";
  vormaVar* named = find_var(interp, name.c_str());
  vormaVar* holder = holder_of(named);
  if (named && !holder) return 1;  // a link to one element, or a broken chain
  bool linked = named && holder != named;

  // An array is set_in_array's: holder is none or a plain variable here.
  if (holder) {
    // A plain variable becomes an array. Through a link the target becomes
    // the array and keeps the one table; the link holds none of its own.
    if (named->type == VT_AUTO && vormaSetVar(interp, name.c_str(), "<array>", -1)) {
      queltError(interp, "Unexpected error setting array %s(%s)", name.c_str(),
                       key.c_str());
      return 1;
    }
    mark_array(named, holder, is_protected, nocase);
    if (!linked) named->size = 0;  // no byte count of the old value survives
    if (!holder->table) holder->table = new hash_table(kArrayBuckets);
    return set_element(interp, holder->table, key, linked && value.empty() ? "{}" : value.c_str());
  }

  if (vormaSetVar(interp, name.c_str(), "<array>", -1)) return 1;
  named = find_var(interp, name.c_str());
  if (!named || named->is_link || named->type != VT_AUTO) return 1;
  mark_array(named, named, is_protected, nocase);
  named->size = 0;
  if (!named->table) named->table = new hash_table(kArrayBuckets);
  return set_element(interp, named->table, key, value.c_str());
}

bool queltArrayFindElement(vormaInterp* interp, const char* ref, queltFoundElement& found) {
  std::string_view name, key;
  if (!interp || !split_ref(ref, name, key)) return false;
  vormaVar* named = nullptr;
  vormaVar* holder = nullptr;
  hash_table* table = table_of(interp, name, &named, &holder);
  if (!table || holder->ignore_case || named->ignore_case) return false;
  found = queltFoundElement{named, holder, table->getnode(key.data(), key.size()), name};
  return found.node != nullptr;
}

int32_t queltArraySetFound(vormaInterp* interp, const queltFoundElement& found, const char* value) {
  return write_array(interp, found.named, found.holder, found.name, [&](hash_table* t) {
    if (t->setnode(found.node, value) || !*value) return 0;
    queltError(interp, "array set: Failed to update element");
    return 1;
  });
}

int32_t queltArraySetView(vormaInterp* interp, std::string_view name, std::string_view key, const char* value,
                          vormaVar* named) {
  int32_t rc = 0;
  if (!name.empty() && !key.empty() && set_in_array(interp, name, key, value ? value : "", rc, named)) return rc;
  return queltArraySet(interp, std::string(name).c_str(), std::string(key).c_str(), value, -1, 0, 0);
}

int32_t vormaArrayWriter = 1;

int32_t queltArrayWriter::set(std::string_view key, std::string_view value, std::string_view next) {
  --left_;
  if (key.empty()) return 1;
  if (!table_ && vormaArrayWriter) {
    // set_in_array's and write_array's conditions for a plain write.
    vormaVar* named = find_var(interp_, name_);
    vormaVar* holder = holder_of(named);
    if (holder && holder->type != VT_AUTO && (table_ = writable_table(named, holder))) {
      named_ = named;
      holder_ = holder;
      table_->reserve(left_ + 1);
    }
  }
  if (!table_) return queltArraySet(interp_, name_, std::string(key).c_str(), std::string(value).c_str(), 0, 0, nocase_);
  bool ahead = ahead_.data() == key.data() && ahead_.size() == key.size();
  uint64_t hash = ahead ? ahead_hash_ : table_->prehash(key.data(), key.size());
  ahead_ = next;
  if (!next.empty()) ahead_hash_ = table_->prehash(next.data(), next.size());
  if (element_written(interp_, table_->set(key.data(), key.size(), value.data(), value.size(), 1, hash),
                      value.empty()))
    return 1;
  holder_->changed = 1;
  named_->changed = 1;
  return 0;
}

int16_t queltArrayGetRef(vormaInterp* interp, const char* ref, const char** value, uint16_t nocase) {
  std::string_view name, key;
  if (value) *value = nullptr;
  if (!interp || !split_ref(ref, name, key)) return 0;
  return array_get(interp, name, key, value, nocase);
}

int32_t queltArraySetRef(vormaInterp* interp, const char* ref, const char* value, int32_t a, uint8_t is_protected,
                         uint8_t nocase) {
  if (!interp) return 1;
  std::string_view name, key;
  if (!split_ref(ref, name, key)) {
    queltError(interp, "array: Error in set array");
    return 1;
  }
  int32_t rc = 0;
  if (set_in_array(interp, name, key, value ? value : "", rc)) return rc;
  return queltArraySet(interp, std::string(name).c_str(), std::string(key).c_str(), value, a, is_protected, nocase);
}

vormaVar* queltArrayFindVar(vormaInterp* interp, const char* ref) {
  if (!ref) return nullptr;
  if (*ref == '$') ++ref;
  const char* open = std::strchr(ref, '(');
  if (!open || open == ref) return nullptr;
  std::string name(ref, static_cast<size_t>(open - ref));
  return find_var(interp, name.c_str());
}

int32_t queltArraySetNocase(vormaInterp* interp, const char* name) {
  vormaVar* named = find_var(interp, name);
  vormaVar* holder = holder_of(named);
  if (!holder || holder->type != VT_ARRAY) return 1;
  holder->ignore_case = 1;
  named->ignore_case = 1;
  return 0;
}

// The constant flags belong to the variable named; an array write checks
// both that variable and the array's holder, so a link cannot lift them.
int32_t vormaSetConst(vormaInterp* interp, const char* name) {
  vormaVar* v = find_var(interp, name);
  if (!v) return 1;
  v->is_constant = 1;
  return 0;
}

int32_t vormaClearConst(vormaInterp* interp, const char* name) {
  vormaVar* v = find_var(interp, name);
  if (!v) return 1;
  v->is_constant = 0;
  v->is_protected = 0;
  return 0;
}

// A backslash before each backslash, "$", "[", "]", "{" and "}": what
// script evaluation would otherwise take as its own.
char* vormaEscapeSpecials(const char* text) {
  std::string r;
  if (text)
    for (const char* c = text; *c; ++c) {
      if (*c == '\\' || *c == '$' || *c == '[' || *c == ']' || *c == '{' || *c == '}') r += '\\';
      r += *c;
    }
  return dup(r);
}

// A list element's specials are the same set: one rewrite serves both.
char* vormaEscapeListElement(const char* text) { return vormaEscapeSpecials(text); }

char* vormaUnescapeInPlace(char* text) {
  if (!text) return nullptr;
  char* w = text;
  for (const char* r = text; *r; ++r) {
    if (*r != '\\') {
      *w++ = *r;
      continue;
    }
    if (!r[1]) {
      *w++ = '\\';
      break;
    }
    ++r;
    switch (*r) {
      case 'r': *w++ = '\r'; break;
      case 'n': *w++ = '\n'; break;
      case 't': *w++ = '\t'; break;
      default: *w++ = *r;
    }
  }
  *w = 0;
  return text;
}

std::string vormaUnescapedCopy(const char* text) {
  std::string copy = text ? text : "";
  vormaUnescapeInPlace(copy.data());
  copy.resize(std::strlen(copy.c_str()));
  return copy;
}

std::string vormaUnescapedWord(const char* text) {
  return vormaBackslashEscapes ? vormaUnescapedCopy(text) : std::string(text ? text : "");
}
