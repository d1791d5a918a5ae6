// Searching and comparing (instr, strstr, rinstr, strstrr, strchr,
// charcount, cmp, index, lastchar, extract), cutting (stripto, striptor,
// strto, strtor) and splitting (chartok, strtok, strsplit).
#include "commands/values/strsearch_cmds.h"

#include <cstring>
#include <string>

#include "commands/values/strvars.h"
#include "core/interp/wordtext.h"
#include "core/vars/arrays.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

namespace {

// Option words must match whole and in their exact case, so "-NOCASE" is not taken for "-nocase".
bool is_word(const char* w, const char* option) { return std::strcmp(w, option) == 0; }

// The text a -var word names: a plain variable's value (its bytes are
// followed by a NUL, as every word's are). A missing variable and one of
// another kind are reported.
bool var_text(vormaInterp* interp, char** argv, const char* name, std::string_view* text) {
  vormaVar* v = queltGetVar(interp, name, -1);
  if (!v) {
    queltError(interp, "%s: Variable '%s' not found", argv[0], name);
    return false;
  }
  if (!queltIsPlain(v)) {
    queltError(interp, "%s: Variable '%s', object type %s not handled", argv[0], name, vormaVarTypeName(v->type));
    return false;
  }
  *text = v->value;
  return true;
}

// ---- searching and comparing ---------------------------------------------

int instr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = false;
  int64_t start = 1;
  for (int i = 3; i < argc; ++i) {
    if (is_word(argv[i], "-nocase"))
      nocase = true;
    else
      start = readint32(argv[i]);
  }
  if (start < 1) start = 1;
  size_t len = vormaWordText(argv, 1).size();
  if (static_cast<size_t>(start - 1) >= len) return queltAnswer(interp, "0");
  const char* from = argv[1] + start - 1;
  return queltAnswerInt(interp, nocase ? strifind(from, argv[2]) : strfind(from, argv[2]));
}

// strstr and its reverse forms: TEXT SEARCH ?-nocase? ?-var?.
int find_text(vormaInterp* interp, int argc, char** argv, bool last) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  std::string_view text = vormaWordText(argv, 1), search = vormaWordText(argv, 2);
  if (queltHasOption(argc, argv, 3, "-var") &&
      (!var_text(interp, argv, argv[1], &text) || !var_text(interp, argv, argv[2], &search)))
    return VORMA_ERROR;
  int32_t pos = last ? (nocase ? strrifind(text.data(), search.data()) : strrfind(text.data(), search.data()))
                     : (nocase ? strifind(text.data(), search.data()) : strfind(text.data(), search.data()));
  return queltAnswerInt(interp, pos);
}

int strstr_handler(vormaInterp* interp, int argc, char** argv, void*) { return find_text(interp, argc, argv, false); }
int rinstr_handler(vormaInterp* interp, int argc, char** argv, void*) { return find_text(interp, argc, argv, true); }

int strchr_handler(vormaInterp* interp, int argc, char** argv, void*) {
  char c = argv[2][0];
  if (!c) return queltAnswer(interp, "0");
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  return queltAnswerInt(interp, nocase ? charipos(argv[1], c) : charpos(argv[1], c));
}

int charcount_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = argc > 3 && is_word(argv[3], "-nocase");
  return queltAnswerInt(interp, nocase ? setcounti(argv[1], argv[2]) : setcount(argv[1], argv[2]));
}

// Both sides must hold at least n characters, as there is no check for an end here; cmp_handler
// makes sure of it. With n = 0 the texts count as equal.
bool same_chars(const char* a, const char* b, size_t n, bool nocase) {
  for (size_t i = 0; i < n; ++i)
    if (nocase ? lowerchar(a[i]) != lowerchar(b[i]) : a[i] != b[i]) return false;
  return true;
}

int cmp_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  vormaVar* v = queltGetVar(interp, argv[1], -1);
  std::string_view text = queltIsPlain(v) ? std::string_view(v->value) : std::string_view(argv[1]);
  std::string_view search = argv[2];
  int64_t length = static_cast<int64_t>(std::min(vormaWordText(argv, 1).size(), search.size()));
  int64_t start = 1;
  if (argc > 3 && !is_word(argv[3], "-nocase")) {
    start = readint32(argv[3]);
    if (start < 1) {
      queltAnswer(interp, "0");
      return queltError(interp, "%s: Bad start index %s", argv[0], argv[3]);
    }
  }
  if (argc > 4 && !is_word(argv[4], "-nocase")) {
    length = readint32(argv[4]);
    if (length < 1) {
      queltAnswer(interp, "0");
      return queltError(interp, "%s: Bad compare length %s", argv[0], argv[4]);
    }
  }
  if (length > static_cast<int64_t>(search.size())) length = static_cast<int64_t>(search.size());
  size_t from = static_cast<size_t>(start - 1);
  bool equal = from < text.size() && text.size() - from >= static_cast<size_t>(length) &&
               same_chars(text.data() + from, search.data(), static_cast<size_t>(length), nocase);
  return queltAnswer(interp, equal ? "1" : "0");
}

int index_handler(vormaInterp* interp, int argc, char** argv, void*) {
  std::string_view text = vormaWordText(argv, 1);
  if (queltHasOption(argc, argv, 3, "-var")) {
    vormaVar* v = queltGetVar(interp, argv[1], -1);
    if (queltIsPlain(v) && !v->value.empty()) text = v->value;
  }
  int64_t n = readint32(argv[2]);
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) >= text.size()) return queltAnswer(interp, "");
  return queltAnswer(interp, text.substr(static_cast<size_t>(n), 1));
}

int lastchar_handler(vormaInterp* interp, int argc, char** argv, void*) {
  std::string_view text = vormaWordText(argv, 1);
  return queltAnswer(interp, text.empty() ? text : text.substr(text.size() - 1));
}

int extract_handler(vormaInterp* interp, int argc, char** argv, void*) {
  bool from_var = false, nocase = false;
  int64_t offset = 0;
  for (int i = 3; i < argc; ++i) {
    if (is_word(argv[i], "-var"))
      from_var = true;
    else if (is_word(argv[i], "-nocase"))
      nocase = true;
    else if (is_word(argv[i], "-offset") && i + 1 < argc)
      offset = std::max<int64_t>(0, readint32(argv[++i]));
  }
  std::string_view text = vormaWordText(argv, 1);
  if (from_var && !var_text(interp, argv, argv[1], &text)) return VORMA_ERROR;
  const char* set = argv[2];
  size_t from = std::min(static_cast<size_t>(offset), text.size()), to = from;
  while (to < text.size() && text[to] && (nocase ? charipos(set, text[to]) : charpos(set, text[to]))) ++to;
  if (to > from) return queltAnswer(interp, text.substr(from, to - from));
  return queltAnswer(interp, argc > 3 && argv[3][0] != '-' ? argv[3] : "");
}

// ---- cutting -------------------------------------------------------------

// stripto and striptor: TOKEN TEXT ?-var? ?-nocase? ?-remove?.
int strip_token(vormaInterp* interp, int argc, char** argv, bool last) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  bool remove = queltHasOption(argc, argv, 3, "-remove");
  std::string_view text = vormaWordText(argv, 2);
  if (queltHasOption(argc, argv, 3, "-var") && !var_text(interp, argv, argv[2], &text)) return VORMA_ERROR;
  const char* token = argv[1];
  size_t tl = std::strlen(token);
  int32_t pos = last ? (nocase ? strrifind(text.data(), token) : strrfind(text.data(), token))
                     : (nocase ? strifind(text.data(), token) : strfind(text.data(), token));
  if (pos == 0) return queltAnswer(interp, text);
  size_t at = static_cast<size_t>(pos - 1);
  std::string_view t = text;
  if (!last) return queltAnswer(interp, t.substr(remove ? at + tl : at));
  if (remove && at == 0) return queltAnswer(interp, text);
  return queltAnswer(interp, t.substr(0, remove ? at : at + tl));
}

int stripto_handler(vormaInterp* interp, int argc, char** argv, void*) { return strip_token(interp, argc, argv, false); }
int striptor_handler(vormaInterp* interp, int argc, char** argv, void*) { return strip_token(interp, argc, argv, true); }

// strto and strtor: TEXT SET ?-nocase? ?-var? and -right or -left.
int cut_at_set(vormaInterp* interp, int argc, char** argv, bool last) {
  bool nocase = queltHasOption(argc, argv, 3, "-nocase");
  bool other_side = queltHasOption(argc, argv, 3, last ? "-left" : "-right");
  std::string_view text = vormaWordText(argv, 1);
  if (queltHasOption(argc, argv, 3, "-var") && !var_text(interp, argv, argv[1], &text)) return VORMA_ERROR;
  const char* set = argv[2];
  if (!*set) return queltAnswer(interp, text);
  int32_t pos = last ? (nocase ? setripos(text.data(), set) : setrpos(text.data(), set))
                     : (nocase ? setipos(text.data(), set) : setpos(text.data(), set));
  if (pos == 0) return queltAnswer(interp, "");
  std::string_view t = text;
  size_t at = static_cast<size_t>(pos - 1);
  bool after = last != other_side;
  return queltAnswer(interp, after ? t.substr(at + 1) : t.substr(0, at));
}

int strto_handler(vormaInterp* interp, int argc, char** argv, void*) { return cut_at_set(interp, argc, argv, false); }
int strtor_handler(vormaInterp* interp, int argc, char** argv, void*) { return cut_at_set(interp, argc, argv, true); }

// ---- splitting -----------------------------------------------------------

// Stores the pieces as elements "0", "1", ... of the array; the count stored.
int store_pieces(vormaInterp* interp, const char* array, char** pieces, int32_t count) {
  int code = VORMA_OK;
  int32_t stored = 0;
  for (; stored < count; ++stored) {
    if (queltArraySet(interp, array, std::to_string(stored).c_str(), pieces[stored], 0, 0, 0) != 0) {
      code = VORMA_ERROR;
      break;
    }
  }
  freestrarray(&pieces, count);
  queltAnswerInt(interp, stored);
  return code;
}

// A variable that does not exist yet passes, since queltRefuseConst finds nothing constant in a
// null one.
bool array_writable(vormaInterp* interp, char** argv, const char* array) {
  return !queltRefuseConst(interp, argv[0], array, queltGetVar(interp, array, -1));
}

int chartok_handler(vormaInterp* interp, int argc, char** argv, void*) {
  if (!array_writable(interp, argv, argv[3])) return VORMA_ERROR;
  char** pieces = nullptr;
  int32_t n = splitchars(argv[1], &pieces, argv[2], queltHasOption(argc, argv, 4, "-nocase") ? 1 : 0);
  return store_pieces(interp, argv[3], pieces, n);
}

int strtok_handler(vormaInterp* interp, int argc, char** argv, void*) {
  if (!array_writable(interp, argv, argv[3])) return VORMA_ERROR;
  char** pieces = nullptr;
  bool nocase = argc > 4 && is_word(argv[4], "-nocase");
  int32_t n = nocase ? splitstri(argv[1], &pieces, argv[2]) : splitstr(argv[1], &pieces, argv[2], 0);
  return store_pieces(interp, argv[3], pieces, n);
}

int strsplit_handler(vormaInterp* interp, int argc, char** argv, void*) {
  const char* sep = argc > 2 ? argv[2] : "{}\" ";
  const char* name = argc > 3 ? argv[3] : nullptr;
  if (name && !array_writable(interp, argv, name)) return VORMA_ERROR;
  char** pieces = nullptr;
  int32_t n = splitstr(argv[1], &pieces, sep, 0);
  if (n <= 0) return VORMA_ERROR;
  std::string list;
  for (int32_t i = 0; i < n; ++i) {
    if (i) list += ' ';
    bool brace = std::strchr(pieces[i], ' ') != nullptr;
    if (brace) list += '{';
    list += pieces[i];
    if (brace) list += '}';
  }
  freestrarray(&pieces, n);
  queltAnswer(interp, list);
  return name && vormaSetVar(interp, name, list.c_str(), -1) != 0 ? VORMA_ERROR : VORMA_OK;
}

const vormaCommandEntry kCommands[] = {
    {"charcount", queltGuarded<charcount_handler>, 3},
    {"chartok", queltGuarded<chartok_handler>, 4},
    {"cmp", queltGuarded<cmp_handler>, 3},
    {"extract", queltGuarded<extract_handler>, 3},
    {"index", queltGuarded<index_handler>, 3},
    {"instr", queltGuarded<instr_handler>, 3},
    {"lastchar", queltGuarded<lastchar_handler>, 2},
    {"rinstr", queltGuarded<rinstr_handler>, 3},
    {"strchr", queltGuarded<strchr_handler>, 3},
    {"stripto", queltGuarded<stripto_handler>, 3},
    {"striptor", queltGuarded<striptor_handler>, 3},
    {"strsplit", queltGuarded<strsplit_handler>, 2},
    {"strstr", queltGuarded<strstr_handler>, 3},
    {"strstrr", queltGuarded<rinstr_handler>, 3},
    {"strto", queltGuarded<strto_handler>, 3},
    {"strtok", queltGuarded<strtok_handler>, 4},
    {"strtor", queltGuarded<strtor_handler>, 3},
};

}  // namespace

VORMA_STARTUP void vormaRegisterStringSearchCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
