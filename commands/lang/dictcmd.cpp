// The dict command. A dictionary variable keeps its pairs in a table of 100
// buckets; a dictionary value is list text read pair by pair. Output built
// from a table follows its walk order.
#include "commands/lang/dictcmd.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/vars/dicts.h"
#include "core/vars/setvar.h"
#include "commands/lang/assign.h"
#include "core/command.h"
#include "core/parse/listsplit.h"
#include "commands/lang/unset.h"
#include "incw/console.h"
#include "incw/encodings.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"

namespace {

constexpr int32_t kVarBuckets = 100;
constexpr int32_t kTempBuckets = 50;
// Nesting followed by a path update; deeper items are left as they are, so
// no text can exhaust the native stack.
constexpr int kMaxPathNesting = 1000;

using Items = std::vector<std::string>;

Items split_now(const char* text) {
  char** array = nullptr;
  int32_t n = TclTokenised3(text, &array, 0);
  Items items;
  items.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i) items.emplace_back(array[i] ? array[i] : "");
  freestrarray(&array, n);
  return items;
}

vormaVar* holder_of(vormaVar* v) {
  v = vormaFollowLinks(v);
  return v && v->is_link ? nullptr : v;
}

vormaVar* dict_named(vormaInterp* interp, const char* name) {
  vormaVar* v = holder_of(queltGetVar(interp, name, -1));
  return v && v->type == VT_DICT ? v : nullptr;
}

// A missing variable becomes an empty dictionary.
vormaVar* make_dict(vormaInterp* interp, const char* name) {
  if (vormaSetVar(interp, name, "<dict>", -1) != 0) return nullptr;
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v) return nullptr;
  if (v->is_link) vormaUnlinkVar(v);
  v->type = VT_DICT;
  v->value = "<dict>";
  v->changed = 1;
  if (!v->table) v->table = new hash_table(kVarBuckets);
  return v;
}

void set_mark(vormaInterp* interp) { interp->dictresult = VT_DICT; }

int answer(vormaInterp* interp, std::string_view text, bool mark = false) {
  interp->result = text;
  interp->resultlen = static_cast<int32_t>(text.size());
  if (mark) set_mark(interp);
  return VORMA_OK;
}

// A dictionary variable's whole text, shared.
int answer_text(vormaInterp* interp, vormaVar* v) {
  if (const vormaValue* text = vormaDictTextValue(v)) vormaSetResultValue(interp, *text);
  else vormaSetResult(interp, "", 0);
  set_mark(interp);
  return VORMA_OK;
}

std::string count_text(int64_t n) { return std::to_string(n); }

// ---- the path update ----

std::string join_items(const Items& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    vormaDictPutItem(out, items[i], false);
  }
  return out;
}

bool set_path(const std::string& text, const char* const* keys, int32_t n, const char* value, int32_t& depth,
              int nesting, std::string& out) {
  if (!keys || n <= 0 || n <= depth || depth < 0) return false;
  if (text.empty() || !value) return false;
  Items items = split_now(text.c_str());
  for (size_t i = 0; i < items.size(); ++i) {
    bool last = i + 1 == items.size();
    if (items[i] == keys[depth]) {
      if (depth + 1 >= n) {
        // A last key on the last item has no value to replace.
        if (!last) items[i + 1] = value;
        break;
      }
      ++depth;
      continue;
    }
    // The last item is descended into only when it is itself a list.
    if (last && (nesting >= kMaxPathNesting || TclTokenised3(items[i].c_str(), nullptr, 1) < 2)) break;
    if (nesting >= kMaxPathNesting) continue;
    std::string nested;
    items[i] = set_path(items[i], keys, n, value, depth, nesting + 1, nested) ? std::move(nested) : std::string();
    if (last) break;
  }
  out = join_items(items);
  return true;
}

// The text a key path opens below its first key: k2 {k3 {... value}}.
std::string nested_text(char** keys, int count, const char* value) {
  std::string out, closing;
  for (int i = 0; i < count; ++i) {
    if (i) {
      out += " {";
      closing += '}';
    }
    vormaDictPutItem(out, keys[i]);
  }
  out += ' ';
  vormaDictPutItem(out, value);
  return out + closing;
}

// ---- subcommands ----

int sub_create(vormaInterp* interp, int argc, char** argv) {
  if (argc == 2) return answer(interp, "", true);
  // Two words and four are right, three wrong: no bounds say it.
  if (argc == 3) return vormaWrongArgs(interp, argc, argv);
  if ((argc - 2) % 2) return queltError(interp, "%s %s: Mismatched key/value pair", argv[0], argv[1]);
  std::string out;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) out += ' ';
    vormaDictPutItem(out, argv[i]);
  }
  return answer(interp, out.empty() ? "{}" : out, true);
}

// The dictionary variable a storing subcommand works on, made when missing;
// null after a report, or with silent set and no report for a dictionary
// without a table, which each caller answers in its own way.
vormaVar* target_dict(vormaInterp* interp, char** argv, const char* missing, bool& silent) {
  const char* name = argv[2];
  silent = false;
  vormaVar* v = holder_of(queltGetVar(interp, name, -1));
  if (!v && !queltGetVar(interp, name, -1)) {
    v = make_dict(interp, name);
    if (!v) {
      queltError(interp, missing, argv[0], argv[1], name);
      return nullptr;
    }
  }
  if (!v || v->type != VT_DICT) {
    queltError(interp, "%s %s: Variable '%s' is not a dictionary", argv[0], argv[1], name);
    return nullptr;
  }
  if (!v->table) silent = true;
  return v->table ? v : nullptr;
}

int sub_set(vormaInterp* interp, int argc, char** argv) {
  bool silent = false;
  vormaVar* v = target_dict(interp, argv, "%s %s: Can't create dictionary var '%s'", silent);
  if (!v) {
    if (silent) return queltError(interp, "%s set:Unexpected error setting '%s'", argv[0], argv[2]);
    return VORMA_ERROR;
  }
  hash_table* t = v->table;
  const char* key = argv[3];
  // A plain set stores its word as it is.
  std::string entry;
  const char* stored = argv[4];
  if (argc > 5) {
    char** path = argv + 4;
    int count = argc - 5;
    const char* value = argv[argc - 1];
    char* old = nullptr;
    if (!t->get(key, &old)) {
      entry = nested_text(path, count, value);
    } else {
      std::string before = old ? old : "", updated;
      int32_t depth = 0;
      if (set_path(before, path, count, value, depth, 0, updated) && updated != before)
        entry = std::move(updated);
      else if (before.empty())
        entry = nested_text(path, count, value);
      else
        entry = before + " " + nested_text(path, count, value);
    }
    stored = entry.c_str();
  }
  size_t keylen = std::strlen(key);
  if (!t->set(key, keylen, stored)) return queltError(interp, "%s set:Unexpected error setting '%s'", argv[0], argv[2]);
  v->changed = 1;
  std::string out(key, keylen);
  out += ' ';
  vormaDictPutItem(out, stored, false);
  return answer(interp, out);
}

struct WalkMessages {
  const char* odd;
  const char* missing;
};

int missing_key(vormaInterp* interp, char** argv, const WalkMessages& m, const char* key) {
  vormaSetResult(interp, "", 0);
  if (queltGetVar(interp, argv[2], -1))
    return queltError(interp, "%s %s: Received varname '%s', expected dict list rvalue", argv[0], argv[1], argv[2]);
  return queltError(interp, m.missing, argv[0], argv[1], key);
}

// get and filter: the value at a key path. A key's place is the first even
// place holding it.
int sub_path_get(vormaInterp* interp, int argc, char** argv, const WalkMessages& m) {
  if (argc == 3) return answer(interp, argv[2]);
  std::unique_ptr<vormaDictIndex> scratch;
  vormaDictIndex* level = &vormaDictIndexOf(argv, 2, scratch);
  const char* text = argv[2];
  std::string nested;
  for (int k = 3; k < argc; ++k) {
    const char* key = argv[k];
    const char* held = nullptr;
    if (k == 3 && argc == 4 && level->from_table(key, &held)) {
      if (held) return answer(interp, held);
      return missing_key(interp, argv, m, key);
    }
    size_t size = level->size(text), found = size;
    if (size > 1) {
      if (size % 2) {
        vormaSetResult(interp, "", 0);
        return queltError(interp, m.odd, argv[0], argv[1]);
      }
      found = level->place(text, key);
    }
    if (found >= size) return missing_key(interp, argv, m, key);
    std::string_view value = level->item(text, found + 1);
    if (k + 1 == argc) return answer(interp, value);
    std::string next(value);
    nested.swap(next);
    scratch = std::make_unique<vormaDictIndex>(nested.c_str());
    level = scratch.get();
    text = nested.c_str();
  }
  return VORMA_OK;
}

int sub_item(vormaInterp* interp, int argc, char** argv) {
  bool nocase = false, glob = false;
  const char* fallback = "";
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-nocase")) nocase = true;
    else if (!std::strcmp(argv[i], "-glob")) glob = true;
    else fallback = argv[i];
  }
  std::unique_ptr<vormaDictIndex> scratch;
  vormaDictIndex& items = vormaDictIndexOf(argv, 2, scratch);
  const char* text = argv[2];
  const char* key = argv[3];
  const char* held = nullptr;
  if (!nocase && !glob && items.from_table(key, &held)) return answer(interp, held ? held : fallback);
  size_t size = items.size(text), found = size;
  if (!nocase && !glob) {
    found = items.place(text, key);
  } else {
    for (size_t i = 0; i < size && found == size; i += 2) {
      std::string k(items.item(text, i));
      if (glob ? wildmatch(k.c_str(), key, nocase ? 1 : 0) != 0 : strcasecmp(k.c_str(), key) == 0) found = i;
    }
  }
  if (found < size) return answer(interp, found + 1 < size ? items.item(text, found + 1) : "");
  return answer(interp, fallback);
}

int sub_walk(vormaInterp* interp, int argc, char** argv) {
  bool bare = false;
  int64_t limit = 0;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-bare")) bare = true;
    else limit = std::max<int64_t>(0, readint64(argv[i]));
  }
  vormaVar* v = dict_named(interp, argv[2]);
  if (!v) return queltError(interp, "%s %s: Dictionary variable '%s' not found", argv[0], argv[1], argv[2]);
  if (v->table) v->table->dump(static_cast<int32_t>(std::min<int64_t>(limit, INT32_MAX)), 0, bare ? 1 : 0);
  return VORMA_OK;
}

void put(const std::string& s) { SafeWriteFile(s.c_str()); }

void rule() {
  SetTextAttr(13);
  put(std::string(70, '-') + "\r\n");
}

int sub_debug(vormaInterp* interp, int argc, char** argv) {
  vormaVar* v = queltGetVar(interp, argv[2], -1);
  int32_t count = argc >= 4 ? std::max(readint32(argv[3]), 0) : 0;
  rule();
  put(strprintf("Dict object\t0x%x (%.40s)\r\n", vormaShownId(v), argv[2]));
  rule();
  SetTextAttr(7);
  if (v) {
    put(strprintf("this->next\t0x%x\r\n", vormaShownId(v->next)));
    put(strprintf("this->parent\t0x%x\r\n", vormaShownId(v->parent)));
    put(strprintf("this->val\t%.50s\r\n", v->value.c_str()));
    put(strprintf("this->table\t0x%x\r\n", vormaShownId(v->table)));
    if (v->table) v->table->info(count);
  }
  rule();
  SetTextAttr(7);
  return VORMA_OK;
}

int sub_info(vormaInterp* interp, int, char** argv) {
  vormaVar* v = dict_named(interp, argv[2]);
  if (!v || !v->table) return VORMA_ERROR;
  put(strprintf("Dictionary '%s' at address 0x%x %i item(s)\r\n", argv[2], vormaShownId(queltGetVar(interp, argv[2], -1)),
                v->table->count()));
  v->table->stats();
  return VORMA_OK;
}

int sub_exists(vormaInterp* interp, int argc, char** argv) {
  vormaVar* v = dict_named(interp, argv[2]);
  bool yes = v && v->table;
  if (yes && argc > 3) {
    yes = false;
    for (int i = 3; i < argc && !yes; ++i) yes = v->table->getnode(argv[i]) != nullptr;
  }
  return answer(interp, yes ? "1" : "0");
}

int sub_size(vormaInterp* interp, int, char** argv) {
  if (vormaVar* named = queltGetVar(interp, argv[2], -1)) {
    vormaVar* v = holder_of(named);
    if (!v || v->type != VT_DICT || !v->table) return queltError(interp, "%s %s: Not a dictionary", argv[0], argv[1]);
    return answer(interp, count_text(v->table->count()));
  }
  int32_t n = TclTokenised3(argv[2], nullptr, 1);
  if (n % 2) return queltError(interp, "%s %s: Mismatched key/value pair in '%s'", argv[0], argv[1], argv[2]);
  return answer(interp, count_text(n / 2));
}

std::string text_of(vormaVar* v) {
  std::string out;
  vormaDictAppendText(v, out);
  return out;
}

int sub_unset(vormaInterp* interp, int argc, char** argv) {
  vormaVar* v = dict_named(interp, argv[2]);
  if (!v) return queltError(interp, "%s %s: Variable '%s' is not a dictionary", argv[0], argv[1], argv[2]);
  if (!v->table) return VORMA_OK;
  for (int i = 3; i < argc; ++i) v->table->remove(argv[i]);
  v->changed = 1;
  return answer_text(interp, v);
}

std::string temp_text(const hash_table& t) {
  std::string out;
  vormaDictTableText(&t, out);
  return out;
}

// Sets the pairs of a text's items into t; a last key without a value gets "".
void set_pairs(hash_table& t, vormaDictIndex& items, const char* text) {
  for (size_t i = 0, n = items.size(text); i < n; i += 2)
    t.set(std::string(items.item(text, i)).c_str(), i + 1 < n ? std::string(items.item(text, i + 1)).c_str() : "");
}

int sub_merge(vormaInterp* interp, int argc, char** argv) {
  if (argc == 3) return answer(interp, argv[2], true);
  hash_table t(kTempBuckets);
  for (int i = 2; i < argc; ++i) {
    std::unique_ptr<vormaDictIndex> scratch;
    vormaDictIndex& items = vormaDictIndexOf(argv, i, scratch);
    if (items.size(argv[i]) % 2)
      return queltError(interp, "%s %s: Missing value to go with key in '%s'", argv[0], argv[1], argv[i]);
    set_pairs(t, items, argv[i]);
  }
  return answer(interp, temp_text(t), true);
}

// The two loop variable names of for and map; false after the report.
bool loop_names(vormaInterp* interp, char** argv, const char* message, std::string& key, std::string& value) {
  Items names = split_now(argv[2]);
  if (names.size() != 2) {
    vormaSetResult(interp, "", 0);
    queltError(interp, message, argv[0], argv[1], static_cast<long>(names.size()));
    return false;
  }
  key = names[0];
  value = names[1];
  return true;
}

// Sets the loop variables to one pair with the constant check of set.
bool set_pair(vormaInterp* interp, char** argv, const std::string& key, const std::string& value, const char* k,
              const char* v) {
  std::string cmd = std::string(argv[0]) + " " + argv[1];
  if (vormaSetVarChecked(interp, cmd.c_str(), key.c_str(), k) != 0) {
    vormaSetResult(interp, "", 0);
    queltError(interp, "%s %s: Failed to set keyVariable '%s'", argv[0], argv[1], key.c_str());
    return false;
  }
  if (vormaSetVarChecked(interp, cmd.c_str(), value.c_str(), v) != 0) {
    vormaSetResult(interp, "", 0);
    queltError(interp, "%s %s: Failed to set valueVariable '%s'", argv[0], argv[1], value.c_str());
    return false;
  }
  return true;
}

int sub_for(vormaInterp* interp, int, char** argv) {
  std::string key, value;
  if (!loop_names(interp, argv, "%s %s: Incorrect number of iterator variables (%li)", key, value))
    return VORMA_ERROR;
  vormaVar* k = queltGetVar(interp, key.c_str(), -1);
  if (k && k->type != VT_AUTO) {
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s %s: keyVariable exists and is not an auto type", argv[0], argv[1]);
  }
  vormaVar* v = queltGetVar(interp, value.c_str(), -1);
  if (v && v->type != VT_AUTO) {
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s %s: valueVariable exists and is not an auto type", argv[0], argv[1]);
  }
  // The body may change anything: the items are the loop's own.
  Items items = split_now(argv[3]);
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!set_pair(interp, argv, key, value, items[i].c_str(), items[i + 1].c_str())) return VORMA_ERROR;
    int code = queltEval(interp, argv[4]);
    // Only ok, continue and the defined mark go on to the next pair.
    if (code != VORMA_OK && code != VORMA_CONTINUE && code != VORMA_DEFINED) return code;
  }
  return answer(interp, "");
}

int sub_keys_values(vormaInterp* interp, int argc, char** argv, bool keys) {
  std::unique_ptr<vormaDictIndex> scratch;
  vormaDictIndex& items = vormaDictIndexOf(argv, 2, scratch);
  const char* text = argv[2];
  if (items.size(argv[2]) % 2)
    return queltError(interp, "%s %s: Mismatched key/value pairs (%li)", argv[0], argv[1],
                      static_cast<long>(items.size(argv[2])));
  const char* pattern = argc > 3 ? argv[3] : nullptr;
  std::string out;
  for (size_t i = 0; i < items.size(text); i += 2) {
    if (pattern && !wildmatch(std::string(items.item(text, i)).c_str(), pattern, 1)) continue;
    if (!out.empty()) out += ' ';
    vormaDictPutItem(out, items.item(text, keys ? i : i + 1));
  }
  return answer(interp, out);
}

int sub_remove(vormaInterp* interp, int argc, char** argv) {
  if (argc == 3) return answer(interp, argv[2], true);
  std::unique_ptr<vormaDictIndex> scratch;
  vormaDictIndex& items = vormaDictIndexOf(argv, 2, scratch);
  if (items.size(argv[2]) % 2)
    return queltError(interp, "%s %s: Mismatched key/value pairs (%li)", argv[0], argv[1],
                      static_cast<long>(items.size(argv[2])));
  hash_table t(kTempBuckets);
  set_pairs(t, items, argv[2]);
  for (int i = 3; i < argc; ++i)
    if (!t.remove(argv[i])) return queltError(interp, "%s %s: Failed to remove key '%s'", argv[0], argv[1], argv[i]);
  return answer(interp, temp_text(t), true);
}

int sub_replace(vormaInterp* interp, int argc, char** argv) {
  if (argc == 3) return answer(interp, argv[2], true);
  if ((argc - 3) % 2)
    return queltError(interp, "%s %s: Mismatched key/value pairs (%li)", argv[0], argv[1], static_cast<long>(argc - 3));
  hash_table t(kTempBuckets);
  std::unique_ptr<vormaDictIndex> scratch;
  set_pairs(t, vormaDictIndexOf(argv, 2, scratch), argv[2]);
  for (int i = 3; i + 1 < argc; i += 2) t.set(argv[i], argv[i + 1]);
  return answer(interp, temp_text(t), true);
}

// lappend adds the words as list items, append joins them to the text.
int sub_add(vormaInterp* interp, int argc, char** argv, bool as_items) {
  bool silent = false;
  vormaVar* v = target_dict(interp, argv, "%s %s: Dictionary variable '%s' not found", silent);
  if (!v) return VORMA_ERROR;
  char* old = nullptr;
  v->table->get(argv[3], &old);
  std::string entry = old ? old : "";
  for (int i = 4; i < argc; ++i) {
    if (!as_items) {
      entry += argv[i];
      continue;
    }
    if (!entry.empty()) entry += ' ';
    vormaDictPutItem(entry, argv[i]);
  }
  if (!v->table->set(argv[3], entry.c_str())) {
    if (as_items) return VORMA_ERROR;
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s %s: Failed to set key '%s' in dictionary '%s'", argv[0], argv[1], argv[3], argv[2]);
  }
  v->changed = 1;
  if (as_items) return answer_text(interp, v);
  return answer(interp, std::string(argv[3]) + " " + entry, true);
}

int sub_map(vormaInterp* interp, int, char** argv) {
  std::string key, value;
  if (!loop_names(interp, argv, "%s %s: Expected keyVariable + valueVariable pair (found %li)", key, value))
    return VORMA_ERROR;
  const Items items = split_now(argv[3]);
  hash_table t(kTempBuckets);
  for (size_t i = 0; i < items.size(); i += 2) {
    const std::string* v = i + 1 < items.size() ? &items[i + 1] : nullptr;
    t.set(items[i].c_str(), v && !v->empty() ? v->c_str() : "{}");
  }
  for (size_t i = 0; i + 1 < items.size(); i += 2) {
    if (!set_pair(interp, argv, key, value, items[i].c_str(), items[i + 1].c_str())) return VORMA_ERROR;
    int code = queltEval(interp, argv[4]);
    if (code == VORMA_CONTINUE) continue;
    if (code != VORMA_OK) return code;
    vormaVar* k = queltGetVar(interp, key.c_str(), -1);
    if (!k) return queltError(interp, "%s %s: Failed to access keyVariable '%s'", argv[0], argv[1], key.c_str());
    vormaVar* v = queltGetVar(interp, value.c_str(), -1);
    if (!v) return queltError(interp, "%s %s: Failed to access valueVariable '%s'", argv[0], argv[1], value.c_str());
    t.set(k->value.c_str(), v->value.c_str());
  }
  return answer(interp, temp_text(t), true);
}

int sub_with(vormaInterp* interp, int argc, char** argv) {
  bool unset = false;
  int body = 0;
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-unset")) unset = true;
    else body = i;
  }
  vormaVar* named = queltGetVar(interp, argv[2], -1);
  if (!named) return queltError(interp, "%s %s: Variable '%s' not found", argv[0], argv[1], argv[2]);
  vormaVar* v = holder_of(named);
  // A dictionary is read through its text form, not its "<dict>" marker.
  bool dict = v && v->type == VT_DICT;
  std::string text = dict ? text_of(v) : named->value.str();
  if (!dict && text.empty()) {
    vormaSetResult(interp, "", 0);
    return queltError(interp, "%s %s: Unexpected error", argv[0], argv[1]);
  }
  const Items items = split_now(text.c_str());
  if (items.size() % 2)
    return queltError(interp, "%s %s: Mismatched key/value pairs (%li)", argv[0], argv[1],
                      static_cast<long>(items.size()));
  std::string cmd = std::string(argv[0]) + " " + argv[1];
  for (size_t i = 0; i < items.size(); i += 2)
    if (vormaSetVarChecked(interp, cmd.c_str(), items[i].c_str(), items[i + 1].c_str()) != 0)
      return queltError(interp, "%s %s: Failed to set '%s'", argv[0], argv[1], items[i].c_str());
  int code = body ? queltEval(interp, argv[body]) : VORMA_OK;
  if (!unset) return code;
  for (size_t i = 0; i < items.size(); i += 2)
    if (vormaUnsetWords(interp, {"unset", items[i], "-nocomplain"}) != VORMA_OK)
      return queltError(interp, "%s %s: Failed to unset '%s'", argv[0], argv[1], items[i].c_str());
  return code;
}

int sub_clear(vormaInterp* interp, int argc, char** argv) {
  bool quiet = queltHasOption(argc, argv, 2, "-nocomplain");
  int64_t handled = 0;
  for (int i = 2; i < argc; ++i) {
    if (!vormaDictClear(interp, argv[i]) && !quiet) {
      vormaSetResultStr(interp, count_text(handled));
      return queltError(interp, "%s %s: Failed to clear dictionary '%s'", argv[0], argv[1], argv[i]);
    }
    ++handled;
  }
  return answer(interp, count_text(handled));
}

int sub_get(vormaInterp* interp, int argc, char** argv) {
  return sub_path_get(interp, argc, argv, {"%s %s: Missing key value", "%s %s: Key '%s' not in dictionary"});
}

int sub_filter(vormaInterp* interp, int argc, char** argv) {
  return sub_path_get(interp, argc, argv,
                      {"%s %s: Missing value to go with key", "%s %s: Key '%s' not known in dictionary"});
}

int sub_keys(vormaInterp* interp, int argc, char** argv) { return sub_keys_values(interp, argc, argv, true); }
int sub_values(vormaInterp* interp, int argc, char** argv) { return sub_keys_values(interp, argc, argv, false); }
int sub_lappend(vormaInterp* interp, int argc, char** argv) { return sub_add(interp, argc, argv, true); }
int sub_append(vormaInterp* interp, int argc, char** argv) { return sub_add(interp, argc, argv, false); }

int unknown_sub(vormaInterp* interp, int, char** argv) {
  return queltError(interp, "%s: Unknown option '%s'", argv[0], argv[1]);
}

// Names compared case-blind; no two match the same word, so the order is
// that of use, the commonest first.
const queltSubcommand kSubcommands[] = {
    {"set", queltCaseBlind, 5, 0, sub_set},
    {"get", queltCaseBlind, 3, 0, sub_get},
    {"exists", queltCaseBlind, 3, 0, sub_exists},
    {"create", queltCaseBlind, 0, 0, sub_create},
    {"item", queltCaseBlind, 4, 0, sub_item},
    {"walk", queltCaseBlind, 3, 0, sub_walk},
    {"debug", queltCaseBlind, 3, 0, sub_debug},
    {"info", queltCaseBlind, 3, 0, sub_info},
    {"size", queltCaseBlind, 3, 3, sub_size},
    {"unset", queltCaseBlind, 3, 0, sub_unset},
    {"merge", queltCaseBlind, 3, 0, sub_merge},
    {"for", queltCaseBlind, 5, 5, sub_for},
    {"keys", queltCaseBlind, 3, 0, sub_keys},
    {"values", queltCaseBlind, 3, 0, sub_values},
    {"remove", queltCaseBlind, 3, 0, sub_remove},
    {"replace", queltCaseBlind, 3, 0, sub_replace},
    {"lappend", queltCaseBlind, 4, 0, sub_lappend},
    {"append", queltCaseBlind, 4, 0, sub_append},
    {"filter", queltCaseBlind, 3, 0, sub_filter},
    {"map", queltCaseBlind, 5, 0, sub_map},
    {"with", queltCaseBlind, 4, 0, sub_with},
    {"clear", queltCaseBlind, 3, 0, sub_clear},
};

}  // namespace

uint16_t vormaDictClear(vormaInterp* interp, const char* name) {
  if (!name || !*name) return 0;
  vormaVar* v = dict_named(interp, name);
  if (!v) return 0;
  if (v->table) v->table->clear();
  v->changed = 1;
  return 1;
}

heapstr vormaDictSetPath(const char* text, const char* const* keys, int32_t n, const char* value, uint16_t start,
                         int32_t* depth) {
  int32_t own = 0;
  if (!depth) depth = &own;
  if (start) *depth = 0;
  std::string out;
  if (!text || !set_path(text, keys, n, value, *depth, 0, out)) return nullptr;
  heapstr s = static_cast<heapstr>(std::malloc(out.size() + 1));
  if (s) std::memcpy(s, out.c_str(), out.size() + 1);
  return s;
}

int vormaCommandDict(vormaInterp* interp, int argc, char** argv, void*) {
  // Counted here: set of a dictionary variable calls this handler directly.
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  interp->dictresult = 0;
  return queltGuard(argv, {"vormaCommandDict", ""},
                    [&] { return queltDispatch(interp, argc, argv, kSubcommands, {unknown_sub, vormaWrongArgs}); });
}

namespace {

const vormaCommandEntry kCommands[] = {
    {"dict", vormaCommandDict},
};

}  // namespace

VORMA_STARTUP void vormaRegisterDictCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
