// Tokeniser: token types, texts and subscripts for the tricky spellings, and
// a random-bytes run that checks termination, the end tokens and bounds.
#include "core/parse/tokenise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Drives the tokeniser over text and checks both what it yields and where its pointers end up. The
// table tests turn each token into a short string through describe and compare whole lists. The
// exhaustive and random tests give each text to checkBounded, which watches the parser's position
// after every step. The last group records how single brackets scan, then repeats the scans while
// a vormaBracketEnds object for the same buffer is alive and expects identical results.
std::string shown(const char* s, const char* last) {
  std::string out;
  // last is inclusive, so an empty token, whose end lies one before its start, prints nothing. A
  // null start prints nothing either.
  for (const char* c = s; c && c <= last; ++c) {
    switch (*c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += *c;
    }
  }
  return out;
}

// One token as a type letter and its text: S piece, L literal, C command,
// V variable (with "(subscript)"), _ separator, E end of line, F end of text,
// X expand; "ERR" for a syntax error.
std::string describe(const vormaParser& p) {
  // The token type is used directly as an index, so the letters must stay in the order of the type
  // values. A "?" in a result means a type that no table row expects.
  static const char letters[] = "SLCV_EF??X";
  std::string out(1, letters[p.type]);
  out += "'" + shown(p.start, p.end) + "'";
  // subend lies one past the subscript while end is the last character of the name, hence the - 1.
  // The flag is tested rather than the length, so that "$a()" still shows its empty pair of
  // brackets.
  if (p.type == TOK_VAR && p.hassubscript)
    out += "(" + shown(p.substart, p.subend - 1) + ")";
  return out;
}

std::vector<std::string> tokens(const std::string& text) {
  vormaParser p;
  // The length form is used, so a zero byte inside text would not cut it short.
  vormaInitParserLen(&p, text.data(), static_cast<int32_t>(text.size()));
  std::vector<std::string> out;
  // The guard turns a tokeniser that never reaches the end into a failed comparison instead of a
  // hanging test.
  for (int guard = 0; guard < 1000; ++guard) {
    if (vormaTokenise(&p) != 0) {
      out.push_back("ERR");
      break;
    }
    out.push_back(describe(p));
    if (p.type == TOK_EOF) break;
  }
  return out;
}

struct Case {
  // Read up to its terminator, as it is turned into a std::string for tokens; texts with a zero
  // byte are left to the generated tests.
  const char* text;
  std::vector<std::string> want;
};

// Each row lists every token up to F or ERR. The line end before F is there even without a newline
// and is then empty, while an empty text gives F alone. Quotes are dropped from a quoted word,
// which leaves empty pieces around a variable: "$x" in quotes gives S'', V'x', S''. Braces around
// a variable name stay in its text. Inside a command, a quote hides a brace but not a closing
// bracket, so [a "]" b] ends at the first "]".
const Case cases[] = {
    // Words, separators and line ends.
    {"set a 1", {"S'set'", "_' '", "S'a'", "_' '", "S'1'", "E''", "F''"}},
    {"set a 1\n", {"S'set'", "_' '", "S'a'", "_' '", "S'1'", "E'\\n'", "F''"}},
    {"a\tb \r\n c", {"S'a'", "_'\\t'", "S'b'", "E' \\r\\n '", "S'c'", "E''", "F''"}},
    {"a\n\n;; \n b", {"S'a'", "E'\\n\\n;; \\n '", "S'b'", "E''", "F''"}},
    {"a ; b", {"S'a'", "_' '", "E'; '", "S'b'", "E''", "F''"}},
    {"", {"F''"}},
    {"  a", {"E'  '", "S'a'", "E''", "F''"}},
    // Comments: only where a command may start.
    {"# only a comment", {"F''"}},
    {"# c\nx", {"E'\\n'", "S'x'", "E''", "F''"}},
    {"  # c", {"E'  '", "F''"}},
    {"a;#c\nb", {"S'a'", "E';'", "E'\\n'", "S'b'", "E''", "F''"}},
    {"a #c", {"S'a'", "_' '", "S'#c'", "E''", "F''"}},
    {"# c \\\nx", {"E'\\n'", "S'x'", "E''", "F''"}},
    {"a; # c\nb", {"S'a'", "E'; '", "E'\\n'", "S'b'", "E''", "F''"}},
    {"a \n\t# c", {"S'a'", "E' \\n\\t'", "F''"}},
    // Braced literals.
    {"set a {x}{y}", {"S'set'", "_' '", "S'a'", "_' '", "L'x'", "L'y'", "E''", "F''"}},
    {"{a {b} c}d", {"L'a {b} c'", "S'd'", "E''", "F''"}},
    {"{}", {"L''", "E''", "F''"}},
    {"{a\\\\}b}", {"L'a\\\\'", "S'b}'", "E''", "F''"}},
    {"{a\\}b}", {"L'a\\}b'", "E''", "F''"}},
    {"{a \"}\" b}", {"L'a \"}\" b'", "E''", "F''"}},
    {"{a \"\\\\\" b} c", {"L'a \"\\\\\" b'", "_' '", "S'c'", "E''", "F''"}},
    {"{abc", {"L'abc'", "E''", "F''"}},
    {"a{b}", {"S'a{b}'", "E''", "F''"}},
    // Expand marker.
    {"{*}$x", {"X''", "V'x'", "E''", "F''"}},
    {"{*}{a b}", {"X''", "L'a b'", "E''", "F''"}},
    {"{*}[c]", {"X''", "C'c'", "E''", "F''"}},
    {"{*}", {"X''", "E''", "F''"}},
    {"{*} x", {"ERR"}},
    {"{*}\tx", {"ERR"}},
    // Variables.
    {"$a(b(c))", {"V'a'(b(c))", "E''", "F''"}},
    {"$a(", {"V'a'", "S'('", "E''", "F''"}},
    {"$a(x", {"V'a'", "S'(x'", "E''", "F''"}},
    {"$a()", {"V'a'()", "E''", "F''"}},
    {"${a}(x)", {"V'{a}'", "S'(x)'", "E''", "F''"}},
    {"${a b}c", {"V'{a b}'", "S'c'", "E''", "F''"}},
    {"${a{b}c}", {"V'{a{b}c}'", "E''", "F''"}},
    {"$b{z}", {"V'b{z}'", "E''", "F''"}},
    {"$b{z}(x)", {"V'b{z}'", "S'(x)'", "E''", "F''"}},
    {"$$a", {"V'$a'", "E''", "F''"}},
    {"$::a::b.c_1", {"V'::a::b.c_1'", "E''", "F''"}},
    {"$a:::b", {"V'a'", "S':::b'", "E''", "F''"}},
    {"$a:b", {"V'a'", "S':b'", "E''", "F''"}},
    {"$a\xe9z", {"V'a'", "S'\xe9z'", "E''", "F''"}},
    {"$a$b", {"V'a'", "V'b'", "E''", "F''"}},
    {"a$b", {"S'a'", "V'b'", "E''", "F''"}},
    {"$ x", {"L'$'", "_' '", "S'x'", "E''", "F''"}},
    {"x$", {"S'x'", "L'$'", "E''", "F''"}},
    {"$(", {"ERR"}},
    {"$)", {"ERR"}},
    {"$$(x)", {"ERR"}},
    {"$::(x)", {"ERR"}},
    {"${a", {"ERR"}},
    {"$a{b", {"ERR"}},
    // Commands.
    {"a[b]c", {"S'a'", "C'b'", "S'c'", "E''", "F''"}},
    {"[a [b] c]", {"C'a [b] c'", "E''", "F''"}},
    {"[a {]} b]", {"C'a {]} b'", "E''", "F''"}},
    {"[a \"]\" b]", {"C'a \"'", "S'\" b]'", "E''", "F''"}},
    {"[a \"{\" ]", {"C'a \"{\" '", "E''", "F''"}},
    {"[a \\] b]", {"C'a \\] b'", "E''", "F''"}},
    {"[abc", {"C'abc'", "E''", "F''"}},
    {"[]", {"C''", "E''", "F''"}},
    // Double quotes.
    {"\"a b\"c", {"S'a b'", "S'c'", "E''", "F''"}},
    {"a\"b c\"d", {"S'a\"b c'", "S'd'", "E''", "F''"}},
    {"\"a $x b\"", {"S'a '", "V'x'", "S' b'", "E''", "F''"}},
    {"\"$x\"", {"S''", "V'x'", "S''", "E''", "F''"}},
    {"\"a$\"", {"S'a$'", "E''", "F''"}},
    {"\"a[\"", {"S'a['", "E''", "F''"}},
    {"\"a;b\nc\"", {"S'a;b\\nc'", "E''", "F''"}},
    {"\"#a\"", {"S'#a'", "E''", "F''"}},
    {"\"a[b]c\"", {"S'a'", "C'b'", "S'c'", "E''", "F''"}},
    {"a(\"b c\")", {"S'a(\"b c\"'", "S')'", "E''", "F''"}},
    {"\"abc", {"S'abc'", "E''", "F''"}},
    {"{*}\"a b\"", {"X''", "S'a b'", "E''", "F''"}},
    // A lone "$" inside quotes leaves the quoted word open, so the next
    // quote closes it rather than opening another.
    {"\"$x$\" b", {"S''", "V'x'", "L'$'", "S''", "_' '", "S'b'", "E''", "F''"}},
    {"\"[c]$\";x", {"S''", "C'c'", "L'$'", "S''", "E';'", "S'x'", "E''", "F''"}},
    {"\"$x$ {y}\"", {"S''", "V'x'", "L'$'", "S' {y}'", "E''", "F''"}},
    // Backslashes and line continuation.
    {"a\\ \\ b c", {"S'a\\ \\ b'", "_' '", "S'c'", "E''", "F''"}},
    {"\\$x", {"S'\\$x'", "E''", "F''"}},
    {"\"\\$x\\\"\"", {"S'\\$x\\\"'", "E''", "F''"}},
    {"\"\\q$x\"", {"S'\\q'", "V'x'", "S''", "E''", "F''"}},
    {"a \\\n b", {"S'a'", "_' '", "S'\\\\n'", "_' '", "S'b'", "E''", "F''"}},
    {"a\\\nb", {"S'a\\\\nb'", "E''", "F''"}},
    {"\"a\\\nb\"", {"S'a\\\\nb'", "E''", "F''"}},
    {"a\\", {"S'a\\'", "E''", "F''"}},
    {"\"a\\", {"S'a\\'", "E''", "F''"}},
    {"[a\\", {"C'a\\'", "E''", "F''"}},
    {"{a\\", {"L'a\\'", "E''", "F''"}},
};

TEST(Tokenise, CaseTable) {
  for (const Case& c : cases) {
    // The trace names the text in a failure, with its line breaks made visible.
    SCOPED_TRACE(std::string("text: ") + shown(c.text, c.text + std::strlen(c.text) - 1));
    EXPECT_EQ(tokens(c.text), c.want);
  }
}

TEST(Tokenise, NullAndTerminatedText) {
  vormaParser p;
  // A null text behaves as an empty one: the end of text comes at once, with no line end before
  // it.
  vormaInitParser(&p, nullptr);
  ASSERT_EQ(vormaTokenise(&p), 0);
  EXPECT_EQ(p.type, TOK_EOF);

  // The plain initialiser reads up to the terminator; the length form stops earlier.
  vormaInitParser(&p, "ab cd");
  EXPECT_EQ(p.len, 5);
  // The limit of 2 hides the space, so "ab" is followed by a line end and not by a separator.
  vormaInitParserLen(&p, "ab cd", 2);
  ASSERT_EQ(vormaTokenise(&p), 0);
  EXPECT_EQ(describe(p), "S'ab'");
  ASSERT_EQ(vormaTokenise(&p), 0);
  EXPECT_EQ(p.type, TOK_EOL);
}

TEST(Tokenise, SubscriptFieldsResetByNextToken) {
  vormaParser p;
  vormaInitParser(&p, "$a(k)x");
  ASSERT_EQ(vormaTokenise(&p), 0);
  EXPECT_EQ(p.hassubscript, 1);
  // The second token has no subscript, so values left over from "$a(k)" would show up in it.
  EXPECT_EQ(p.sublen, 1);
  ASSERT_EQ(vormaTokenise(&p), 0);
  EXPECT_EQ(describe(p), "S'x'");
  EXPECT_EQ(p.hassubscript, 0);
  EXPECT_EQ(p.sublen, 0);
}

// Feeds one text in an exactly sized heap block (no terminator) and checks
// that tokens stay inside it, each one moves on, and the text ends with an
// end of line followed by the end of text.
void checkBounded(const std::string& bytes) {
  size_t n = bytes.size();
  // The block has exactly n bytes, so a sanitizer build reports a read of even one byte beyond the
  // text. One byte is asked for when n is 0, as malloc(0) may return null.
  char* buf = static_cast<char*>(std::malloc(n ? n : 1));
  std::memcpy(buf, bytes.data(), n);
  const char* lim = buf + n;
  vormaParser p;
  vormaInitParserLen(&p, buf, static_cast<int32_t>(n));
  // The type set by the initialiser counts as the previous token. For an empty text the first
  // token is already the end, so the check below needs the parser to start out as TOK_EOL.
  int32_t prevtype = p.type;
  bool ended = false;
  // Each token takes at least one byte except the closing line end and the end of text, so n + 2
  // calls are enough. Running out of rounds leaves ended false.
  for (size_t i = 0; i <= n + 2; ++i) {
    const char* before = p.p;
    if (vormaTokenise(&p) != 0) {
      // After a syntax error start must still point at a character of the text, so that a message
      // can refer to it.
      ASSERT_TRUE(p.start >= buf && p.start < lim);
      ended = true;
      break;
    }
    ASSERT_TRUE(p.p >= buf && p.p <= lim);
    // len is what remains from p on, so the two have to move together.
    ASSERT_EQ(p.p + p.len, lim);
    ASSERT_TRUE(p.start >= buf && p.start <= lim);
    // end is inclusive: start - 1 stands for an empty token, and lim itself is never reached.
    ASSERT_TRUE(p.end >= p.start - 1 && p.end < lim);
    if (p.type == TOK_VAR && p.hassubscript) {
      // The closing bracket is part of the text, so subend stays below lim. In "$a(k)" end is at
      // offset 1, substart at 3 and subend at 4, which gives a sublen of 1.
      ASSERT_TRUE(p.substart > p.end && p.subend < lim);
      ASSERT_EQ(p.subend - p.substart, p.sublen);
    }
    if (p.type == TOK_EOF) {
      ASSERT_EQ(p.p, lim);
      ASSERT_EQ(prevtype, TOK_EOL);
      // Asking again after the end must repeat the end of text and not fail.
      ASSERT_EQ(vormaTokenise(&p), 0);
      ASSERT_EQ(p.type, TOK_EOF);
      ended = true;
      break;
    }
    // Only the closing line end may be produced without moving on, and only when the parser
    // already stood at the limit. Any other token that stays in place would loop for ever.
    if (p.p == lim && before == lim) ASSERT_EQ(p.type, TOK_EOL);
    else ASSERT_GT(p.p, before);
    prevtype = p.type;
  }
  EXPECT_TRUE(ended);
  std::free(buf);
}

TEST(Tokenise, ShortTextsOverSpecialCharacters) {
  static const char alphabet[] = {'$', '{', '}', '[', ']', '(', ')', '"', '\\', ';', '#',
                                  '*', ':', ' ', '\t', '\n', '\r', 'a', '\xe9', '\0'};
  // The list is made of single characters with no added terminator, so sizeof counts exactly the
  // 20 entries, the zero byte among them.
  const size_t k = sizeof alphabet;
  std::string s;
  for (size_t len = 0; len <= 4; ++len) {
    size_t total = 1;
    for (size_t i = 0; i < len; ++i) total *= k;
    for (size_t code = 0; code < total; ++code) {
      s.assign(len, ' ');
      // code is read as a number in base k, lowest digit first, so every text of this length comes
      // up once. With k = 20 and length 2, code 23 gives digits 3 and 1, which is "[{".
      for (size_t i = 0, c = code; i < len; ++i, c /= k) s[i] = alphabet[c % k];
      checkBounded(s);
      // A failed ASSERT only leaves checkBounded, so the caller has to stop by itself and name the
      // text.
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "text: " << shown(s.data(), s.data() + s.size() - 1);
        return;
      }
    }
  }
}

TEST(Tokenise, RandomBytes) {
  // The fixed seed gives the same generator sequence in each run, so a reported round can be
  // repeated.
  std::mt19937 gen(20240517);
  std::uniform_int_distribution<int> length(0, 80), byte(0, 255), pick(0, 3);
  static const char special[] = "${}[]()\"\\;#*: \t\n\r";
  std::string s;
  for (int round = 0; round < 20000; ++round) {
    s.resize(static_cast<size_t>(length(gen)));
    // Three of four picks come from the special characters, without the terminator of that string.
    // The fourth may be any byte, zero included.
    for (char& c : s)  // mostly the characters the tokeniser looks at
      c = pick(gen) ? special[byte(gen) % (sizeof special - 1)] : static_cast<char>(byte(gen));
    checkBounded(s);
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

// The command token at every "[" of text, up to every limit from the next
// character on, scanned as it comes.
struct CommandToken {
  int rc;
  const char* start;
  const char* end;
  const char* p;
  // The pointers are compared as addresses, so two tokens are equal only if they come from the
  // same buffer.
  bool operator==(const CommandToken&) const = default;
};

CommandToken command_at(const char* open, const char* limit) {
  vormaParser p;
  // open must point at the "[" itself, since the command parser is called directly, without
  // vormaTokenise choosing it. limit cuts the text, which makes unclosed brackets out of closed
  // ones.
  vormaInitParserLen(&p, open, static_cast<int32_t>(limit - open));
  int rc = vormaParseCommand(&p);
  return CommandToken{rc, p.start, p.end, p.p};
}

// With the ends of the brackets found beforehand, every bracket must end
// where a scan of its own ends it: quotes, braces, escapes and unclosed
// brackets included, from any limit.
void ends_agree(const std::string& text) {
  const char* t = text.data();
  const char* e = t + text.size();
  // All plain scans have to be recorded before ends is built, as command_at takes no table and
  // would otherwise be compared with itself. For "[a]" there are three entries, for the limits 1,
  // 2 and 3.
  std::vector<CommandToken> scanned;
  for (const char* q = t; q < e; ++q)
    if (*q == '[')
      for (const char* lim = q + 1; lim <= e; ++lim) scanned.push_back(command_at(q, lim));
  vormaBracketEnds ends(t, static_cast<int32_t>(text.size()));
  EXPECT_TRUE(vormaBracketEnds::covers(t) || text.empty());
  // k walks through scanned, so these loops must visit brackets and limits in the same order as
  // those that filled it.
  size_t k = 0;
  for (const char* q = t; q < e; ++q) {
    if (*q != '[') continue;
    for (const char* lim = q + 1; lim <= e; ++lim, ++k)
      ASSERT_TRUE(command_at(q, lim) == scanned[k]) << shown(t, e - 1) << " at " << (q - t) << " up to " << (lim - t);
  }
}

TEST(Tokenise, BracketEndsFoundOnceAgreeWithTheScan) {
  for (const char* text : {"[a [b [c] d] e]", "[a \"[b {\" ] } ]", "[x {[} ] y]", "[a \\] b] [c",
                           "[a \"x [b\" c] d]", "{[a]} [b {c]} d] \\[e]", "[[[[", "]][[]]", "[a \\"})
    ends_agree(text);
  std::mt19937 gen(20260614);
  // Six of the 13 characters are brackets, so nested and unbalanced ones turn up often even in
  // texts of at most 23 characters.
  static const char alphabet[] = "[[[]]]{}\"\\ ab";
  std::string s;
  for (int round = 0; round < 3000 && !::testing::Test::HasFatalFailure(); ++round) {
    s.resize(gen() % 24);
    for (char& c : s) c = alphabet[gen() % (sizeof alphabet - 1)];
    ends_agree(s);
  }
  // Each ends object lives only as long as its ends_agree call, so nothing may remain registered
  // for a buffer that is gone.
  EXPECT_FALSE(vormaBracketEnds::any());
}

}  // namespace
