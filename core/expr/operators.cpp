// Operator commands. These run for every operator of every expression, so
// the common path reads its numbers in place, formats into a reused text and
// hands the result over with one copy.
#include "core/expr/operators.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "core/vars/arrays.h"
#include "core/eval/eval.h"
#include "core/vars/setvar.h"
#include "core/interp/args.h"
#include "core/interp/cmdtable.h"
#include "core/interp/wordtext.h"
#include "core/expr/realmemo.h"
#include "core/vars/structs.h"
#include "core/vars/vars.h"
#include "incw/numtext.h"

namespace {


bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// ---- Results ----

// Reused for every result, so that formatting allocates nothing once it has
// grown. The interpreter runs on one thread.
std::string scratch_text;

std::string& scratch() {
  scratch_text.clear();
  return scratch_text;
}

int set_text(vormaInterp* interp, const std::string& text) {
  vormaSetResult(interp, text.data(), static_cast<int32_t>(text.size()));
  return VORMA_OK;
}

// Number results are written straight into the result: the same text and
// length as vormaSetResult would store, without the copy.
__attribute__((noinline)) int set_wide_int(vormaInterp* interp, int64_t v) {
  std::string& r = interp->result.fresh();
  appendint64(r, v);
  interp->resultlen = static_cast<int32_t>(r.size());
  return VORMA_OK;
}

// One- and two-digit values, the usual counters and answers, are written
// here without the general writer's call and copy.
__attribute__((noinline)) int set_short_int(vormaInterp* interp, int64_t v, uint64_t u) {
  std::string& r = interp->result.fresh();
  // A cleared text holds at least its local room: these never grow it.
  if (r.capacity() < 3) __builtin_unreachable();
  if (v < 0) r.push_back('-');
  if (u >= 10) r.push_back(static_cast<char>('0' + u / 10));
  r.push_back(static_cast<char>('0' + u % 10));
  interp->resultlen = static_cast<int32_t>(r.size());
  return VORMA_OK;
}

inline int set_int(vormaInterp* interp, int64_t v) {
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return u < 100 ? set_short_int(interp, v, u) : set_wide_int(interp, v);
}

// The unsigned decimal form; the number-text writers have only the signed one.
int set_uint(vormaInterp* interp, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  vormaSetResult(interp, buf, static_cast<int32_t>(r.ptr - buf));
  return VORMA_OK;
}

// The int64 format, or the unsigned one.
int set_int_as(vormaInterp* interp, uint64_t v, bool is_unsigned) {
  return is_unsigned ? set_uint(interp, v) : set_int(interp, static_cast<int64_t>(v));
}

int set_real(vormaInterp* interp, double v) {
  std::string& r = interp->result.fresh();
  double reading = appendrealread(r, v);
  // The next operation usually reads this text back.
  vormaRememberReal(r.data(), r.size(), reading);
  interp->resultlen = static_cast<int32_t>(r.size());
  return VORMA_OK;
}

__attribute__((always_inline)) inline int set_truth(vormaInterp* interp, bool v) {
  interp->result.fresh().push_back(v ? '1' : '0');
  interp->resultlen = 1;
  return VORMA_OK;
}

// ---- Readings ----

// The literal reading; a bad "&" literal counts as 0.
int64_t literal(const char* w) {
  int64_t v = 0;
  parseint64(nullptr, w, &v);
  return v;
}

// Shifts defined for every count: a count of 64 or more shifts everything
// out (all sign bits for the arithmetic shift right).
int64_t shift_left(int64_t v, uint64_t n) {
  return n >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << n);
}
int64_t shift_right_arith(int64_t v, uint64_t n) { return v >> (n >= 64 ? 63 : n); }
uint64_t shift_right_logical(int64_t v, uint64_t n) {
  return n >= 64 ? 0 : static_cast<uint64_t>(v) >> n;
}

// ---- Arithmetic and logic ----

// The division messages answer "0"; the exception reports leave the result.
int division_by_zero(vormaInterp* interp, const char* kind, const char* a, const char* b) {
  queltError(interp, "%s division by zero (%s / %s)", kind, a, b);
  vormaSetResult(interp, "0", 1);
  return VORMA_ERROR;
}

int math_failure(const char* name, const char* detail) {
  vormaReportException(name, detail);
  return VORMA_ERROR;
}

enum MathOp { M_NONE, M_ADD, M_SUB, M_MUL, M_DIV, M_POW, M_SHR, M_SHL, M_MOD, M_AND, M_OR, M_XOR, M_LAND, M_LOR };

MathOp math_op(const char* w) {
  char c = w[0], d = c ? w[1] : 0;
  if (!d) {
    switch (c) {
      case '+': return M_ADD;
      case '-': return M_SUB;
      case '*': return M_MUL;
      case '/': return M_DIV;
      case '%': return M_MOD;
      case '&': return M_AND;
      case '|': return M_OR;
      case '^': return M_XOR;
      default: return M_NONE;
    }
  }
  if (w[2] || c != d) return M_NONE;
  switch (c) {
    case '*': return M_POW;
    case '>': return M_SHR;
    case '<': return M_SHL;
    case '&': return M_LAND;
    case '|': return M_LOR;
    default: return M_NONE;
  }
}

// a - q*b with the quotient truncated toward zero; where that quotient no
// longer fits 64 bits the exact remainder is the answer.
double real_remainder(double a, double b) {
  double q = std::trunc(a / b);
  if (q > -9223372036854775808.0 && q < 9223372036854775808.0)
    return a - static_cast<double>(static_cast<int64_t>(q)) * b;
  return std::fmod(a, b);
}

// x and y as vormaRealOperand read them.
int math_real(vormaInterp* interp, MathOp op, int argc, char** argv, double x, double y) {
  const char* a = argv[1];
  const char* b = argv[2];
  double r = 0;
  switch (op) {
    case M_ADD: r = x + y; break;
    case M_SUB: r = x - y; break;
    case M_MUL:
      // Whole numbers this large lose digits in a double product; the exact
      // product is kept while its whole part fits 64 bits.
      if (x >= 2147483647.0 && y >= 2147483647.0) {
        BigProduct p;
        if (bigmul(x, y, &p)) return set_text(interp, bigmultext(p));
      }
      r = x * y;
      break;
    case M_DIV:
      if (y == 0.0) return division_by_zero(interp, "Float", a, b);
      r = x / y;
      break;
    case M_MOD:
      if (y == 0.0) return math_failure(argv[0], "Division by zero");
      r = real_remainder(x, y);
      break;
    case M_POW: r = std::pow(x, y); break;
    // The logic operators combine the integer parts of the words.
    case M_AND:
    case M_LAND: r = static_cast<double>(readint64(a) & readint64(b)); break;
    case M_OR:
    case M_LOR: r = static_cast<double>(readint64(a) | readint64(b)); break;
    case M_XOR: r = static_cast<double>(readint64(a) ^ readint64(b)); break;
    case M_SHR:
      r = static_cast<double>(shift_right_arith(readint64(a), static_cast<uint64_t>(readint64(b)) & 0xFF));
      break;
    case M_SHL:
      r = static_cast<double>(shift_left(readint64(a), static_cast<uint64_t>(readint64(b)) & 0xFF));
      break;
    case M_NONE: return vormaWrongArgs(interp, argc, argv);
  }
  return set_real(interp, r);
}

int math_int(vormaInterp* interp, MathOp op, int argc, char** argv, int64_t x, int64_t y) {
  const char* a = argv[1];
  const char* b = argv[2];
  uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  switch (op) {
    case M_ADD: return set_int(interp, static_cast<int64_t>(ux + uy));
    case M_SUB: return set_int(interp, static_cast<int64_t>(ux - uy));
    case M_MUL: return set_int(interp, static_cast<int64_t>(ux * uy));
    case M_DIV:
      if (y == 0) return division_by_zero(interp, "Integer", a, b);
      // The minimum divided by -1 wraps to itself.
      return set_int(interp, y == -1 ? static_cast<int64_t>(0 - ux) : x / y);
    case M_MOD:
      if (y == 0) return math_failure(argv[0], "Division by zero");
      return set_int(interp, y == -1 ? 0 : x % y);
    case M_LAND: return set_truth(interp, x && y);
    case M_LOR: return set_truth(interp, x || y);
    case M_AND: return set_int(interp, x & y);
    case M_OR: return set_int(interp, x | y);
    case M_XOR: return set_int(interp, x ^ y);
    case M_SHL:
    case M_SHR: {
      if (y < 0) return math_failure(argv[0], "Negative shift argument");
      int32_t width = argc > 3 && argv[3] ? readint32(argv[3]) : 0;
      if (op == M_SHL) {
        switch (width) {
          case 8: return set_int(interp, y < 8 ? ((x & 0xFF) << y) & 0xFF : 0);
          case 16: return set_int(interp, y < 16 ? shift_left(x, uy) & 0xFFFF : 0);
          case 32: return set_int(interp, y < 32 ? static_cast<uint32_t>(shift_left(x, uy)) : 0);
          default: return set_int(interp, shift_left(x, uy % 256));
        }
      }
      switch (width) {
        case 8: return set_int(interp, shift_right_arith(x, uy) & 0xFF);
        case 16: return set_int(interp, shift_right_arith(x, uy) & 0xFFFF);
        case 32: return set_int(interp, static_cast<uint32_t>(shift_right_arith(x, uy)));
        default: return set_int(interp, static_cast<int64_t>(shift_right_logical(x, uy % 256)));
      }
    }
    case M_POW: {
      int64_t r = pow64(x, static_cast<int32_t>(static_cast<uint32_t>(uy)));
      if (r == INT64_MIN) return math_failure(argv[0], "** Math overflow");
      return set_int(interp, r);
    }
    case M_NONE: break;
  }
  return vormaWrongArgs(interp, argc, argv);
}

// ---- Relational comparison ----

const char* unbraced(const char* w) { return w[0] == '{' && w[1] == '}' && !w[2] ? "" : w; }

template <class T>
int order(T x, T y) {
  return x < y ? -1 : (y < x ? 1 : 0);
}

// ---- String comparison ----

unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Byte order of at most n bytes, as unsigned characters, ASCII case folded
// when asked.
int compare_text(const char* a, const char* b, size_t n, bool nocase) {
  auto pa = reinterpret_cast<const unsigned char*>(a);
  auto pb = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = nocase ? fold(pa[i]) : pa[i];
    unsigned char cb = nocase ? fold(pb[i]) : pb[i];
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
  return 0;
}

// compare_text of two words when either is a value, whose length is known:
// the other is read no further than one byte past it, and equal lengths are
// compared with memcmp. a and b are the words' texts or "" for an empty word.
int compare_words(char** argv, const char* a, const char* b, size_t n, bool nocase) {
  const vormaValue* va = a == argv[1] ? vormaWordValue(argv, 1) : nullptr;
  const vormaValue* vb = b == argv[2] ? vormaWordValue(argv, 2) : nullptr;
  if (!va && !vb) return compare_text(a, b, n, nocase);
  size_t la = va ? vormaTextLength(*va) : 0, lb = vb ? vormaTextLength(*vb) : 0;
  if (!va) la = strnlen(a, lb + 1);
  if (!vb) lb = strnlen(b, la + 1);
  std::string_view x(a, std::min(la, n)), y(b, std::min(lb, n));
  size_t common = std::min(x.size(), y.size());
  int r = nocase ? compare_text(x.data(), y.data(), common, true) : std::memcmp(x.data(), y.data(), common);
  if (r) return r < 0 ? -1 : 1;
  return order(x.size(), y.size());
}

// "{}" and a word of two double quotes stand for the empty text.
bool empty_word(const char* w) {
  return (w[0] == '{' && w[1] == '}' && !w[2]) || (w[0] == '"' && w[1] == '"' && !w[2]);
}

enum Relation { R_NONE, R_EQ, R_NE, R_LT, R_GT, R_LE, R_GE };

bool holds(Relation r, int ord) {
  switch (r) {
    case R_EQ: return ord == 0;
    case R_NE: return ord != 0;
    case R_LT: return ord < 0;
    case R_GT: return ord > 0;
    case R_LE: return ord <= 0;
    case R_GE: return ord >= 0;
    case R_NONE: break;
  }
  return false;
}

Relation relational_op(const char* w) {
  char c = w[0], d = c ? w[1] : 0;
  if (d && w[2]) return R_NONE;
  switch (c) {
    case '>': return !d ? R_GT : d == '=' ? R_GE : R_NONE;
    case '<': return !d ? R_LT : d == '=' ? R_LE : R_NONE;
    case '=': return d == '=' ? R_EQ : R_NONE;
    case '!': return d == '=' ? R_NE : R_NONE;
    default: return R_NONE;
  }
}

// The relation of a string-comparison word and its form: 0 plain, 'i' the
// case-blind form, 'n' the length form.
Relation text_op(const char* w, char* form) {
  *form = 0;
  size_t n = std::strlen(w);
  if (n == 3) {
    if (w[2] != 'i' && w[2] != 'n') return R_NONE;
    *form = w[2];
  } else if (n != 2) {
    return R_NONE;
  }
  Relation r = R_NONE;
  if (w[0] == 'e' && w[1] == 'q') r = R_EQ;
  else if (w[0] == 'n' && w[1] == 'e') r = R_NE;
  else if (w[0] == 'l' && w[1] == 't') r = R_LT;
  else if (w[0] == 'g' && w[1] == 't') r = R_GT;
  else if (w[0] == 'l' && w[1] == 'e') r = R_LE;
  else if (w[0] == 'g' && w[1] == 'e') r = R_GE;
  // Only equality has a length form.
  if (*form == 'n' && r != R_EQ && r != R_NE) return R_NONE;
  return r;
}

// ---- Assignments ----

// The variable that refuses a write through var: a constant or a typed
// variable, var itself or along its link chain; null when the write may go
// ahead. A link to an array element writes the element.
const vormaVar* refuser(const vormaVar* var) {
  const vormaVar* v = var;
  for (int steps = 0; v && steps < 4096; ++steps) {
    if (v->is_constant || v->type != VT_AUTO) return v;
    const vormaVar* t = v->parent;
    if (t && t->type == VT_ARRAY && !v->subscript.empty()) return t->is_constant ? t : nullptr;
    v = t;
  }
  return nullptr;
}

// Reports the refusal as assignment does; true when refused.
bool refused(vormaInterp* interp, const char* command, const char* name, const vormaVar* var) {
  const vormaVar* r = refuser(var);
  if (!r) return false;
  queltError(interp, "%s: Variable '%s', object type '%s' not handled", command, name,
                   r->is_constant ? "const" : vormaVarTypeName(r->type));
  return true;
}

// Replaces the value and carries it along the link chain.
void store(vormaVar* var, std::string_view text) {
  var->value = text;
  var->changed = 1;
  vormaPropagateLinks(var);
}

// Formats into the reused text (int64 or unsigned format) and answers it.
// The same text into buf; answers its length.
size_t int_chars(uint64_t v, bool is_unsigned, char (&buf)[24]) {
  auto r = is_unsigned ? std::to_chars(buf, buf + sizeof buf, v)
                       : std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v));
  return static_cast<size_t>(r.ptr - buf);
}

const std::string& int_text(uint64_t v, bool is_unsigned) {
  char buf[24];
  scratch_text.assign(buf, int_chars(v, is_unsigned, buf));
  return scratch_text;
}

enum CombiOp { C_NONE, C_MUL, C_ADD, C_SUB, C_DIV, C_AND, C_OR, C_XOR };

CombiOp combi_op(const char* w) {
  if (!w[0] || w[1] != '=' || w[2]) return C_NONE;
  switch (w[0]) {
    case '*': return C_MUL;
    case '+': return C_ADD;
    case '-': return C_SUB;
    case '/': return C_DIV;
    case '&': return C_AND;
    case '|': return C_OR;
    case '^': return C_XOR;
    default: return C_NONE;
  }
}


bool numeric_chars(const char* s) { return isnumchars(s) || isnumstr(s); }

// Writes a member as `struct set` does; a refused write answers as the
// write did, else the answer is the text.
int put_field(vormaInterp* interp, const char* name, const std::string& text) {
  std::string kept = text;  // the write may report and so run script code
  char* words[] = {const_cast<char*>("set"), const_cast<char*>(name), kept.data(), nullptr};
  int code = vormaCommandStructPut(interp, 3, words, nullptr);
  return code != VORMA_OK ? code : set_text(interp, kept);
}

}  // namespace

// Every operation but the commonest, apart so that the commonest pays for
// none of its frame.
__attribute__((noinline)) static int math_general(vormaInterp* interp, int argc, char** argv) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  const char* name = argv[0];
  int64_t ix = 0, iy = 0;
  // Plain integers, the usual operands, are read once.
  bool plain = readplainint(argv[1], &ix) && readplainint(argv[2], &iy);
  double x = 0, y = 0;
  bool a_real = false, b_real = false;
  if (!plain) {
    a_real = vormaRealOperand(argv[1], &x);
    b_real = vormaRealOperand(argv[2], &y);
  }
  bool real = a_real || b_real;
  try {
    MathOp op = math_op(name);
    if (real) return math_real(interp, op, argc, argv, x, y);
    if (!plain) ix = literal(argv[1]), iy = literal(argv[2]);
    return math_int(interp, op, argc, argv, ix, iy);
  } catch (const std::exception& e) {
    vormaReportException(name, e.what());
  } catch (...) {
    vormaReportException(name, real ? "Float math error" : "Integer math error");
  }
  return VORMA_ERROR;
}

static int vormaCommandMath(vormaInterp* interp, int argc, char** argv, void*) {
  // + and - of two plain integers, the commonest operations, wrap as
  // math_int does; the rest tail-calls away so this pays for no frame.
  const char* name = argv[0];
  int64_t ix, iy;
  if (argc == 3 && (name[0] == '+' || name[0] == '-') && !name[1] && readplainint(argv[1], &ix) &&
      readplainint(argv[2], &iy)) {
    uint64_t ux = static_cast<uint64_t>(ix), uy = static_cast<uint64_t>(iy);
    return set_int(interp, static_cast<int64_t>(name[0] == '+' ? ux + uy : ux - uy));
  }
  return math_general(interp, argc, argv);
}

bool vormaIsMathHandler(vormaCommandProcType proc) { return proc == vormaCommandMath; }


__attribute__((noinline)) static int relational_general(vormaInterp* interp, int argc, char** argv) {
  Relation rel = relational_op(argv[0]);
  if (rel == R_NONE) return vormaWrongArgs(interp, argc, argv);
  const char* a = argv[1];
  const char* b = argv[2];
  int ka = numkind(a);
  int kb = ka ? numkind(b) : 0;
  int ord;
  if (!ka || !kb) {
    ord = compare_words(argv, unbraced(a), unbraced(b), SIZE_MAX, false);
  } else if (ka == 2 || kb == 2) {
    double x = ka == 2 ? readreal(a) : static_cast<double>(literal(a));
    double y = kb == 2 ? readreal(b) : static_cast<double>(literal(b));
    ord = order(x, y);
  } else if (queltHasOption(argc, argv, 3, "-unsigned")) {
    ord = order(static_cast<uint64_t>(literal(a)), static_cast<uint64_t>(literal(b)));
  } else {
    ord = order(literal(a), literal(b));
  }
  return set_truth(interp, holds(rel, ord));
}

// Two plain integers, the usual operands, here; the rest tail-calls away so
// this pays for no frame.
static int vormaCommandRelational(vormaInterp* interp, int argc, char** argv, void*) {
  int64_t ix, iy;
  if (argc == 3 && readplainint(argv[1], &ix) && readplainint(argv[2], &iy)) {
    Relation rel = relational_op(argv[0]);
    switch (rel) {
      case R_EQ: return set_truth(interp, ix == iy);
      case R_NE: return set_truth(interp, ix != iy);
      case R_LT: return set_truth(interp, ix < iy);
      case R_GT: return set_truth(interp, ix > iy);
      case R_LE: return set_truth(interp, ix <= iy);
      case R_GE: return set_truth(interp, ix >= iy);
      case R_NONE: break;
    }
  }
  return relational_general(interp, argc, argv);
}

int vormaCommandStrCompare(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc < 3) return vormaWrongArgs(interp, argc, argv);
  char form = 0;
  Relation rel = text_op(argv[0], &form);
  if (rel == R_NONE) return vormaWrongArgs(interp, argc, argv);
  // One pass over the words: empty-text words, the option, and the last
  // value word, whose place tells whether a length was given.
  const char* a = argv[1];
  const char* b = argv[2];
  bool nocase = false;
  int length_at = 0;
  for (int i = 1; i < argc; ++i) {
    if (empty_word(argv[i])) {
      if (i == 1) a = "";
      if (i == 2) b = "";
    } else if (same(argv[i], "-nocase")) {
      nocase = true;
    } else {
      length_at = i;
    }
  }
  if (length_at > 2) {
    if (form != 'n') return vormaWrongArgs(interp, argc, argv);
    // A 32-bit count, read as the shift and increment widths are.
    int32_t n = readint32(argv[length_at]);
    return set_truth(interp, holds(rel, compare_words(argv, a, b, n < 0 ? 0 : static_cast<size_t>(n), nocase)));
  }
  if (form == 'n' || (nocase && form == 'i')) return vormaWrongArgs(interp, argc, argv);
  return set_truth(interp, holds(rel, compare_words(argv, a, b, SIZE_MAX, nocase || form == 'i')));
}

static int vormaCommandNot(vormaInterp* interp, int argc, char** argv, void*) {
  bool is_unsigned = argc > 2 && queltHasOption(argc, argv, 2, "-unsigned");
  bool complement = same(argv[0], "~");
  if ((argc > 2 && !is_unsigned) || (!complement && !same(argv[0], "!")))
    return vormaWrongArgs(interp, argc, argv);
  const char* a = argv[1];
  if (!*a) return set_truth(interp, true);
  if (!isnumstr(a) && !(a[0] == '0' && a[1] == 'x' && ishexdigits(a + 2)))
    return queltError(interp, "%s: Invalid argument '%s' (expected a number)", argv[0], a);
  int64_t v = literal(a);
  if (!complement) return set_truth(interp, v == 0);
  return set_int_as(interp, ~static_cast<uint64_t>(v), is_unsigned);
}

static int queltCommandCombiMath(vormaInterp* interp, int argc, char** argv, void*) {
  const char* command = argv[0];
  const char* name = argv[1];
  CombiOp op = combi_op(command);
  bool is_unsigned = queltHasOption(argc, argv, 3, "-unsigned");
  vormaVar* var = vormaNamedVar(interp, name);
  if (var && refused(interp, command, name, var)) return VORMA_ERROR;
  const char* left = !var ? name : var->value.empty() ? "0" : var->value.c_str();
  const char* right = argv[2];
  const std::string* text;
  if (isfloatstr(left) || isfloatstr(right)) {
    double x = readreal(left), y = readreal(right), r = 0;
    switch (op) {
      case C_ADD: r = x + y; break;
      case C_SUB: r = x - y; break;
      case C_MUL: r = x * y; break;
      case C_DIV:
        if (y == 0.0) return queltError(interp, "%s: Division by zero", command);
        r = x / y;
        break;
      default: return queltError(interp, "%s: Unhandled float operator", command);
    }
    std::string& t = scratch();
    appendreal(t, r);
    text = &t;
  } else {
    int64_t x = readint64(left), y = readint64(right);
    uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y), r = 0;
    switch (op) {
      case C_ADD: r = ux + uy; break;
      case C_SUB: r = ux - uy; break;
      case C_MUL: r = ux * uy; break;
      case C_DIV:
        if (y == 0) return queltError(interp, "%s: Division by zero", command);
        // Signed: the minimum divided by -1 wraps to itself.
        r = is_unsigned ? ux / uy : y == -1 ? 0 - ux : static_cast<uint64_t>(x / y);
        break;
      case C_AND: r = ux & uy; break;
      case C_OR: r = ux | uy; break;
      case C_XOR: r = ux ^ uy; break;
      case C_NONE: return queltError(interp, "%s: Unhandled integer operator", command);
    }
    text = &int_text(r, is_unsigned);
  }
  if (var) store(var, *text);
  return set_text(interp, *text);
}

static int vormaCommandIncr(vormaInterp* interp, int argc, char** argv, void*) {
  const char* command = argv[0];
  bool up = same(command, "++") || same(command, "incr");
  if (!up && !same(command, "--") && !same(command, "decr")) return vormaWrongArgs(interp, argc, argv);
  const char* name = argv[1];
  bool is_unsigned = false;
  int32_t width = 0;
  for (int i = 2; i < argc; ++i) {
    if (same(argv[i], "-unsigned")) is_unsigned = true;
    else if (same(argv[i], "-width") && i + 1 < argc) width = readint32(argv[i + 1]);
  }
  uint64_t step = argc > 2 ? static_cast<uint64_t>(readint64(argv[2])) : 1;
  auto next = [&](int64_t v) { return up ? static_cast<uint64_t>(v) + step : static_cast<uint64_t>(v) - step; };
  if (vormaVar* var = vormaNamedVar(interp, name)) {
    // A structure member counts in its own bytes.
    bool field = var->type == VT_FIELD && !var->is_constant;
    if (!field && refused(interp, command, name, var)) return VORMA_ERROR;
    std::string member;
    if (field && (!queltFieldText(var, member) || member.empty())) {
      vormaSetErrorMsg(interp, "%s: Bad rvalue\r\n", command);
      return VORMA_ERROR;
    }
    const std::string& operand = field ? member : var->value.str();
    int64_t v = 0;
    if (!queltReadLiteral(interp, command, operand.c_str(), &v)) return VORMA_ERROR;
    if (field) return put_field(interp, name, int_text(next(v), is_unsigned));
    // Written once into the variable, which the answer then copies.
    char text[24];
    store(var, std::string_view(text, int_chars(next(v), is_unsigned, text)));
    vormaSetResultValue(interp, var->value);
    return VORMA_OK;
  }
  const char* element = nullptr;
  queltFoundElement found;
  bool once = queltArrayFindElement(interp, name, found);
  if (once) element = found.node->value;
  if (once || queltArrayGetRef(interp, name, &element, 0)) {
    if (!element) element = "";
    if (!numeric_chars(element))
      return queltError(interp, "%s: Array argument '%s' is not a number", command, element);
    uint64_t v = next(readint64(element));
    if (!is_unsigned && (width == 8 || width == 16 || width == 32)) v &= (uint64_t(1) << width) - 1;
    // The store may report (and so run script code): keep the text apart.
    std::string kept = int_text(v, is_unsigned);
    int32_t rc = once ? queltArraySetFound(interp, found, kept.c_str()) : queltArraySetRef(interp, name, kept.c_str(), -1, 0, 0);
    if (rc) {
      vormaSetResult(interp, "", 0);
      return rc;
    }
    return set_text(interp, kept);
  }
  if (!numeric_chars(name))
    return queltError(interp, "%s: '%s' is neither scalar or number", command, name);
  return set_text(interp, int_text(next(literal(name)), is_unsigned));
}

static int vormaCommandIncrFast(vormaInterp* interp, int argc, char** argv, void*) {
  const char* name = argv[1];
  vormaVar* var = vormaNamedVar(interp, name);
  if (var && refused(interp, argv[0], name, var)) return VORMA_ERROR;
  const char* operand = var ? var->value.c_str() : name;
  int64_t v = 0;
  if (!queltReadLiteral(interp, argv[0], operand, &v)) return VORMA_ERROR;
  const std::string& text = int_text(static_cast<uint64_t>(v) + 1, false);
  if (var) store(var, text);
  return set_text(interp, text);
}

const vormaCommandEntry kCommands[] = {
    {"+", vormaCommandMath},           {"-", vormaCommandMath},
    {"*", vormaCommandMath},           {"/", vormaCommandMath},
    {"**", vormaCommandMath},          {">>", vormaCommandMath},
    {"<<", vormaCommandMath},          {"%", vormaCommandMath},
    {"&", vormaCommandMath},           {"|", vormaCommandMath},
    {"^", vormaCommandMath},           {"&&", vormaCommandMath},
    {"||", vormaCommandMath},          {">", vormaCommandRelational, 3},
    {">=", vormaCommandRelational, 3}, {"<", vormaCommandRelational, 3},
    {"<=", vormaCommandRelational, 3}, {"==", vormaCommandRelational, 3},
    {"!=", vormaCommandRelational, 3}, {"*=", queltCommandCombiMath, 3},
    {"+=", queltCommandCombiMath, 3},  {"-=", queltCommandCombiMath, 3},
    {"/=", queltCommandCombiMath, 3},  {"&=", queltCommandCombiMath, 3},
    {"|=", queltCommandCombiMath, 3},  {"^=", queltCommandCombiMath, 3},
    {"eq", vormaCommandStrCompare},    {"ne", vormaCommandStrCompare},
    {"lt", vormaCommandStrCompare},    {"gt", vormaCommandStrCompare},
    {"le", vormaCommandStrCompare},    {"ge", vormaCommandStrCompare},
    {"eqi", vormaCommandStrCompare},   {"nei", vormaCommandStrCompare},
    {"lti", vormaCommandStrCompare},   {"gti", vormaCommandStrCompare},
    {"lei", vormaCommandStrCompare},   {"gei", vormaCommandStrCompare},
    {"eqn", vormaCommandStrCompare},   {"nen", vormaCommandStrCompare},
    {"~", vormaCommandNot, 2},         {"!", vormaCommandNot, 2},
    {"++", vormaCommandIncr, 2},       {"+++", vormaCommandIncrFast, 2},
    {"--", vormaCommandIncr, 2},       {"decr", vormaCommandIncr, 2},
    {"incr", vormaCommandIncr, 2},
};

VORMA_STARTUP void vormaRegisterOperators(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
