// switch and on: branching on a value or on an index.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/interp/args.h"
#include "core/vars/setvar.h"
#include "core/eval/eval.h"
#include "core/expr/expr.h"
#include "commands/lang/flowmore.h"
#include "core/vars/vars.h"
#include "incw/encodings.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

namespace {


bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The "}" that closes the "{" at p, or the end of the text.
const char* brace_end(const char* p) {
  int32_t depth = 1;
  for (++p; *p; ++p) {
    if (*p == '{') ++depth;
    else if (*p == '}' && --depth == 0) break;
  }
  return p;
}

// One item of a switch body starting at p (not a separator nor a "{"); p is
// left after it.
std::string body_item(const char*& p) {
  std::string item;
  if (*p == '"') {
    for (++p; *p && !(*p == '"' && p[-1] != '\\'); ++p) item += *p;
    if (*p) ++p;
  } else if (*p == '[') {
    int32_t depth = 0;
    for (; *p; ++p) {
      item += *p;
      if (*p == '[') {
        ++depth;
      } else if (*p == ']' && --depth == 0) {
        ++p;
        break;
      }
    }
  }
  while (*p && !separator(*p)) item += *p++;
  return item;
}

// Reads the items of a switch body in turn. stand(at, end) may take the
// inside of a braced item where it stands, answering true; add(item) gets
// every other item.
template <class Stand, class Add>
void split_body(const char* text, uint16_t keepempty, Stand stand, Add add) {
  auto put = [&](std::string item) {
    if (!item.empty()) add(std::move(item));
    else if (keepempty) add(std::string("{}"));
  };
  for (const char* p = text;;) {
    while (separator(*p)) ++p;
    if (!*p) break;
    if (*p == '{') {
      const char* end = brace_end(p);
      if (!stand(p + 1, end)) put(std::string(p + 1, end));
      p = *end ? end + 1 : end;
      continue;
    }
    put(body_item(p));
  }
}

// An item of the switch list: a text ending with a NUL, or a long braced body
// standing in the body word, which is scratch text (len bytes, no NUL).
struct Item {
  const char* text;
  size_t len;
  bool standing;
  bool is(const char* s) const { return !standing && std::strcmp(text, s) == 0; }
};

bool numeric(const char* s) { return isfloatstr(s) || isintstr(s); }

// Numbers compare by value, but only when both sides are numbers.
bool matches(const std::string& text, const std::string& value, bool glob, bool nocase) {
  const char* a = text.c_str();
  const char* b = value.c_str();
  if ((isfloatstr(a) || isfloatstr(b)) && numeric(a) && numeric(b)) return readreal(a) == readreal(b);
  if (isintstr(a) && isintstr(b)) return readint64(a) == readint64(b);
  if (glob) return wildmatch(b, a, nocase ? 1 : 0) != 0;
  return nocase ? strcasecmp(a, b) == 0 : text == value;
}

// Runs the chosen body; a body that leaves no result (or a failed bracket)
// answers the value itself.
int run_body(vormaInterp* interp, const Item& body, const std::string& value) {
  int code = VORMA_OK;
  if (body.len == 0 || body.is("{}")) {
    vormaSetResult(interp, "", 0);
  } else if (!body.standing) {
    code = queltEval(interp, body.text);
  } else {
    vormaInPlace end(body.text, body.len);
    code = queltEval(interp, end.ok() ? body.text : std::string(body.text, body.len).c_str());
  }
  if ((interp->lastbracketcode != 0 || interp->result.empty()) && !value.empty()) vormaSetResultStr(interp, value);
  return code == VORMA_RETURN ? VORMA_OK : code;
}

}  // namespace

int32_t vormaSplitSwitchBody(const char* text, char*** out, uint16_t keepempty) {
  if (!text || !*text || !out || *out) return 0;
  std::vector<std::string> items;
  split_body(text, keepempty, [](const char*, const char*) { return false; },
             [&](std::string item) { items.push_back(std::move(item)); });
  int32_t n = static_cast<int32_t>(items.size());
  if (n == 0 || !makestrarray(out, n, 0)) return 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!appendstr(&(*out)[i], items[static_cast<size_t>(i)].c_str(), 0)) {
      freestrarray(out, n);
      return 0;
    }
  }
  return n;
}

int vormaCommandSwitch(vormaInterp* interp, int argc, char** argv, void*) {
  bool glob = false, nocase = false, evalmode = false, options = true;
  std::vector<const char*> counted;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (options) {
      static const char* const words[] = {"-exact", "-glob", "-nocase", "-eval", "--", nullptr};
      switch (queltWordIndex(w, words)) {
        case 0: glob = evalmode = false; continue;
        case 1: glob = true, evalmode = false; continue;
        case 2: nocase = true; continue;
        case 3: evalmode = true, glob = false; continue;
        case 4: options = false; continue;
        default: break;
      }
    }
    counted.push_back(w);
  }
  // The words themselves, or the items of the body word: copies, but for
  // long bodies standing in a body word that is scratch text.
  std::vector<Item> list;
  std::deque<std::string> owned;
  if (counted.size() <= 2) {
    if (counted.size() < 2) {
      vormaSetResult(interp, "", 0);
      queltError(interp, "switch: Invalid argument count");
      return VORMA_ERROR;
    }
    const char* text = counted[1];
    bool scratch = *text && vormaInScratch(text, std::strlen(text));
    split_body(
        text, 1,
        [&](const char* at, const char* end) {
          auto len = static_cast<size_t>(end - at);
          if (!scratch || list.size() % 2 == 0 || len < vormaInPlaceFrom) return false;
          list.push_back(Item{at, len, true});
          return true;
        },
        [&](std::string item) {
          owned.push_back(std::move(item));
          list.push_back(Item{owned.back().c_str(), owned.back().size(), false});
        });
  } else {
    if ((counted.size() - 1) % 2) return vormaWrongArgs(interp, argc, argv);
    for (size_t i = 1; i < counted.size(); ++i) list.push_back(Item{counted[i], std::strlen(counted[i]), false});
  }
  const std::string value = counted[0];
  if (vormaSetVarChecked(interp, argv[0], "this", value.c_str())) return VORMA_ERROR;
  if (list.size() % 2) {
    queltError(interp, "%s: Error: Odd number of switch argument pairs (%i)", argv[0],
                     static_cast<int>(list.size()));
    return VORMA_ERROR;
  }
  const size_t pairs = list.size() / 2;
  bool fallthrough = false;
  for (size_t k = 0; k < pairs; ++k) {
    // A pattern is never left standing.
    const char* pattern = list[2 * k].text;
    const Item& body = list[2 * k + 1];
    if (strcasecmp(pattern, "default") == 0) {
      if (k + 1 < pairs) {
        vormaSetResult(interp, "", 0);
        vormaSetErrorMsg(interp, "switch: default statement must appear last at level %i in %s\n", vormaCurrentLevel(interp),
                         vormaCurrentProcName(interp));
        return VORMA_ERROR;
      }
      if (body.len == 0 || body.is("{}")) {
        vormaSetResult(interp, "", 0);
        return VORMA_OK;
      }
      return run_body(interp, body, value);
    }
    std::string text;  // what the value is compared with; empty never matches
    if (glob) {
      text = pattern;
    } else if (pattern[0] == '$' && pattern[1]) {
      if (vormaVar* v = queltGetVar(interp, pattern + 1, -1)) text = v->value;
    } else if (!body.is("-")) {
      if (evalmode) {
        char* out = nullptr;
        int32_t rc = vormaEvalExpression(interp, pattern, &out);
        if (out) text = out;
        freestr(&out);
        if (rc == VORMA_ERROR) return VORMA_ERROR;
      } else {
        text = pattern;
      }
    } else if (value == pattern && k + 1 < pairs) {
      // An exact match falls through: the next pattern becomes the value.
      list[2 * k + 2] = Item{value.c_str(), value.size(), false};
    }
    bool match = fallthrough ||
                 (!text.empty() && interp->lastbracketcode == 0 && matches(text, value, glob, nocase));
    if (!match) continue;
    if (body.is("-")) {
      fallthrough = true;
      continue;
    }
    return run_body(interp, body, value);
  }
  vormaSetResult(interp, "", 0);
  queltError(interp, "switch: No matching case for '%s'", value.c_str());
  return VORMA_ERROR;
}

int vormaCommandOn(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t index = readint32(argv[1]);
  if (index < 1) index = 1;
  int64_t at = index + 1;  // body k is word k + 1
  const char* body = nullptr;
  if (at < argc) {
    if (std::strcmp(argv[at], "-default") != 0) body = argv[at];
    else if (at + 2 < argc) body = argv[at + 2];
    else if (at + 1 < argc) body = argv[at + 1];
    // "-default" as the last word has no body: out of range.
  }
  if (!body) {
    for (int i = argc - 2; i >= 3 && !body; --i)
      if (std::strcmp(argv[i], "-default") == 0) body = argv[i + 1];
    if (!body) {
      queltError(interp,
                       "%s: Jump %s out of range (%i case) and no default case was found)",
                       argv[0], argv[1], argc - 2);
      return VORMA_ERROR;
    }
  }
  if (vormaSetVarChecked(interp, argv[0], "this", argv[1])) return VORMA_ERROR;
  if (!*body) return VORMA_OK;
  return queltEval(interp, body);
}
