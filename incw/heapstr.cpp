// Heap texts and text arrays: allocation, bounded copies, release.
#include "incw/heapstr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/console.h"

namespace {

int32_t textlen(const char* s) { return s ? static_cast<int32_t>(std::strlen(s)) : 0; }

// True when p points into the block [base, base+len].  Compared as integers
// so that unrelated pointers are not an issue.
bool inside(const char* p, const char* base, int32_t len) {
  auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(base);
  return a >= b && a <= b + static_cast<uintptr_t>(len);
}

// An exact copy of a text, null for a null text or a failed allocation.
char* dupitem(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

}  // namespace

char* makestr(char** s, int32_t n, char fill) {
  if (!s) return nullptr;
  if (*s) fatal("makestr in != NULL", 1);
  size_t len = static_cast<size_t>(n < 1 ? 1 : n);
  char* p = static_cast<char*>(std::calloc(len + 1, 1));
  if (p && fill) std::memset(p, fill, len);
  *s = p;
  return p;
}

char* appendstr(char** s, const char* t, int32_t n) {
  if (!s) return nullptr;
  if (!t) return *s;
  int32_t amount = n < 1 ? textlen(t) : strlenmax(t, n);
  if (!*s) {
    char* p = static_cast<char*>(std::malloc(static_cast<size_t>(amount) + 1));
    if (!p) return nullptr;
    *s = strcpyn(p, t, amount);
    return *s;
  }
  int32_t old = textlen(*s);
  // Appending part of the text to itself: realloc may move the block.
  bool self = inside(t, *s, old);
  ptrdiff_t off = t - *s;
  char* p = static_cast<char*>(std::realloc(*s, static_cast<size_t>(old) + amount + 1));
  if (!p) return *s;  // the old block is still valid and keeps its text
  if (self) t = p + off;
  std::memmove(p + old, t, static_cast<size_t>(amount));
  p[old + amount] = 0;
  *s = p;
  return p;
}

char* appendchar(char** s, char c) {
  if (!s) return nullptr;
  int32_t old = textlen(*s);
  char* p = static_cast<char*>(std::realloc(*s, static_cast<size_t>(old) + 2));
  if (!p) return *s;
  p[old] = c;
  p[old + 1] = 0;
  *s = p;
  return p;
}

char* freestr(char** s) {
  if (s && *s) {
    std::free(*s);
    *s = nullptr;
  }
  return nullptr;
}

char* strcpyn(char* d, const char* s, int32_t n) {
  if (!d || !s) return d;
  int32_t i = 0;
  for (; i < n && s[i]; i++) d[i] = s[i];
  d[i] = 0;
  return d;
}

char* strcatn(char* d, const char* s, int32_t n) {
  if (!d || !s) return d;
  strcpyn(d + std::strlen(d), s, n);
  return d;
}

char* strcpyuntil(char* d, const char* s, const char* set, int32_t n) {
  if (!d) return d;
  int32_t i = 0;
  if (s && n >= 0)
    for (; s[i] && (n == 0 || i < n) && !charpos(set, s[i]); i++) d[i] = s[i];
  d[i] = 0;
  return d;
}

char* strcatn_sized(char* d, int32_t size, const char* s) {
  if (!d || !s || size < 1) return d;
  int32_t have = strlenmax(d, size);
  if (have >= size) return d;  // not terminated inside the buffer: leave it
  strcpyn(d + have, s, size - 1 - have);
  return d;
}

char* strcpyuntil_sized(char* d, int32_t size, const char* s, const char* set) {
  if (!d || size < 1) return d;
  if (size == 1) {
    d[0] = 0;
    return d;
  }
  return strcpyuntil(d, s, set, size - 1);
}

void fatal(const char* msg, int32_t code) {
  if (msg && *msg) qplat::console_write(msg, std::strlen(msg));
  qplat::console_flush();
  std::exit(code == 0 ? 1 : code);
}

void swapint(int32_t* a, int32_t* b) {
  if (!a || !b) return;
  int32_t t = *a;
  *a = *b;
  *b = t;
}

char** makestrarray(char*** a, int32_t n, int32_t itemlen) {
  if (!a) return nullptr;
  if (n < 1) return *a;
  char** arr = static_cast<char**>(std::calloc(static_cast<size_t>(n), sizeof(char*)));
  if (!arr) return nullptr;
  if (itemlen > 0) {
    for (int32_t i = 0; i < n; i++) {
      if (!makestr(&arr[i], itemlen, 0)) {
        freestrarray(&arr, i);
        return nullptr;
      }
    }
  }
  *a = arr;
  return arr;
}

int32_t appendstrarray(char*** a, int32_t count, char** items, int32_t n, int32_t cap) {
  if (!a) return 0;
  if (count < 0) count = 0;
  if (n < 1) return count;
  if (items) {
    if (cap < 0) return count;
    if (cap > 0) {
      if (count >= cap) return count;
      if (n > cap - count) n = cap - count;
    }
    if (static_cast<int64_t>(count) + n > INT32_MAX) return count;
    // Copy first: the items may be the array's own, which realloc can move.
    char** copies = static_cast<char**>(std::calloc(static_cast<size_t>(n), sizeof(char*)));
    if (!copies) return count;
    for (int32_t i = 0; i < n; i++) {
      if (items[i] && !(copies[i] = dupitem(items[i]))) {
        freestrarray(&copies, i);
        return count;
      }
    }
    char** arr = static_cast<char**>(
        std::realloc(*a, (static_cast<size_t>(count) + n) * sizeof(char*)));
    if (!arr) {
      freestrarray(&copies, n);
      return count;
    }
    std::memcpy(arr + count, copies, static_cast<size_t>(n) * sizeof(char*));
    std::free(copies);
    *a = arr;
    return count + n;
  }
  // No items: resize to count + n slots, keeping the first count (or cap) items.
  if (!*a) return count;
  if (static_cast<int64_t>(count) + n > INT32_MAX) return count;
  int32_t total = count + n;
  char** arr = static_cast<char**>(std::calloc(static_cast<size_t>(total), sizeof(char*)));
  if (!arr) return count;
  int32_t keep = (cap > 0 && cap < count) ? cap : count;
  char** old = *a;
  for (int32_t i = 0; i < keep; i++) {
    arr[i] = old[i];  // ownership moves to the new array
    old[i] = nullptr;
  }
  freestrarray(&old, count);
  *a = arr;
  return total;
}

int32_t removestrarray(char*** a, int32_t* count, const char* value, int32_t nocase) {
  if (!count) return 0;
  if (!a || !*a || !value || !*value || *count < 1) return *count;
  char** arr = *a;
  int32_t n = *count;
  for (int32_t i = 0; i < n; i++) {
    const char* item = arr[i] ? arr[i] : "";
    if ((nocase ? strcasecmp(item, value) : std::strcmp(item, value)) != 0) continue;
    std::free(arr[i]);
    arr[i] = arr[n - 1];
    n--;
    if (n == 0) {
      std::free(arr);
      *a = nullptr;
    } else if (char** shrunk =
                   static_cast<char**>(std::realloc(arr, static_cast<size_t>(n) * sizeof(char*)))) {
      *a = shrunk;  // a failed shrink keeps the larger block, which is harmless
    }
    *count = n;
    return n;
  }
  return n;
}

int32_t freestrarray(char*** a, int32_t count) {
  if (!a || !*a) return 0;
  for (int32_t i = 0; i < count; i++) std::free((*a)[i]);
  std::free(*a);
  *a = nullptr;
  return 0;
}
