// Splitters: cut a text into a new string array.
//
// Each splitter except splitcsv walks its text twice with the same walker:
// once to count the items, once to copy them into slots sized to the count.
// A failed allocation answers 0 with no array, so no caller ever indexes a
// count of items that does not exist.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "incw/heapstr.h"

namespace {

// A copy of len bytes at p; an empty piece is null unless keep asks for "".
bool copyitem(char** slot, const char* p, int32_t len, bool keep) {
  if (len == 0 && !keep) return true;
  char* d = static_cast<char*>(std::malloc(static_cast<size_t>(len) + 1));
  if (!d) return false;
  std::memcpy(d, p, static_cast<size_t>(len));
  d[len] = 0;
  *slot = d;
  return true;
}

// walk(emit) calls emit(start, length, keep-empty) for every item in order.
template <class Walk>
int32_t build(char*** out, Walk walk) {
  int32_t n = 0;
  walk([&](const char*, int32_t, bool) { n++; });
  if (n == 0) return 0;
  char** arr = nullptr;
  if (!makestrarray(&arr, n, 0)) return 0;
  int32_t i = 0;
  bool ok = true;
  walk([&](const char* p, int32_t len, bool keep) {
    if (ok) ok = copyitem(&arr[i], p, len, keep);
    i++;
  });
  if (!ok) {
    freestrarray(&arr, n);
    return 0;
  }
  *out = arr;
  return n;
}

int32_t span(const char* from, const char* to) { return static_cast<int32_t>(to - from); }

// Separator runs count as one; optional empty first item for a leading run.
template <class IsSep>
int32_t splitruns(const char* text, char*** out, IsSep sep, bool leadingempty) {
  return build(out, [&](auto emit) {
    const char* p = text;
    if (sep(*p)) {
      if (leadingempty) emit(p, 0, false);
      while (*p && sep(*p)) p++;
    }
    while (*p) {
      const char* s = p;
      while (*p && !sep(*p)) p++;
      emit(s, span(s, p), false);
      while (*p && sep(*p)) p++;
    }
  });
}

int32_t splitat(const char* text, char*** out, const char* sep, bool keep, bool fold) {
  if (!text || !out || !sep || !*text || !*sep) return 0;
  int32_t sl = static_cast<int32_t>(std::strlen(sep));
  return build(out, [&](auto emit) {
    const char* p = text;
    for (;;) {
      int32_t pos = fold ? strifind(p, sep) : strfind(p, sep);
      if (!pos) {
        if (*p) emit(p, static_cast<int32_t>(std::strlen(p)), false);
        return;
      }
      if (pos > 1 || keep) emit(p, pos - 1, keep);
      p += pos - 1 + sl;
    }
  });
}

}  // namespace

int32_t splitchars(const char* text, char*** out, const char* set, int32_t nocase) {
  if (!text || !out || !set || !*text) return 0;
  return splitruns(
      text, out,
      [&](char c) { return c && (nocase ? charipos(set, c) : charpos(set, c)) != 0; }, true);
}

int32_t splitfields(const char* text, char*** out, const char* set) {
  if (!text || !out || !set) return 0;
  return build(out, [&](auto emit) {
    const char* s = text;
    for (const char* p = text;; p++) {
      if (*p && !charpos(set, *p)) continue;
      emit(s, span(s, p), false);
      if (!*p) return;
      s = p + 1;
    }
  });
}

int32_t splitstr(const char* text, char*** out, const char* sep, int32_t keepempty) {
  return splitat(text, out, sep, keepempty != 0, false);
}

int32_t splitstri(const char* text, char*** out, const char* sep) {
  return splitat(text, out, sep, false, true);
}

int32_t splittok(const char* text, char*** out, const char* set) {
  if (!text || !out || !set || !*text) return 0;
  return splitruns(text, out, [&](char c) { return c && charpos(set, c) != 0; }, false);
}

int32_t splitcsv(const char* line, char*** out, const char*, int32_t maxitems) {
  if (!line || !out || *out) return 0;
  char** arr = nullptr;
  int32_t n = 0;
  try {
    std::string field;
    bool quoted = false;
    // A field exists once it has a character, a quote or a comma before it;
    // it is produced even when empty so that columns keep their places.
    bool started = false;
    auto finish = [&]() {
      char* item = field.data();
      int32_t m = appendstrarray(&arr, n, &item, 1, 0);
      if (m == n) throw std::bad_alloc();
      n = m;
      field.clear();
      started = false;
      return maxitems < 1 || n < maxitems;
    };
    for (const char* p = line; *p; p++) {
      char c = *p;
      if (c == '"') {
        quoted = !quoted;
        started = true;
      } else if (c == '\r' || c == '\n') {
        if (!quoted && started && !finish()) break;
      } else if (c == ',' && !quoted) {
        if (!finish()) break;
        started = true;
      } else {
        field += c;
        started = true;
      }
    }
    if (started && (maxitems < 1 || n < maxitems)) finish();
  } catch (const std::bad_alloc&) {
    freestrarray(&arr, n);
    return 0;
  }
  *out = arr;
  return n;
}
