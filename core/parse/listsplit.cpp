// The list splitters. Elements are gathered as std::string and copied into
// the caller's strarray once, at the end, so any element length works.
#include "core/parse/listsplit.h"
#include "core/parse/listreading.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/interp/interp.h"
#include "incw/heapstr.h"
#include "platform/console.h"

namespace {

bool isblankortab(char c) { return c == ' ' || c == '\t'; }

// The bytes a list splitter looks at one by one; a run of any others is
// taken whole.
struct SpecialBytes {
  bool is[256] = {};
  constexpr SpecialBytes() {
    for (unsigned char c : {'\0', '\t', '\n', '\r', ' ', '"', '{', '}', '[', ']', '\\'}) is[c] = true;
  }
};
constexpr SpecialBytes kSpecial;

// The end of the run of bytes from p that are not special (the NUL is).
const char* plain_run(const char* p) {
  while (!kSpecial.is[static_cast<unsigned char>(*p)]) ++p;
  return p;
}
bool isspaceorline(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void trimright(std::string& s, bool lines) {
  size_t n = s.size();
  while (n > 0 && (lines ? isspaceorline(s[n - 1]) : isblankortab(s[n - 1]))) n--;
  s.resize(n);
}

// Position of the bracket that closes the one at p, or of the terminator.
const char* closing(const char* p, char open, char close) {
  int32_t depth = 0;
  for (; *p; p++) {
    if (*p == open) depth++;
    else if (*p == close && --depth == 0) break;
  }
  return p;
}

// Every splitter refuses null or empty text and a filled array; only a
// count-only call may go without an array.
bool refused(const char* text, char*** out, uint16_t countonly) {
  if (!text || !*text) return true;
  if (out) return *out != nullptr;
  return !countonly;
}

// An element as a splitter gathers it, byte by byte from the text (add) or
// made up (add_char), into a string.
struct TextElement {
  std::string s;
  void add(const char* p) { s += *p; }
  void add(const char* b, const char* e) { s.append(b, e); }
  void add_char(char c) { s += c; }
  bool empty() const { return s.empty(); }
  void clear() { s.clear(); }
  void trim_right(bool lines) { trimright(s, lines); }
};

// An element that stays a run of the text's own bytes while it is one; it
// becomes a copy at the first byte that does not follow on.
struct SpanElement {
  const char* start = nullptr;
  size_t len = 0;
  bool copied = false;
  std::string s;
  void add(const char* p) {
    if (copied) {
      s += *p;
    } else if (len == 0) {
      start = p;
      len = 1;
    } else if (p == start + len) {
      ++len;
    } else {
      to_copy();
      s += *p;
    }
  }
  void add(const char* b, const char* e) {
    if (b == e) return;
    if (!copied && len == 0) {
      start = b;
      len = static_cast<size_t>(e - b);
    } else if (!copied && b == start + len) {
      len += static_cast<size_t>(e - b);
    } else {
      to_copy();
      s.append(b, e);
    }
  }
  void add_char(char c) {
    to_copy();
    s += c;
  }
  bool empty() const { return copied ? s.empty() : len == 0; }
  void clear() {
    len = 0;
    copied = false;
    s.clear();
  }
  void trim_right(bool lines) {
    if (copied) {
      trimright(s, lines);
      return;
    }
    while (len > 0 && (lines ? isspaceorline(start[len - 1]) : isblankortab(start[len - 1]))) len--;
  }
  void to_copy() {
    if (copied) return;
    s.assign(start ? start : "", len);
    copied = true;
  }
};

// Fills a list reading: an element that is a run of the text is kept as its
// place, any other as a copy.
class ReadingSink {
 public:
  ReadingSink(const char* text, vormaListReading& r) : text_(text), r_(r) {
    r_.spans.reserve(8);  // most lists read are short: one block, not four
  }
  void emit(const SpanElement& e) {
    size_t at = e.len ? static_cast<size_t>(e.start - text_) : 0;
    if (!e.copied && at < vormaListReading::kCopied && e.len < vormaListReading::kCopied) {
      r_.spans.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(e.len)});
      return;
    }
    r_.spans.push_back({static_cast<uint32_t>(r_.copies.size()), vormaListReading::kCopied});
    r_.copies.push_back(e.copied ? e.s : std::string(e.start, e.len));
  }
  void emit_uncopied() {}
  int32_t finish() { return static_cast<int32_t>(r_.spans.size()); }

 private:
  const char* text_;
  vormaListReading& r_;
};

class Collector {
 public:
  Collector(char*** out, uint16_t countonly) : out_(out), countonly_(countonly != 0) {}

  void emit(const TextElement& element) { emit(element.s); }
  void emit(const std::string& element) {
    count_++;
    if (!countonly_) items_.push_back(element);
  }
  // An element left where it lies in the text: its item stays null.
  void emit_uncopied() {
    uncopied_.push_back(count_++);
    if (!countonly_) items_.emplace_back();
  }

  int32_t finish() {
    if (countonly_ || count_ == 0) return count_;
    char** array = nullptr;
    if (!makestrarray(&array, count_, 0)) return 0;
    auto left = uncopied_.begin();
    for (int32_t i = 0; i < count_; i++) {
      if (left != uncopied_.end() && *left == i) {
        ++left;
        continue;
      }
      if (!appendstr(&array[i], items_[static_cast<size_t>(i)].c_str(), 0)) {
        freestrarray(&array, count_);
        return 0;
      }
    }
    *out_ = array;
    return count_;
  }

 private:
  char*** out_;
  bool countonly_;
  int32_t count_ = 0;
  std::vector<std::string> items_;
  std::vector<int32_t> uncopied_;
};

}  // namespace

namespace {

// TclTokenised3; places, when given, gets each element's place, and braced
// elements at least uncopied long are left where they lie.
template <class Element, class Sink>
int32_t tokenised3(const char* text, Sink& list, size_t uncopied, std::vector<vormaListPlace>* places) {
  Element el;
  vormaListPlace place;  // of el, when it is a braced inside
  auto emit = [&] {
    list.emit(el);
    if (places) places->push_back(place);
    el.clear();
    place = vormaListPlace();
  };
  const char* p = text;
  while (isspaceorline(*p)) p++;
  bool inquote = false;

  while (*p) {
    char ch = *p;
    if (ch == '"') {
      p++;
      inquote = !inquote;
      if (!inquote) emit();  // "" is an empty element
      continue;
    }
    if (ch == '\r' && p[1] == '\n') {
      if (!el.empty()) emit();
      p += 2;
      continue;
    }
    if (ch == '\r' || ch == '\n') {  // a lone line end never splits
      p++;
      continue;
    }
    if (ch == '\\') {  // kept escaped, not unescaped; a final backslash stays
      el.add(p++);
      if (*p) el.add(p++);
      continue;
    }
    if (inquote) {
      el.add(p++);
      continue;
    }
    if (ch == '{') {
      const char* q = closing(p, '{', '}');
      if (places && el.empty())
        place = vormaListPlace{static_cast<int32_t>(p + 1 - text), static_cast<int32_t>(q - p - 1)};
      if (place.at >= 0 && static_cast<size_t>(place.len) >= uncopied) {
        list.emit_uncopied();
        places->push_back(place);
        place = vormaListPlace();
      } else {
        el.add(p + 1, q);
        emit();
      }
      // The closing brace and the separator after it. Anything else there
      // starts the next element rather than being thrown away.
      p = q;
      if (*p) p++;
      if (isspaceorline(*p)) p++;
      continue;
    }
    if (ch == '[') {
      const char* q = closing(p, '[', ']');
      if (*q == ']') {
        el.add_char('{');
        el.add(p, q + 1);
        el.add_char('}');
        if (vormaDebugOn) {
          std::string line = "TclTokenised3() added square bracket sect '" + std::string(p, q + 1) + "'\r\n";
          qplat::console_write(line.data(), line.size());
        }
        // What follows up to the next separator joins this element, and that
        // separator ends it, so nothing after the "]" is skipped here.
        p = q + 1;
        continue;
      }
    }
    // A plain run up to the next separator; an escaped blank stays inside.
    while (*p && !isspaceorline(*p)) {
      if (*p == '\\' && p[1]) el.add(p++);
      const char* q = plain_run(p + 1);
      el.add(p, q);
      p = q;
    }
    if (!el.empty()) emit();
    if (*p) p++;
  }
  el.trim_right(true);
  if (!el.empty()) emit();
  return list.finish();
}

}  // namespace

int32_t TclTokenised3(const char* text, char*** out, uint16_t countonly) {
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  return tokenised3<TextElement>(text, list, 0, nullptr);
}

int32_t vormaTokenised3Places(const char* text, char*** out, size_t uncopied, std::vector<vormaListPlace>& places) {
  places.clear();
  if (refused(text, out, 0)) return 0;
  Collector list(out, 0);
  return tokenised3<TextElement>(text, list, uncopied, &places);
}

namespace {

// vormaListSplit's rule. A reading learns besides whether text appended
// after a blank splits as a list of its own (vormaListReading::clean_end).
template <class Element, class Sink>
int32_t list_split(const char* text, Sink& list, int32_t* lineend, uint16_t keepempty,
                   vormaListReading* reading) {
  const char* p = text;
  while (isspaceorline(*p)) p++;
  const char* whole = p + std::strlen(p);
  const char* end = whole;
  while (end > p && isspaceorline(end[-1])) end--;

  Element el;
  int32_t depth = 0;
  bool inquote = false, started = false;
  char prev = 0;
  for (; p < end; p++) {
    char ch = *p;
    if (ch == '\t' && depth == 0 && !inquote) continue;  // invisible: not even "previous"
    if (depth == 0 && ch == '"') {
      if (!inquote && el.empty()) started = true;
      if (inquote && (p[1] == '\r' || p[1] == '\n') && lineend) *lineend = 1;
      inquote = !inquote;
    } else if (depth == 0 && inquote && (ch == '{' || ch == '}')) {
      // braces inside quotes at the top level are dropped
    } else if (!inquote && ch == '{') {
      if (depth == 0 && el.empty()) started = true;
      if (depth > 0) el.add(p);
      depth++;
    } else if (!inquote && ch == '}' && depth > 0) {
      depth--;
      if (depth > 0) el.add(p);
    } else if (depth == 0 && !inquote && (ch == ' ' || ch == '\r' || ch == '\n')) {
      if (prev != ' ' && prev != '\r' && prev != '\n') {
        // A blank always ends an element, even an empty one; a line end
        // only a non-empty one unless empty ones are kept.
        if (ch == ' ' || !el.empty() || keepempty) list.emit(el);
        el.clear();
        started = false;
      }
    } else {
      // The bytes up to the next special one go the same way as this one.
      const char* q = plain_run(p + 1);  // stops before end: blanks are special
      el.add(p, q);
      p = q - 1;
      ch = *p;
    }
    prev = ch;
  }
  bool last = !el.empty() || (keepempty && started);
  if (reading) {
    reading->clean_end = last && depth == 0 && !inquote && end == whole && end > text;
    reading->read_to = static_cast<size_t>(whole - text);
  }
  if (last) list.emit(el);
  return list.finish();
}

}  // namespace

int32_t vormaListSplit(const char* text, char*** out, int32_t* lineend, uint16_t countonly,
                       uint16_t keepempty) {
  if (lineend) *lineend = 0;
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  return list_split<TextElement>(text, list, lineend, keepempty, nullptr);
}

void vormaListReadIndexed(const char* text, vormaListReading& r) {
  if (!text || !*text) return;
  ReadingSink sink(text, r);
  int32_t lineend = 0;
  list_split<SpanElement>(text, sink, &lineend, 1, &r);
  r.lineend = lineend != 0;
}

void vormaListReadMain(const char* text, vormaListReading& r) {
  if (!text || !*text) return;
  ReadingSink sink(text, r);
  tokenised3<SpanElement>(text, sink, 0, nullptr);
}

int32_t vormaListCount(const char* text) {
  char** none = nullptr;
  return vormaListSplit(text, &none, nullptr, 1, 1);
}

int32_t vormaListSplitQuoted(const char* text, char*** out, uint16_t countonly) {
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  std::string el;
  auto emit = [&](bool trim) {
    if (trim) trimright(el, false);
    if (!el.empty()) list.emit(el);
    el.clear();
  };
  const char* p = text;
  while (isblankortab(*p)) p++;
  while (*p) {
    char ch = *p;
    if (isspaceorline(ch)) {
      emit(true);
      p++;
    } else if (ch == '{') {
      emit(true);
      const char* q = closing(p, '{', '}');
      el.assign(p + 1, q);
      emit(true);
      p = *q ? q + 1 : q;
    } else if (ch == '"') {
      emit(true);
      const char* q = std::strchr(p + 1, '"');
      if (!q) q = p + std::strlen(p);
      el.assign(p + 1, q);
      emit(false);
      p = *q ? q + 1 : q;
    } else {
      el += ch;
      p++;
    }
  }
  emit(true);
  return list.finish();
}

int32_t vormaSplitBodyLines(const char* text, char*** out) {
  if (refused(text, out, 0)) return 0;
  Collector list(out, 0);
  std::string item;
  auto emit = [&] {
    size_t start = 0;
    while (start < item.size() && isblankortab(item[start])) start++;
    item.erase(0, start);
    trimright(item, false);
    if (!item.empty()) list.emit(item);
    item.clear();
  };
  const char* p = text;
  int32_t depth = 0;
  while (*p) {
    char ch = *p;
    if (depth == 0) {
      if (ch == '\n' || (ch == '\r' && p[1] == '\n')) {
        emit();
        p += (ch == '\r') ? 2 : 1;
        continue;
      }
      if (ch == '{') {
        emit();
        depth = 1;
      } else {
        item += ch;
      }
    } else if (ch == '{') {
      depth++;
      item += ch;
    } else if (ch == '}') {
      if (--depth == 0) emit();
      else item += ch;
    } else {
      item += ch;
    }
    p++;
  }
  emit();
  return list.finish();
}
