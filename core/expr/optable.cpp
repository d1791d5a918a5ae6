#include "core/expr/optable.h"

#include <cstring>

using namespace vormaops;

char* vormaGetOperator(const char* text, char* op, int32_t* length) {
  if (!text || !op) return nullptr;
  int32_t len = 0;
  const char* at = read_operator(text, text + std::strlen(text), op, &len);
  if (length) *length = len;
  return at ? op : nullptr;
}

int32_t vormaOperatorArity(const char* text) {
  if (!text) return 0;
  while (is_blank(*text)) ++text;
  char c = text[0];
  if (!c) return 0;
  char n = text[1];
  if (in_set(c, C_ARITY)) {
    if (n == '*') return 2;
    if (n == '+') return 1;
    if (c == '!' && n != '=') return 1;
    return 2;
  }
  if (c == '~' || c == ',') return 1;
  if (c == '?') return 3;
  if (n) {
    char a = lowerchar(c), b = lowerchar(n);
    static const char words[][3] = {"eq", "ge", "gt", "ne", "le", "lt"};
    for (const char* w : words)
      if (a == w[0] && b == w[1]) return 2;
  }
  return 0;
}
