// The list splitters. Elements are gathered as std::string and copied into
// the caller's strarray once, at the end, so any element length works.
#include "core/parse/listsplit.h"

#include <cstring>
#include <string>
#include <string_view>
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

  void emit(std::string_view element) {
    count_++;
    if (!countonly_) items_.emplace_back(element);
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

// The element being gathered: a run of the text while every byte added
// follows the last one there, else a text of its own.
class Gathered {
 public:
  bool empty() const { return owned_ ? own_.empty() : len_ == 0; }
  void add(const char* from, size_t n) {
    if (n == 0) return;
    if (!owned_) {
      if (len_ == 0) {
        at_ = from;
        len_ = n;
        return;
      }
      if (from == at_ + len_) {
        len_ += n;
        return;
      }
      own();
    }
    own_.append(from, n);
  }
  void put(char c) {
    if (!owned_) own();
    own_ += c;
  }
  void trim_right() {
    if (owned_) trimright(own_, true);
    else
      while (len_ > 0 && isspaceorline(at_[len_ - 1])) len_--;
  }
  // Where the element lies (null when it is a text of its own), and its bytes.
  const char* at() const { return owned_ || len_ == 0 ? nullptr : at_; }
  std::string_view view() const { return owned_ ? std::string_view(own_) : std::string_view(at_, len_); }
  void clear() {
    owned_ = false;
    own_.clear();
    at_ = nullptr;
    len_ = 0;
  }

 private:
  void own() {
    own_.assign(at_ ? at_ : "", len_);
    owned_ = true;
  }
  const char* at_ = nullptr;
  size_t len_ = 0;
  bool owned_ = false;
  std::string own_;
};

// The rules of TclTokenised3: emit(el, place) for each element in turn,
// place telling where it lies when it is the whole inside of a pair of
// braces.
template <class Emit>
void tokenised3_each(const char* text, Emit emit) {
  Gathered el;
  vormaListPlace place;
  auto done = [&] {
    emit(el, place);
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
      if (!inquote) done();  // "" is an empty element
      continue;
    }
    if (ch == '\r' && p[1] == '\n') {
      if (!el.empty()) done();
      p += 2;
      continue;
    }
    if (ch == '\r' || ch == '\n') {  // a lone line end never splits
      p++;
      continue;
    }
    if (ch == '\\') {  // kept escaped, not unescaped; a final backslash stays
      size_t n = p[1] ? 2 : 1;
      el.add(p, n);
      p += n;
      continue;
    }
    if (inquote) {
      el.add(p++, 1);
      continue;
    }
    if (ch == '{') {
      const char* q = closing(p, '{', '}');
      if (el.empty()) place = vormaListPlace{static_cast<int32_t>(p + 1 - text), static_cast<int32_t>(q - p - 1)};
      el.add(p + 1, static_cast<size_t>(q - p - 1));
      done();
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
        el.put('{');
        el.add(p, static_cast<size_t>(q + 1 - p));
        el.put('}');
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
    const char* run = p;
    while (*p && !isspaceorline(*p)) p += (*p == '\\' && p[1]) ? 2 : 1;
    el.add(run, static_cast<size_t>(p - run));
    if (!el.empty()) done();
    if (*p) p++;
  }
  el.trim_right();
  if (!el.empty()) done();
}

// TclTokenised3; places, when given, gets each element's place, and braced
// elements at least uncopied long are left where they lie.
int32_t tokenised3(const char* text, char*** out, uint16_t countonly, size_t uncopied,
                   std::vector<vormaListPlace>* places) {
  if (refused(text, out, countonly)) return 0;
  Collector list(out, countonly);
  tokenised3_each(text, [&](const Gathered& el, const vormaListPlace& place) {
    if (!places) {
      list.emit(el.view());
    } else if (place.at >= 0 && static_cast<size_t>(place.len) >= uncopied) {
      list.emit_uncopied();
      places->push_back(place);
    } else {
      list.emit(el.view());
      places->push_back(place);
    }
  });
  return list.finish();
}

}  // namespace

void vormaTokenised3Runs(const char* text, void (*fn)(void* context, const char* at, std::string_view element),
                         void* context) {
  if (!text) return;
  tokenised3_each(text, [&](const Gathered& el, const vormaListPlace&) { fn(context, el.at(), el.view()); });
}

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
