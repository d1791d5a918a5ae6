/*
 * Gives a handler's word as a view that ends at the first NUL. vormaWordText asks vormaWordValueOf
 * for the word's value: with one, the view takes its length from vormaTextLength, else argv[i] is
 * scanned to its terminator.
 */
#include "core/interp/wordtext.h"

#include <cstring>
#include <memory>

namespace {

struct TextLength : vormaReading {
  static constexpr int32_t kKind = VR_TEXT_LENGTH;
  explicit TextLength(size_t n) : vormaReading(kKind), length(n) {}
  const size_t length;
};

// Shorter texts are scanned: a scan costs less than a kept reading.
constexpr size_t kKeptFrom = 256;

size_t scan(const vormaValue& v) {
  const void* nul = std::memchr(v.data(), 0, v.size());
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - v.data()) : v.size();
}

}  // namespace

size_t vormaTextLength(const vormaValue& v) {
  if (v.size() < kKeptFrom) return scan(v);
  if (const TextLength* r = v.reading<TextLength>()) return r->length;
  // Read out at once: with readings off, the next keep on this thread replaces this reading.
  return v.keep(std::make_unique<TextLength>(scan(v)))->length;
}

const vormaValue* vormaWordValueOf(char** argv, int i) {
  if (const vormaValue* v = vormaWordValue(argv, i)) return v;
  char** whole = vormaRunningWords.argv;
  // In argv == whole + 1, word 0 is the call's word 1, hence i + 1.
  return whole && vormaRunningWords.mask && argv == whole + 1 ? vormaWordValue(whole, i + 1) : nullptr;
}

std::string_view vormaWordText(char** argv, int i) {
  if (const vormaValue* v = vormaWordValueOf(argv, i)) return {v->data(), vormaTextLength(*v)};
  return argv[i];
}
