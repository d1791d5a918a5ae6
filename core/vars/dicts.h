// Dictionary variables (type 7, pairs in a table of 100 buckets): their
// text form, and the key index a dictionary text keeps.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/interp/interp.h"
#include "core/parse/listreading.h"
#include "incw/heapstr.h"

class hash_table;

// The text form of a dictionary variable (a link reads its target's) as a
// value, made once per change of the table and shared by every read: null
// when var is missing, no dictionary, without a table or without pairs.
const vormaValue* vormaDictTextValue(vormaVar* var);
// The same text as a new heapstr the caller frees, or null.
heapstr vormaDictToString(vormaInterp* interp, vormaVar* var);
// The same text appended to out; false where vormaDictTextValue answers null.
bool vormaDictAppendText(vormaVar* var, std::string& out);

// The text form of a table: its pairs in walk order. faithful, when given,
// tells whether the text splits into exactly those pairs again.
void vormaDictTableText(const hash_table* t, std::string& out, bool* faithful = nullptr);
// Appends a dictionary-text item: "{}" when empty, braced when it holds a
// blank (or, with tabs, a TAB).
void vormaDictPutItem(std::string& out, std::string_view item, bool tabs = true);

// The items of a text as TclTokenised3 splits it (up to the first NUL),
// each where it lies in the text when it is a run of it, and the first
// even place of each key: a dictionary text's key index. It keeps no
// pointer into the text; every reader passes the text it was made of.
// Kept on a dictionary variable's text, it answers exact keys from the
// table while the table is as the text was made (the text splits into the
// table's pairs again, each key once), and splits the text only when asked
// for more.
struct vormaDictIndex : vormaReading {
  static constexpr int32_t kKind = VR_DICT_INDEX;
  explicit vormaDictIndex(const char* text) : vormaReading(kKind) { build(text); }
  vormaDictIndex(hash_table* table, uint64_t stamp) : vormaReading(kKind), table_(table), stamp_(stamp) {}

  size_t size(const char* text) {
    if (!built_) build(text);
    return items_.size();
  }
  std::string_view item(const char* text, size_t i) {
    if (!built_) build(text);
    return items_.at(text, i);
  }
  // The first even place holding key, as the walk from the front finds it,
  // or size().
  size_t place(const char* text, std::string_view key);
  // True while the table the text was made of is unchanged, with the value
  // of key (null when it has none) from the table.
  bool from_table(const char* key, const char** value) const;
  // The table goes or changes: answers come from the text from now on.
  void forget_table(const hash_table* table) {
    if (table_ == table) table_ = nullptr;
  }

 private:
  void build(const char* text);
  hash_table* table_ = nullptr;
  uint64_t stamp_ = 0;
  bool built_ = false;
  vormaListMain items_;  // the text's split, as lists keep it
  struct Slot {
    uint32_t pair = 0;  // key place / 2 + 1, 0 when free
    uint32_t hash = 0;
  };
  std::vector<Slot> slots_;  // a power of two of them, at most half full
};

// Off: a word that is a copy of the text form made last gets an index of
// its own, as any other text.
extern int32_t vormaDictTextCopies;

// The key index of a handler's word: the one its value keeps (made and kept
// the first time), the one a text form it is a copy of keeps, or a new one
// in scratch. Valid while the handler neither
// evaluates nor calls a command.
vormaDictIndex& vormaDictIndexOf(char** argv, int i, std::unique_ptr<vormaDictIndex>& scratch);
