// Plans of the expression engine: the forms of their number operands, the
// check that a plan runs on numbers alone, and that run.
#include "core/expr/plan.h"

#include <cmath>
#include <cstring>

#include "core/expr/realmemo.h"
#include "core/vars/vars.h"
#include "incw/numtext.h"

namespace vormaexpr {

uint8_t number_form(const char* t, int32_t n) {
  const char* e = t + n;
  if (n == 1 && t[0] == '0') return F_INTEGER | F_ZERO;
  if ((n == 1 && t[0] == '1') || (n == 2 && t[0] == '-' && t[1] == '1'))
    return F_INTEGER | F_WHOLE | (n == 2 ? F_NEGATIVE : 0);
  uint8_t f = F_REAL;
  if (t < e && (*t == '-' || *t == '+')) f |= *t++ == '-' ? F_NEGATIVE : 0;
  if (t < e && *t == '1') f |= F_WHOLE, ++t;
  if (t == e || *t++ != '.') return 0;
  if (t < e && *t == '1') f |= F_FRACTION, ++t;
  return t == e && (f & (F_WHOLE | F_FRACTION)) ? f : 0;
}

bool flat_plan(const std::vector<Step>& steps, uint8_t& ops) {
  std::vector<int32_t> counts;  // per open level, its operands
  size_t operands = 0;          // of all levels
  ops = 0;
  for (const Step& st : steps) {
    switch (st.kind) {
      case P_OPEN: counts.push_back(0); break;
      case P_PUSH:
        if (!st.form) return false;
        ++operands;
        ++counts.back();
        break;
      case P_APPLY: {
        int which = arith_index(st.op);
        if (st.arity != 2 || which < 0 || counts.back() < 2) return false;
        ops |= static_cast<uint8_t>(1u << which);
        --operands;
        --counts.back();
        break;
      }
      case P_SIGN:
        if (counts.back() != 1) return false;
        ++operands;
        counts.back() = 2;
        break;
      case P_SETTLE:
        if (counts.back() < 1) return false;
        break;
      case P_CLOSE:
        if (counts.back() != 1) return false;
        counts.pop_back();
        if (!counts.empty()) ++counts.back();
        break;
    }
    if (operands > kReplayAnswers) return false;
  }
  return true;
}

void fill_operand(const Plan& plan, const Step& st, const WordRun* runs, std::string& out) {
  const char* t = plan.text.data() + st.off;
  const WordRun* run = runs + st.run;
  size_t total = static_cast<size_t>(st.len - st.ones);
  for (int32_t i = 0; i < st.ones; ++i) total += run[i].len;
  out.resize(total);
  char* o = out.data();
  for (const char* e = t + st.len; t < e; ++t) {
    if (*t != '1') {
      *o++ = *t;
      continue;
    }
    std::memcpy(o, run->at, run->len);
    o += run->len;
    ++run;
  }
}

bool number_of(const Step& st, const WordRun* runs, double& v) {
  const WordRun* run = runs + st.run;
  if (st.form & F_ZERO) {
    v = 0;
    return true;
  }
  if (st.form & F_INTEGER) {
    // As readplainint and the literal reading take it.
    if (run->len > 18) return false;
    int64_t n = static_cast<int64_t>(run->value);
    v = static_cast<double>(st.form & F_NEGATIVE ? -n : n);
    return true;
  }
  // Counts past 19 digits, where the numbers no longer tell the digits, all
  // count as 20: the reading refuses them.
  auto count = [](size_t len) { return static_cast<int32_t>(len < 20 ? len : 20); };
  uint64_t whole = 0, fraction = 0;
  int32_t whole_len = 0, fraction_len = 0;
  if (st.form & F_WHOLE) whole = run->value, whole_len = count(run->len), ++run;
  if (st.form & F_FRACTION) fraction = run->value, fraction_len = count(run->len);
  return readrealparts(st.form & F_NEGATIVE, whole, whole_len, fraction, fraction_len, &v);
}

bool real_arith(int which, double x, double y, double& r) {
  switch (which) {
    case 0: r = x + y; return true;
    case 1: r = x - y; return true;
    case 2:
      if (x >= 2147483647.0 && y >= 2147483647.0) return false;
      r = x * y;
      return true;
    default:
      if (y == 0.0) return false;
      r = x / y;
      return true;
  }
}

namespace {

// An operand of run_flat: a plain integer or a real word of the text (its
// push step beside it), or an answer whose text is not written.
enum FlatKind : uint8_t { K_INTEGER, K_REAL, K_ANSWER };
struct FlatOperand {
  double v;
  FlatKind kind;
  const Step* push;
};

// From 8 on an answer is its own reading (realreadback).
double flat_reading(const FlatOperand& o) { return o.kind == K_ANSWER && std::fabs(o.v) < 8 ? realreadback(o.v) : o.v; }

}  // namespace

bool run_flat(vormaInterp* interp, const Plan& plan, const WordRun* runs, std::string& value, std::string& name) {
  FlatOperand s[kReplayAnswers];
  int32_t n = 0, open = 0;
  uint32_t operations = 0;
  for (const Step& st : plan.steps) {
    switch (st.kind) {
      case P_OPEN: ++open; break;
      case P_PUSH: {
        double v;
        if (!number_of(st, runs, v)) return false;
        s[n++] = FlatOperand{v, st.form & F_INTEGER ? K_INTEGER : K_REAL, &st};
        break;
      }
      case P_APPLY: {
        FlatOperand& a = s[n - 2];
        const FlatOperand& b = s[n - 1];
        double r;
        if ((a.kind == K_INTEGER && b.kind == K_INTEGER) ||
            !real_arith(arith_index(st.op), flat_reading(a), flat_reading(b), r) || !std::isfinite(r))
          return false;
        a = FlatOperand{r, K_ANSWER, nullptr};
        --n;
        ++operations;
        break;
      }
      case P_SIGN:
        s[n] = s[n - 1];
        s[n - 1] = FlatOperand{0, K_INTEGER, nullptr};
        ++n;
        break;
      case P_SETTLE: {
        // The lone operand's text, a number's, may name a variable.
        if (!vormaNumberNamedVars) break;
        const FlatOperand& o = s[n - 1];
        if (o.kind == K_ANSWER) name.clear(), appendreal(name, o.v);
        else fill_operand(plan, *o.push, runs, name);
        vormaVar* var = queltGetVar(interp, name.c_str(), -1);
        if (var && !var->value.empty()) return false;
        break;
      }
      case P_CLOSE:
        if (--open) break;
        interp->cmdcount += operations;
        if (operations) interp->dictresult = 0;
        if (s[0].kind != K_ANSWER) {
          fill_operand(plan, *s[0].push, runs, value);
          return true;
        }
        value.clear();
        // Not remembered: what reads it next is mostly this way again, which
        // reads the digits of its words, and the memo is only a shortcut.
        appendreal(value, s[0].v);
        return true;
    }
  }
  return false;
}

}  // namespace vormaexpr
