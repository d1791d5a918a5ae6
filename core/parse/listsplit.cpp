// The list splitters. Elements are gathered as std::string and copied into
// the caller's strarray once, at the end, so any element length works.
#include "core/parse/listsplit.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/interp/interp.h"
#include "incw/heapstr.h"
#include "platform/console.h"

namespace {

bool isblankortab(char c) { return c == ' ' || c == '\t'; }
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

class Collector {
 public:
  Collector(char*** out, uint16_t countonly) : out_(out), countonly_(countonly != 0) {}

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
int32_t tokenised3(const char* text, char*** out, uint16_t countonly, size_t uncopied,
                   std::vector<vormaListPlace>* places) {
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  std::string el;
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
      el += *p++;
      if (*p) el += *p++;
      continue;
    }
    if (inquote) {
      el += *p++;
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
        el.append(p + 1, q);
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
        std::string section(p, q + 1);
        el += '{';
        el += section;
        el += '}';
        if (vormaDebugOn) {
          std::string line = "TclTokenised3() added square bracket sect '" + section + "'\r\n";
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
      if (*p == '\\' && p[1]) el += *p++;
      el += *p++;
    }
    if (!el.empty()) emit();
    if (*p) p++;
  }
  trimright(el, true);
  if (!el.empty()) emit();
  return list.finish();
}

}  // namespace

int32_t TclTokenised3(const char* text, char*** out, uint16_t countonly) {
  return tokenised3(text, out, countonly, 0, nullptr);
}

int32_t vormaTokenised3Places(const char* text, char*** out, size_t uncopied, std::vector<vormaListPlace>& places) {
  places.clear();
  return tokenised3(text, out, 0, uncopied, &places);
}

int32_t vormaListSplit(const char* text, char*** out, int32_t* lineend, uint16_t countonly,
                       uint16_t keepempty) {
  if (lineend) *lineend = 0;
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  const char* p = text;
  while (isspaceorline(*p)) p++;
  const char* end = p + std::strlen(p);
  while (end > p && isspaceorline(end[-1])) end--;

  std::string el;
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
      if (depth > 0) el += ch;
      depth++;
    } else if (!inquote && ch == '}' && depth > 0) {
      depth--;
      if (depth > 0) el += ch;
    } else if (depth == 0 && !inquote && (ch == ' ' || ch == '\r' || ch == '\n')) {
      if (prev != ' ' && prev != '\r' && prev != '\n') {
        // A blank always ends an element, even an empty one; a line end
        // only a non-empty one unless empty ones are kept.
        if (ch == ' ' || !el.empty() || keepempty) list.emit(el);
        el.clear();
        started = false;
      }
    } else {
      el += ch;
    }
    prev = ch;
  }
  if (!el.empty() || (keepempty && started)) list.emit(el);
  return list.finish();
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
