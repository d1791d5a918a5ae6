// The memo of real-word readings. The reading depends on the text's bytes
// alone, so an entry holding the same bytes answers exactly what reading
// them again would. Direct-mapped: one probe, one compare.
#include "core/expr/realmemo.h"

#include <cmath>
#include <cstring>

#include "incw/numtext.h"

int32_t vormaRealMemo = 1;

namespace {

constexpr size_t kSlots = 256;
constexpr size_t kLongest = 31;  // longer words are read every time

struct Entry {
  double value = 0;
  char text[kLongest + 1] = {};  // zero-padded, so that eight bytes load anywhere in it
  uint8_t len = 0;               // 0: empty
  int8_t real = 0;
};
Entry memo[kSlots];

uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The first and the last eight bytes of the n (1 to kLongest) at s; short
// texts in the first, zero-padded.
void ends_of(const char* s, size_t n, uint64_t& first, uint64_t& last) {
  if (n >= 8) {
    first = load8(s);
    last = load8(s + n - 8);
    return;
  }
  first = 0;
  for (size_t i = 0; i < n; ++i) first |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * i);
  last = 0;
}

Entry& slot_of(uint64_t first, uint64_t last, size_t n) {
  uint64_t h = (first * 0x9E3779B97F4A7C15ull) ^ ((last + n) * 0xBF58476D1CE4E5B9ull);
  return memo[((h ^ (h >> 29)) >> 32) % kSlots];
}

bool holds(const Entry& e, const char* s, size_t n, uint64_t first, uint64_t last) {
  if (e.len != n) return false;
  if (n < 8) return load8(e.text) == first;
  for (size_t i = 8; i + 8 < n; i += 8)
    if (load8(e.text + i) != load8(s + i)) return false;
  return load8(e.text) == first && load8(e.text + n - 8) == last;
}

void store(Entry& e, const char* s, size_t n, int real, double v) {
  std::memset(e.text, 0, sizeof e.text);
  std::memcpy(e.text, s, n);
  e.len = static_cast<uint8_t>(n);
  e.real = static_cast<int8_t>(real);
  e.value = v;
}

}  // namespace

int vormaReadRealWord(const char* s, double* value) {
  if (!vormaRealMemo || !s) return readfloatword(s, value);
  size_t n = std::strlen(s);
  if (!n || n > kLongest) return readfloatword(s, value);
  uint64_t first, last;
  ends_of(s, n, first, last);
  Entry& e = slot_of(first, last, n);
  if (holds(e, s, n, first, last)) {
    if (e.real && value) *value = e.value;
    return e.real;
  }
  double v = 0;
  int real = readfloatword(s, &v);
  store(e, s, n, real, v);
  if (real && value) *value = v;
  return real;
}

void vormaRememberReal(const char* text, size_t n, double reading) {
  if (!vormaRealMemo || !n || n > kLongest || !std::isfinite(reading)) return;
  uint64_t first, last;
  ends_of(text, n, first, last);
  store(slot_of(first, last, n), text, n, 1, reading);
}
