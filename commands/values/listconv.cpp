// Conversions between lists or texts and arrays under numbered keys
// ("0", "1", ...): array_to_list, list_to_array, array_to_string and
// string_to_array. No keys are sorted: listings follow the table's walk.
#include "commands/values/listconv.h"

#include <cstring>
#include <string>

#include <strings.h>

#include "commands/values/lists.h"
#include "core/vars/arrays.h"
#include "core/command.h"
#include "incw/hashtable.h"
#include "incw/numtext.h"

namespace {

// Turns arrays into list or plain text and back, with kCommands tying each command word to its
// handler. The reading handlers find the array through array_var and take elements from its table.
// The writing handlers call refuse_constant first and then hand elements one by one to store,
// which builds the decimal key and reports a failed write. A failed store ends the command, and
// the elements stored before it stay in the array.
int ok_result(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// The variable an array name stands for, through its links.
vormaVar* array_var(vormaInterp* interp, const char* name) { return vormaFollowLinks(queltGetVar(interp, name, -1)); }

// A store target that is a constant is refused before anything is stored.
int refuse_constant(vormaInterp* interp, const char* cmd, const char* name) {
  vormaVar* v = queltGetVar(interp, name, -1);
  if (v && queltWritesConstant(v)) return queltError(interp, "%s: Can't assign to const '%s'", cmd, name);
  return VORMA_OK;
}

// The message names shown, not key: list_to_array with base 5 puts its third element under "7" but
// names 2 if that write fails. The result is set after the error is reported, so failed_result is
// what the caller finds there.
int store(vormaInterp* interp, const char* cmd, const char* array, int64_t key, const char* value, int64_t shown,
          const char* failed_result) {
  std::string k = int64text(key);
  if (queltArraySet(interp, array, k.c_str(), value, 0, 0, 0) == 0) return VORMA_OK;
  queltError(interp, "%s: Failed to write %s(%li)", cmd, array, static_cast<long>(shown));
  vormaSetResult(interp, failed_result, 0);
  return VORMA_ERROR;
}

// The last word without a leading dash names the output variable. For keys 0 and 1 holding a and
// "b c" the text is {0 a} {1 {b c}}, or with -values a {b c}. A table without elements is answered
// with {} and leaves the output variable untouched.
int queltCommandArrayToList(vormaInterp* interp, int argc, char** argv, void*) {
  bool values_only = false;
  const char* out = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-values") == 0)
      values_only = true;
    else if (argv[i][0] != '-')
      out = argv[i];
  }
  const char* name = argv[1];
  vormaVar* v = array_var(interp, name);
  if (!v) return queltError(interp, "%s: Array '%s' does not exist", argv[0], name);
  if (v->type != VT_ARRAY) return queltError(interp, "%s: %s is not an array", argv[0], name);
  if (!v->table) return queltError(interp, "%s: Array '%s' is empty", argv[0], name);
  queltListItems keys, values;
  // One call fills both item arrays, so position i in keys belongs to position i in values. It
  // gives back a single count, which has to be copied to values as well.
  keys.count = v->table->keysvalues(&keys.items, &values.items);
  values.count = keys.count;
  std::string r;
  for (int32_t i = 0; i < keys.count; ++i) {
    if (i) r += ' ';
    if (values_only) {
      queltAppendElement(r, values.at(i));
      continue;
    }
    r += '{';
    queltAppendElement(r, keys.at(i));
    r += ' ';
    queltAppendElement(r, values.at(i));
    r += '}';
  }
  if (r.empty()) return ok_result(interp, "{}");
  vormaSetResultStr(interp, r);
  if (!out) return VORMA_OK;
  vormaVar* target = queltGetVar(interp, out, -1);
  int32_t code = target && queltWritesConstant(target) ? 1 : vormaSetVar(interp, out, r.c_str(), -1);
  if (code == 0) return VORMA_OK;
  queltError(interp, "%s: Failed to set variable '%s'", argv[0], out);
  // Reporting the error may replace the result, so the list is put back: the caller gets the text
  // together with the failure code.
  vormaSetResultStr(interp, r);
  return code;
}

// Elements go under base, base+1 and so on: base 3 with the list "a b" fills keys 3 and 4 and
// answers 2, the number stored. A negative base counts as 0, and an empty list stores nothing and
// answers 0.
int queltCommandListToArray(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t base = queltIntOrZero(argc, argv, 3, 0);
  if (base < 0) base = 0;
  if (int rc = refuse_constant(interp, argv[0], argv[2])) return rc;
  queltListItems l;
  l.count = vormaListSplitQuoted(argv[1], &l.items, 0);
  for (int32_t i = 0; i < l.count; ++i)
    if (int rc = store(interp, argv[0], argv[2], base + i, l.at(i), i, "")) return rc;
  return ok_result(interp, int64text(l.count));
}

int queltCommandArrayToString(vormaInterp* interp, int argc, char** argv, void*) {
  const char* stopstr = nullptr;
  const char* join = nullptr;
  int64_t stop = 0, start = 0;
  bool nocase = false;
  for (int i = 2; i < argc; ++i) {
    const char* w = argv[i];
    bool value_option = !std::strcmp(w, "-stopstr") || !std::strcmp(w, "-stop") || !std::strcmp(w, "-start") ||
                        !std::strcmp(w, "-join");
    // A value option standing last has no value to take, so it falls through to the unknown option
    // error.
    if (value_option && i + 1 < argc) {
      const char* value = argv[++i];
      if (!std::strcmp(w, "-stopstr")) stopstr = value;
      else if (!std::strcmp(w, "-join")) join = value;
      else if (!std::strcmp(w, "-stop")) stop = readint32(value);
      else start = readint32(value);
    } else if (!std::strcmp(w, "-nocase")) {
      nocase = true;
    } else {
      return queltError(interp, "%s: Unknown option '%s'", argv[0], w);
    }
  }
  vormaVar* v = array_var(interp, argv[1]);
  if (!v || v->type != VT_ARRAY || !v->table) return queltError(interp, "%s: Error accessing array '%s'", argv[0], argv[1]);
  int64_t n = v->table->count();
  // Must come before start is limited: with n at 0 the limit n - 1 would turn start into -1.
  if (n == 0) return ok_result(interp, "");
  if (start < 0) start = 0;
  if (start > n - 1) start = n - 1;
  // stop is exclusive, and a stop of 0 or less or beyond n means n. With five elements, -start 1
  // -stop 3 reads keys 1 and 2. n is the number of elements, not the highest key: an array with
  // keys 0, 1 and 7 is walked from 0 to 2.
  int64_t end = stop > 0 && stop <= n ? stop : n;
  std::string r;
  for (int64_t i = start; i < end; ++i) {
    char* value = nullptr;
    // Keys are looked up exactly, in the key's own bucket.
    if (!v->table->get(int64text(i).c_str(), &value) || !value) continue;
    if (stopstr && (nocase ? strcasecmp(value, stopstr) : std::strcmp(value, stopstr)) == 0) break;
    if (i > start && join) r += join;
    r += value;
  }
  return ok_result(interp, r);
}

int queltCommandStringToArray(vormaInterp* interp, int argc, char** argv, void*) {
  bool chars = false, asc = false, append = false;
  // -1 equals no byte value, so without -stopchar, or with an empty one, the walk ends only at the
  // end of the text.
  int stopchar = -1;
  int64_t start = 0;
  for (int i = 3; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-chars")) chars = true;
    else if (!std::strcmp(w, "-asc")) asc = true;
    else if (!std::strcmp(w, "-append")) append = true;
    else if (!std::strcmp(w, "-stopchar") && i + 1 < argc) stopchar = *argv[++i] ? static_cast<unsigned char>(*argv[i]) : -1;
    else if (!std::strcmp(w, "-start") && i + 1 < argc) start = readint32(argv[++i]);
    else return queltError(interp, "%s: Unknown option '%s'", argv[0], w);
  }
  // Under -append the keys go on from the element count, so a given -start is dropped. Without
  // -append an existing variable is refused further down.
  if (start < 0 || append) start = 0;
  const char* name = argv[2];
  vormaVar* v = array_var(interp, name);
  int64_t base = 0;
  if (append) {
    if (!v) return queltError(interp, "%s: Array variable '%s' does not exist with -append", argv[0], name);
    base = v->table ? v->table->count() : 0;
  } else if (v) {
    return queltError(interp, "%s: Array variable '%s' exists", argv[0], name);
  }
  if (int rc = refuse_constant(interp, argv[0], name)) return rc;
  const char* text = argv[1];
  int64_t stored = 0;
  if (chars) {
    // Walks bytes, not characters, and unsigned, so -asc gives 0xE9 as 233 and not as a negative
    // number. The stop byte is not stored: "abXc" with -stopchar X stores a and b and answers 2.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c && *c != stopchar; ++c, ++stored) {
      std::string value = asc ? int64text(*c) : std::string(1, static_cast<char>(*c));
      if (int rc = store(interp, argv[0], name, base + start + stored, value.c_str(), start + stored, "0")) return rc;
    }
  } else {
    queltListItems lines;
    lines.count = splittok(text, &lines.items, "\r\n");
    for (; stored < lines.count; ++stored)
      if (int rc = store(interp, argv[0], name, base + start + stored, lines.at(static_cast<int32_t>(stored)), stored, ""))
        return rc;
  }
  return ok_result(interp, int64text(stored));
}

// The handlers read argv[1], and those with a 3 also argv[2], without testing argc, so a count
// here must not drop below what its handler reads.
const vormaCommandEntry kCommands[] = {
    {"array_to_list", queltCommandArrayToList, 2},
    {"array_to_string", queltCommandArrayToString, 2},
    {"list_to_array", queltCommandListToArray, 3},
    {"string_to_array", queltCommandStringToArray, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterListConversionCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
