// A list's split kept beside its text as the value's reading, so that a walk
// over an unchanged list splits it once. An element that is a run of the
// text's own bytes is kept as its place (8 bytes); only one that is not (it
// lost bytes inside, such as quotes or a TAB, or gained some, such as a
// bracket section's braces) is a copy. Two rules: vormaListSplit with empty elements kept (lindex, llength,
// lassign, lrand, lsearch, foreach) and TclTokenised3 (lrange and most list
// commands).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/interp/value.h"

struct vormaListReading : vormaReading {
  explicit vormaListReading(int32_t k) : vormaReading(k) {}
  // An element's bytes at..at+len of the text, or (len kCopied) copies[at].
  struct Span {
    uint32_t at;
    uint32_t len;
  };
  static constexpr uint32_t kCopied = UINT32_MAX;
  std::vector<Span> spans;
  std::vector<std::string> copies;
  // Indexed rule: a closing quote is directly followed by CR or LF.
  bool lineend = false;
  // Indexed rule: the split ended on the last byte of an element, outside
  // braces and quotes; a blank and more text appended then split on their
  // own, after these elements.
  bool clean_end = false;
  // Indexed rule: the bytes the split read (the text up to its first NUL).
  size_t read_to = 0;

  size_t size() const { return spans.size(); }
  std::string_view at(const char* text, size_t i) const {
    const Span& s = spans[i];
    if (s.len == kCopied) return copies[s.at];
    return std::string_view(text + s.at, s.len);
  }
};

struct vormaListIndexed : vormaListReading {
  static constexpr int32_t kKind = VR_LIST_INDEXED;
  vormaListIndexed() : vormaListReading(kKind) {}
};
struct vormaListMain : vormaListReading {
  static constexpr int32_t kKind = VR_LIST_MAIN;
  vormaListMain() : vormaListReading(kKind) {}
};

// The splits into a reading (beside the splitters they follow, in
// listsplit.cpp); r starts empty.
void vormaListReadIndexed(const char* text, vormaListReading& r);
void vormaListReadMain(const char* text, vormaListReading& r);

// A list as one rule splits it: the value's kept reading, else one made and
// kept on the value, else (a plain text) one of its own. A kept reading is
// read in place, valid only until the next command runs or script is
// evaluated: detach() first to keep the split across that.
class vormaList {
 public:
  template <class R>
  static vormaList of(const char* text, const vormaValue* v);

  size_t size() const { return r_->size(); }
  std::string_view operator[](size_t i) const { return r_->at(base(), i); }
  std::string element(size_t i) const { return std::string((*this)[i]); }
  bool lineend() const { return r_->lineend; }
  // Makes the split this list's own, holding the value's text.
  void detach();

 private:
  vormaList() = default;
  const char* base() const { return held_ ? held_->data() : text_; }
  const char* text_ = "";
  const vormaValue* v_ = nullptr;
  const vormaListReading* r_ = nullptr;
  std::unique_ptr<vormaListReading> own_;
  std::unique_ptr<vormaValue> held_;
};

// Word i of a running handler call as a list (its value's reading when the
// evaluator handed it as a value, else a split of argv[i]).
vormaList vormaListIndexedWord(char** argv, int i);
vormaList vormaListMainWord(char** argv, int i);
inline vormaList vormaListIndexedText(const char* text) { return vormaList::of<vormaListIndexed>(text, nullptr); }

// Appends added to a value, keeping its indexed reading extended when that
// is exactly the split of the new text (else the reading goes).
void vormaListAppend(vormaValue& v, std::string_view added);
