// Token streams of script texts, kept by their exact text: bodies of
// procedures and loops are evaluated again and again, and tokenising is a
// pure function of the text.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/parse/tokenise.h"

// The parser state after one vormaTokenise call, as offsets into the text.
struct vormaTokenSnap {
  int32_t rc;        // the tokeniser's answer (1: syntax error)
  int32_t type;
  int32_t insidequote;
  int32_t hassubscript;
  int32_t pos;       // offset of the next character to read
  int32_t start;     // offset of the token's first character (-1: none)
  int32_t end;       // offset of its last character
  int32_t substart, subend, sublen;
  // Separators are not kept: the token after one carries this mark, and
  // the evaluator takes a separator as the previous token's type.
  int32_t sepbefore;
};

// What the evaluator does to the parser after an expand marker, so that the
// next token sees the right previous type: before a double quote the marker
// is an empty word piece, else a separator.
inline void vormaAfterExpand(vormaParser* p) {
  p->type = (p->len > 0 && *p->p == '"') ? TOK_STR : TOK_SEP;
}

using vormaTokenStream = std::shared_ptr<const std::vector<vormaTokenSnap>>;

// The token stream of a text, from the cache or made now; null when the
// text is not worth keeping (too long). The caller's reference keeps the
// stream alive while the cache starts afresh under a nested evaluation.
vormaTokenStream vormaCachedTokens(const char* text, int32_t len);
// The token stream of a text, made now.
std::vector<vormaTokenSnap> vormaTokenStreamOf(const char* text, int32_t len);
// Puts the parser into the state a snapshot records.
void vormaRestoreSnap(vormaParser* p, const char* text, int32_t len, const vormaTokenSnap& s);
