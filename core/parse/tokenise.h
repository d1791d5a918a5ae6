// The tokeniser: cuts script text into tokens without copying.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

enum vormaTokenType : int32_t {
  TOK_STR = 0,     // word piece
  TOK_LIT = 1,     // braced literal (or a lone "$")
  TOK_CMD = 2,     // inside of a bracketed command
  TOK_VAR = 3,     // variable name after "$"
  TOK_SEP = 4,     // blanks and TABs between words
  TOK_EOL = 5,     // line end or ";"
  TOK_EOF = 6,     // nothing more
  TOK_EXPAND = 9,  // "{*}" marker
};

struct vormaParser {
  const char* text = nullptr;
  const char* p = nullptr;       // next character to read
  int32_t len = 0;               // characters left from p
  const char* start = nullptr;   // first character of the token
  const char* end = nullptr;     // last character of the token (inclusive)
  int32_t type = TOK_EOL;
  int32_t insidequote = 0;
  int32_t hassubscript = 0;
  const char* substart = nullptr;  // first character after "("
  const char* subend = nullptr;    // the closing ")"
  int32_t sublen = 0;
};

void vormaInitParser(vormaParser* p, const char* text);
// Same with an explicit length (text need not be NUL-terminated).
void vormaInitParserLen(vormaParser* p, const char* text, int32_t len);
// 0 with the next token in the fields, or 1 for a syntax error; then start is
// the "$" or "{" of the failing token and the position is left where it was.
int vormaTokenise(vormaParser* p);
int vormaParseEol(vormaParser* p);
int vormaParseCommand(vormaParser* p);
int vormaParseVar(vormaParser* p);
int vormaParseBrace(vormaParser* p);
int vormaParseString(vormaParser* p);
int vormaParseComment(vormaParser* p);

// The ends of the brackets in a text, found in one pass: while one lives, a
// bracketed command inside that text is not scanned again for its end, so
// brackets nested in brackets cost linear time, not a scan of the rest of
// the text at every level. The text must not change while it lives (the
// evaluator already holds to that for a text it evaluates).
class vormaBracketEnds {
 public:
  // Texts from this long are worth the pass.
  static constexpr int32_t kWorthFrom = 4096;

  vormaBracketEnds(const char* text, int32_t len);
  ~vormaBracketEnds();
  vormaBracketEnds(const vormaBracketEnds&) = delete;
  vormaBracketEnds& operator=(const vormaBracketEnds&) = delete;

  static bool any() { return live_ != nullptr; }
  // Whether a live one holds the ends of the brackets at at.
  static bool covers(const char* at);
  // The end of the bracket opening at open, as a scan up to limit would
  // find it: 1 closed at *close, 2 unclosed, 0 not known.
  static int known(const char* open, const char* limit, const char** close);

 private:
  const char* lo_;
  const char* hi_;
  std::vector<std::pair<int32_t, int32_t>> at_;  // offsets of "[" and its "]" (-1: none), by "["
  const vormaBracketEnds* outer_;
  static const vormaBracketEnds* live_;
};
