// Pieces the preprocessor's passes share: the output stage, the macro table
// and the private interpreter of one run.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/interp/interp.h"
#include "incw/containers.h"

namespace vormapre {

constexpr int32_t kStageSize = 32768;
constexpr size_t kMaxWord = 1024;  // a macro word is looked up by this many characters

// Output text collected through one stage of kStageSize bytes.
class Stage {
 public:
  ~Stage() { std::free(text_); }
  void put(char c) {
    stage_[fill_++] = c;
    if (fill_ >= kStageSize) flush();
  }
  void put(std::string_view s) {
    for (char c : s) put(c);
  }
  // The text so far, now owned by the caller; the stage starts again empty.
  char* take();
  bool empty() const { return fill_ == 0 && !text_; }

 private:
  void flush();
  char* text_ = nullptr;
  char stage_[kStageSize + 1] = {};
  int32_t fill_ = 0;
};

struct TransparentHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The macro table: the ordered list that #deflist shows and the decomposition
// receives, with a hashed copy so a word is found in one look-up.
class Macros {
 public:
  Macros();
  void set(const std::string& name, const std::string& value);
  void remove(const std::string& name);
  // The value of the macro named by the first kMaxWord characters of word.
  const std::string* find(std::string_view word) const;
  int32_t count() const { return list.count(); }
  // __LINE__ is set to line before every attempt to substitute.
  void set_line(int32_t line);

  KeyValueList list;

 private:
  std::unordered_map<std::string, std::string, TransparentHash, std::equal_to<>> values_;
  int32_t lengths_[kMaxWord + 1] = {};  // how many names have each length
  int32_t line_ = -1;                   // the value __LINE__ holds, -1 unknown
};

// Replaces each word of text that names a macro by its value, one level.
// find answers the value's text or null.
template <typename Find>
std::string expand_words(std::string_view text, Find find) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of(" \t{}[]()';", i);
    if (j == std::string_view::npos) j = text.size();
    if (j > i) {
      std::string_view word = text.substr(i, j - i);
      const char* value = find(word);
      if (value) out += value;
      else out += word;
    }
    if (j < text.size()) out += text[j++];
    i = j;
  }
  if (!out.empty() && out.front() == '"') out.erase(0, 1);
  if (!out.empty() && out.back() == '"') out.pop_back();
  return out;
}

// The private interpreter of one run, made on first use; while it exists it
// is _pglobal_interp and autoexec is off. Both come back when it goes.
class PrivateInterp {
 public:
  PrivateInterp() = default;
  PrivateInterp(const PrivateInterp&) = delete;
  PrivateInterp& operator=(const PrivateInterp&) = delete;
  ~PrivateInterp();
  vormaInterp* get();

 private:
  vormaInterp* interp_ = nullptr;
  vormaInterp* saved_ = nullptr;
  int32_t saved_autoexec_ = 0;
};

// What the rewrite pass needs to know of the first.
struct RewriteInput {
  const char* text;      // the first pass's output (never null)
  bool braces;           // "{" may start a rewrite (the first pass did not end inside a quote)
  int32_t line;          // the line reported in messages
  Macros* macros;
  PrivateInterp* interp;
};

// Rewrites the calc and expr calls of in.text into out. Answers 0, -13 for a
// failed precedence pass, or 1 for any other failure (reported).
int32_t rewrite_calls(const RewriteInput& in, Stage& out);

}  // namespace vormapre
