// The operator table: which texts are the operators of an infix expression
// and how many operands each takes, with the character classes of the
// expression's readers. The expression engine reads its operators through
// it as it goes, the precedence pass as it rewrites a text, so neither calls
// the other for them. Inline: the engine reads an operator per operation.
#pragma once
#include <cstdint>

#include "incw/heapstr.h"

namespace vormaops {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Character classes of the operator readers, one lookup each.
enum : uint8_t { C_OPSTART = 1, C_FOLLOWER = 2, C_ARITY = 4, C_OPERAND = 8, C_NEGATIVE = 16, C_SPECIAL = 32 };

struct Classes {
  uint8_t of[256] = {};
  constexpr Classes() {
    for (const char* p = "~^+-/*%&|<>=!?,"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_OPSTART;
    for (const char* p = "+-&|<>=*"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_FOLLOWER;
    for (const char* p = "-^+/*%&|<>=!"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_ARITY;
    for (int c = 0; c < 256; ++c) {
      bool digit = c >= '0' && c <= '9', lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
      if (digit || lower || upper || c == '.' || c == '$' || c == '_' || c == ':') of[c] |= C_OPERAND;
      if (digit || lower || c == '.' || c == '$' || c == '_') of[c] |= C_NEGATIVE;
    }
    // What the evaluator would not hand on unchanged inside one word.
    for (const char* p = " \t\r\n;\"$[]\\{}"; *p; ++p) of[static_cast<unsigned char>(*p)] |= C_SPECIAL;
    of[0] |= C_SPECIAL;
  }
};
inline constexpr Classes classes;

inline bool in_set(char c, uint8_t set) { return (classes.of[static_cast<unsigned char>(c)] & set) != 0; }

// The operator at p (blanks and TABs before it passed over), read no further
// than end; its start, or null.
inline const char* read_operator(const char* p, const char* end, char* op, int32_t* length) {
  op[0] = 0;
  *length = 0;
  while (p < end && is_blank(*p)) ++p;
  if (p >= end || !*p) return nullptr;
  char c = p[0], n = p + 1 < end ? p[1] : '\0';
  if (in_set(c, C_OPSTART)) {
    char a = c, b = 0;  // the operator's text
    int32_t len = 1;
    if (c == '*' && n == '*') {
      b = '*', len = 2;
    } else if (c == '/' || c == '%' || c == '*') {
      if (n == '=') b = '=', len = 2;
    } else if (in_set(n, C_FOLLOWER)) {
      if ((c == '+' && n == '-') || (c == '-' && n == '+')) a = '-', len = 2;
      else if (c == '-' && n == '-') a = '-';
      else if (c == '+' && n == '+') a = '+';
      else if (n != '-') b = n, len = 2;
    }
    op[0] = a, op[1] = b, op[2] = 0;
    *length = len;
    return p;
  }
  if (p + 2 < end && is_blank(p[2])) {
    char a = lowerchar(c), b = lowerchar(n);
    static const char words[][3] = {"eq", "ge", "gt", "ne", "le", "lt"};
    for (const char* w : words)
      if (a == w[0] && b == w[1]) {
        op[0] = c, op[1] = n, op[2] = 0;
        *length = 2;
        return p;
      }
  }
  return nullptr;
}

}  // namespace vormaops

// Reads the operator at the start of text (blanks and TABs passed over) into
// op (at least 5 bytes) and its length in characters into *length. Returns op
// when an operator was found, else null (also for a null text or buffer).
char* vormaGetOperator(const char* text, char* op, int32_t* length);

// Arity of an operator text: 1, 2 or 3, or 0 for no operator.
int32_t vormaOperatorArity(const char* text);
