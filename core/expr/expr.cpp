// The expression engine. The engine computes nothing itself: it reads the
// operands and operators of the text from left to right and runs every single
// operation as an operator command. The textual way builds the command line
// and evaluates it; when both operands are plain words (the evaluator would
// make exactly these words of that line) the handler is called directly
// through the evaluator's own per-command routine, which gives the same
// result, code, messages and counters without tokenising. An `expr` of
// numbers, operators and parentheses (as a loop's unbraced expressions are
// once their variables are substituted) replays the operations that a dry
// run found for its shape, with the same calls in the same levels, instead
// of rewriting and reading the text again. Work buffers are pooled per
// nesting depth, so an evaluation in steady state allocates nothing.
#include "core/expr/expr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/eval/cachebudget.h"
#include "core/interp/cmdtable.h"
#include "core/interp/guard.h"
#include "core/eval/eval.h"
#include "core/expr/exprtext.h"
#include "core/expr/functs.h"
#include "core/expr/optable.h"
#include "core/expr/plan.h"
#include "core/expr/operators.h"
#include "core/vars/options.h"
#include "core/expr/realmemo.h"
#include "core/vars/vars.h"
#include "incw/heapstr.h"
#include "incw/numtext.h"

int32_t vormaExprDirectCalls = 1;
int32_t vormaExprReplay = 1;
int32_t vormaExprNumbers = 1;
int32_t vormaExprHints = 1;
int32_t vormaExprPushNumbers = 1;
int32_t vormaExprFlat = 1;

namespace {

using namespace vormaexpr;
using namespace vormaops;

// Where the operator commands stand in the table, kept against the table's
// generation so that a redefined operator takes effect at once. A kept place
// is checked against the entry's name before use, so a table that merely
// looks the same (another interpreter at the same address) is never trusted.
struct OpEntry {
  uint64_t key;  // the name's bytes, zero-padded
  size_t index;
};

// An operator name of up to seven bytes as one number; 0 for a longer one.
uint64_t op_key(const char* op) {
  uint64_t k = 0;
  for (int i = 0; op[i]; ++i) {
    if (i == 7) return 0;
    k |= static_cast<uint64_t>(static_cast<unsigned char>(op[i])) << (8 * i);
  }
  return k;
}

struct OpCache {
  vormaInterp* interp = nullptr;
  uint32_t generation = 0;
  int count = 0;
  OpEntry entries[48];
};
OpCache opcache;

const vormaCommand* op_command(vormaInterp* interp, const char* op) {
  OpCache& c = opcache;
  std::vector<vormaCommand>& table = interp->commands;
  if (c.interp != interp || c.generation != interp->table_generation) {
    c.interp = interp;
    c.generation = interp->table_generation;
    c.count = 0;
  }
  uint64_t key = op_key(op);
  for (int i = 0; key && i < c.count; ++i) {
    OpEntry& e = c.entries[i];
    if (e.key != key) continue;
    if (e.index < table.size() && table[e.index].name == op) return &table[e.index];
    c.entries[i] = c.entries[--c.count];
    break;
  }
  vormaCommand* found = queltGetCommand(interp, op);
  if (found && key && c.count < 48 && found >= table.data() && found < table.data() + table.size())
    c.entries[c.count++] = OpEntry{key, static_cast<size_t>(found - table.data())};
  return found;
}

// A word that the evaluator would hand on unchanged as one word. Number
// texts pass eight bytes at a time.
bool plain_word(const std::string& w) {
  size_t n = w.size(), i = 0;
  if (!n) return false;
  const char* d = w.data();
  for (uint64_t x; i + 8 <= n; i += 8) {
    std::memcpy(&x, d + i, sizeof x);
    if (!bytes_within(x, '-', '9')) break;  // "-./0123456789": no special byte
  }
  for (; i < n; ++i)
    if (in_set(d[i], C_SPECIAL)) return false;
  return true;
}

// ---- the infix evaluator -----------------------------------------------------------

struct InfixLevel {
  std::vector<std::string> stack;
  int32_t count = 0;
  std::string cur;    // the operand being collected
  std::string line;   // command line of the textual way
  std::string group;  // value of a group or a branch
  std::string copy;   // argument list handed to a function
  char opword[8] = {};
  // Beside stack, in a replay: the operands (of the first 64) whose text in
  // stack is not written yet, one bit each, with their numbers: a real
  // answer computed by the replay itself, or (bit in pushed) a number
  // operand of the text read straight from its digit runs, the push step
  // beside it (whose form tells a real word from a plain integer).
  static constexpr int32_t kAnswers = kReplayAnswers;
  uint64_t unwritten = 0;
  uint64_t pushed = 0;
  double answer[kAnswers];
  const Step* push_step[kAnswers];
  const Plan* plan = nullptr;       // the replay's plan and the digit runs of
  const WordRun* runs = nullptr;    // its words, for the text of a pushed operand
};

std::vector<std::unique_ptr<InfixLevel>> infix_pool;
int32_t infix_depth = 0;

struct DepthGuard {
  int32_t& depth;
  explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

template <class Level>
__attribute__((noinline)) void grow_pool(std::vector<std::unique_ptr<Level>>& pool, int32_t depth) {
  while (static_cast<int32_t>(pool.size()) <= depth) pool.push_back(std::make_unique<Level>());
}

// The pooled level of a depth: every replay step that opens or closes a
// group asks, and every `expr`, so the usual case is inline.
template <class Level>
inline Level& pooled(std::vector<std::unique_ptr<Level>>& pool, int32_t depth) {
  if (__builtin_expect(static_cast<size_t>(depth) >= pool.size(), 0)) grow_pool(pool, depth);
  return *pool[static_cast<size_t>(depth)];
}

inline InfixLevel& infix_level(int32_t depth) { return pooled(infix_pool, depth); }

bool operand_char(char c) { return in_set(c, C_OPERAND); }

bool negative_char(char c) { return in_set(c, C_NEGATIVE); }

// Whether an operation on plain words calls the operator's handler directly:
// not while the slow ways of calling (or watches) are on.
bool direct_calls(vormaInterp* interp) {
  return vormaExprDirectCalls && !vormaSlowCalls(interp) && !interp->watch_on;
}

// Runs one operation with one or two operands; the value is left as the
// interpreter's result. Bit 0 (1) of known_plain tells that a (b) is known
// to be a plain word.
int run_operation(vormaInterp* interp, InfixLevel& L, const char (&op)[8], std::string* a, std::string* b,
                  uint8_t known_plain = 0) {
  const vormaCommand* cmd = op_command(interp, op);
  if (!cmd) {
    queltError(interp, "expr: Operator '%s' is not a command", op);
    return VORMA_ERROR;
  }
  int argc = b ? 3 : 2;
  if (direct_calls(interp) && ((known_plain & 1) || plain_word(*a)) && (!b || (known_plain & 2) || plain_word(*b))) {
    std::memcpy(L.opword, op, sizeof L.opword);
    char* argv[4] = {L.opword, a->data(), b ? b->data() : nullptr, nullptr};
    interp->result.clear();
    interp->resultlen = 0;
    return vormaCallCommand(interp, argc, argv, cmd);
  }
  L.line.assign(op);
  L.line += ' ';
  L.line += *a;
  if (b) {
    L.line += ' ';
    L.line += *b;
  }
  return queltEvalLen(interp, L.line.data(), static_cast<int32_t>(L.line.size()));
}

bool fails(int code) { return code == VORMA_ERROR || code == VORMA_EXIT || code == VORMA_STOP; }

// A lone "$name" operand gets the variable's value, as the evaluator gives it.
bool substitute(vormaInterp* interp, std::string& operand, int32_t& err) {
  int code = queltEval(interp, operand.c_str(), 1);
  if (code) {
    err = VORMA_ERROR;
    return false;
  }
  operand = interp->result;
  return true;
}

// The ":" that ends the true branch of a ternary: not in "$::", quotes or braces.
const char* branch_colon(const char* p, const char* end) {
  bool quote = false;
  for (; p < end; ++p) {
    char c = *p;
    if (c == '"') quote = !quote;
    else if (quote) continue;
    else if (c == '$' && end - p >= 3 && p[1] == ':' && p[2] == ':') p += 2;
    else if (c == '{') {
      const char* q = static_cast<const char*>(std::memchr(p, '}', static_cast<size_t>(end - p)));
      if (!q) return nullptr;
      p = q;
    } else if (c == ':') {
      return p;
    }
  }
  return nullptr;
}

// Where each "(" of a text finds its ")", found in one pass instead of a
// search per group at every nesting depth. A ")" at or beyond the end of
// the searched part counts as none, as for match_close over that part.
struct Closes {
  const char* base = nullptr;
  std::vector<int32_t> at;  // per offset of a "(": offset of its ")", or -1

  // Fills the table for the n bytes at s; answers the counts of "(" and ")".
  void build(const char* s, size_t n, int32_t& open, int32_t& close) {
    base = s;
    at.assign(n, -1);
    pending.clear();
    open = close = 0;
    for (size_t i = 0; i < n; ++i) {
      if (s[i] == '(') {
        ++open;
        pending.push_back(static_cast<int32_t>(i));
      } else if (s[i] == ')') {
        ++close;
        if (!pending.empty()) {
          at[static_cast<size_t>(pending.back())] = static_cast<int32_t>(i);
          pending.pop_back();
        }
      }
    }
  }
  const char* find(const char* p, const char* end) const {
    uintptr_t from = reinterpret_cast<uintptr_t>(base), here = reinterpret_cast<uintptr_t>(p);
    if (here < from || here - from >= at.size()) return match_close(p, end, '(', ')');
    int32_t m = at[here - from];
    return m >= 0 && base + m < end ? base + m : nullptr;
  }

 private:
  std::vector<int32_t> pending;
};

// The ")" for the "(" at p before end, through the table when there is one.
const char* close_of(const Closes* closes, const char* p, const char* end) {
  return closes ? closes->find(p, end) : match_close(p, end, '(', ')');
}

// ---- plans: what an evaluation does, told by a dry run -------------------------



// The dry run's record. The engine calls it where it would push a piece of
// its text, run an operation or settle a lone operand; anything else that
// would touch the interpreter (a message, a function, a ternary) spoils the
// record, and the text is then always evaluated the ordinary way.
struct Recorder {
  const char* base = nullptr;
  std::vector<Step> steps;
  int32_t depth = 0, deepest = 0;
  bool spoilt = false;
  bool too_deep = false;  // the nesting limit met: a matter of where the text was evaluated, not of the text

  void add(uint8_t kind) {
    steps.emplace_back();
    steps.back().kind = kind;
  }
  void open() {
    add(P_OPEN);
    deepest = ++depth > deepest ? depth : deepest;
  }
  void operand(const char* p, size_t n) {
    add(P_PUSH);
    steps.back().off = static_cast<int32_t>(p - base);
    steps.back().len = static_cast<int32_t>(n);
  }
  void apply(const char (&op)[8], int arity, uint8_t known_plain) {
    add(P_APPLY);
    std::memcpy(steps.back().op, op, sizeof op);
    steps.back().arity = static_cast<uint8_t>(arity);
    steps.back().plain = known_plain;
  }
  void close() {
    add(P_CLOSE);
    --depth;
  }
  bool spoil() {
    spoilt = true;
    return false;
  }
};

bool infix(vormaInterp* interp, const char* text, const char* end, const char** stop, int32_t& err,
           std::string& out, const Closes* closes, Recorder* rec = nullptr);

// The ending of a lone operand at the end of a level: "$name" becomes the
// variable's value as the evaluator gives it, a variable's name its value.
bool settle_last(vormaInterp* interp, std::string& last, int32_t& err) {
  if (!last.empty() && last[0] == '$') return substitute(interp, last, err);
  if (!vormaNumberNamedVars && vormaMayBeNumberText(last.c_str())) return true;
  if (vormaVar* v = queltGetVar(interp, last.c_str(), -1); v && !v->value.empty()) last = v->value;
  return true;
}

// The value of a level: its operands joined by blanks.
void join_operands(const InfixLevel& L, int32_t count, std::string& out) {
  out = L.stack[0];
  for (int32_t i = 1; i < count; ++i) {
    out += ' ';
    out += L.stack[static_cast<size_t>(i)];
  }
}

class Infix {
public:
  Infix(vormaInterp* interp, InfixLevel& L, int32_t& err, const Closes* closes, Recorder* rec)
      : interp_(interp), L(L), err_(err), closes_(closes), rec_(rec) {}
  bool run(const char* text, const char* end, const char** stop, std::string& out);

private:
  vormaInterp* interp_;
  InfixLevel& L;
  int32_t& err_;
  const Closes* closes_;
  Recorder* rec_;
  char op_[8] = {};
  int op_arity_ = 0;  // of the pending operator
  // The operand being collected: always one stretch of the text, since
  // every piece continues where the last one ended.
  const char* cur_ = nullptr;
  const char* cur_end_ = nullptr;
  bool collecting() const { return cur_ != cur_end_; }
  void collect(const char* p, const char* e) {
    if (!collecting()) cur_ = p;
    cur_end_ = e;
  }
  void drop_collected() { cur_ = cur_end_ = nullptr; }
  bool push_collected() {
    if (rec_) rec_->operand(cur_, static_cast<size_t>(cur_end_ - cur_));
    bool ok = push(cur_, static_cast<size_t>(cur_end_ - cur_));
    drop_collected();
    return ok;
  }

  bool push(const char* s, size_t n) {
    if (L.count >= VORMA_EXPR_MAX_OPERANDS) {
      if (rec_) return rec_->spoil();
      queltError(interp_, "expr: Too many operands (above %i)", VORMA_EXPR_MAX_OPERANDS);
      err_ = VORMA_ERROR;
      return false;
    }
    if (L.stack.size() <= static_cast<size_t>(L.count)) L.stack.emplace_back();
    L.stack[static_cast<size_t>(L.count++)].assign(s, n);
    return true;
  }
  bool push(const std::string& s) { return push(s.data(), s.size()); }
  std::string& top(int32_t below = 0) { return L.stack[static_cast<size_t>(L.count - 1 - below)]; }

  // Applies the pending operator to the top operand (arity 1) or the top two.
  bool apply(int arity) {
    if (rec_) {
      // Pieces of the text are plain words whatever their digits; values
      // of operations and settled operands may be anything ("$" stands
      // for them here).
      uint8_t known = arity == 1 ? plain_word(top()) : plain_word(top(1)) | plain_word(top()) << 1;
      rec_->apply(op_, arity, static_cast<uint8_t>(known));
      L.count -= arity;
      op_[0] = 0;
      return push("$", 1);
    }
    int code;
    if (arity == 1) code = run_operation(interp_, L, op_, &top(), nullptr);
    else code = run_operation(interp_, L, op_, &top(1), &top());
    if (fails(code)) {
      err_ = code;
      interp_->lastbracketcode = code;
      return false;
    }
    L.count -= arity;
    op_[0] = 0;
    return push(interp_->result);
  }
  bool missing(int arity) {
    if (rec_) return rec_->spoil();
    if (arity == 1)
      queltError(interp_, "expr@%i: Missing operand at '%s' (arity %i) in %s", 101, op_,
                       1, vormaCurrentProcName(interp_));
    else
      queltError(interp_, "expr@%i: Missing operand at '%s' (arity %i)", 102, op_, 2);
    err_ = 4;
    return false;
  }
  // Blanks before a minus that begins a negative operand, with nothing
  // pending: the minus is read at its own position, so that "( -2 * 3)" (as
  // the precedence pass writes it) negates the 2 instead of subtracting.
  bool negative_after_blanks(const char* p, const char* end) const {
    if (L.count != 0 || !is_blank(*p)) return false;
    while (p < end && is_blank(*p)) ++p;
    return end - p >= 2 && p[0] == '-' && negative_char(p[1]);
  }
  bool call_function(const char*& p, const char* end);
  bool ternary(const char* p, const char* end, std::string& out, bool& done);
  bool loop(const char* p, const char* end, const char** stop, std::string& out);
  bool finish(std::string& out);
};

bool infix(vormaInterp* interp, const char* text, const char* end, const char** stop, int32_t& err,
           std::string& out, const Closes* closes, Recorder* rec) {
  err = 0;
  if (stop) *stop = text;
  if (text >= end) {
    if (rec) return rec->spoil();
    queltError(interp, "expr: Empty expression");
    err = VORMA_ERROR;
    return false;
  }
  if (infix_depth >= VORMA_MAX_NESTING) {
    if (rec) {
      rec->too_deep = true;
      return rec->spoil();
    }
    queltError(interp, "expr: Stack overflow (nesting above %i)", VORMA_MAX_NESTING);
    err = VORMA_ERROR;
    return false;
  }
  DepthGuard guard(infix_depth);
  if (rec) rec->open();
  Infix run(interp, infix_level(infix_depth), err, closes, rec);
  bool has = run.run(text, end, stop, out);
  if (rec && !has) rec->spoil();
  return has;
}

// The function named by the collected operand, called at the "(" at p; p
// moves to its ")". False when the call gives no value.
bool Infix::call_function(const char*& p, const char* end) {
  if (rec_) return rec_->spoil();
  const char* close = close_of(closes_, p, end);
  const char* pos = p;
  if (!close) {
    L.copy.assign(p, static_cast<size_t>(end - p));
    pos = L.copy.c_str();
  }
  char* value = vormaEvalFunct(interp_, L.cur.c_str(), &pos);
  if (!value) {
    err_ = VORMA_ERROR;
    return false;
  }
  bool ok = push(value, std::strlen(value));
  freestr(&value);
  drop_collected();
  p = close ? close : end - 1;
  return ok;
}

// The ternary at p, the condition on top of the stack. done when the chosen
// branch gave the evaluation's answer.
bool Infix::ternary(const char* p, const char* end, std::string& out, bool& done) {
  done = false;
  if (rec_) {
    done = true;
    return rec_->spoil();
  }
  std::string& cond = top();
  if (!cond.empty() && cond[0] == '$' && !substitute(interp_, cond, err_)) {
    done = true;
    return false;
  }
  int32_t truth = readint32(cond.c_str());
  --L.count;
  while (p < end && is_blank(*p)) ++p;
  const char* colon = branch_colon(p, end);
  const char* from = p;
  const char* to = colon ? colon : end;
  if (!truth) {
    from = colon ? colon + 1 : end;
    while (from < end && is_blank(*from)) ++from;
    to = end;
  }
  if (from < to) {
    done = true;
    int32_t err = 0;
    bool ok = infix(interp_, from, to, nullptr, err, out, closes_);
    err_ = err == VORMA_RETURN ? 0 : err;
    return ok;
  }
  op_[0] = 0;
  return true;
}

bool Infix::run(const char* text, const char* end, const char** stop, std::string& out) {
  L.count = 0;
  drop_collected();
  return loop(text, end, stop, out);
}

bool Infix::loop(const char* p, const char* end, const char** stop, std::string& out) {
  while (p < end) {
    char c = *p;
    if (op_[0] == '?' && !op_[1] && L.count >= 1) {
      bool done = false;
      bool ok = ternary(p, end, out, done);
      if (done) {
        if (stop) *stop = end;
        return ok;
      }
      p = end;
      break;
    }
    if (!collecting() && c == '"') {
      const char* q = static_cast<const char*>(std::memchr(p + 1, '"', static_cast<size_t>(end - p - 1)));
      const char* e = q ? q + 1 : end;
      collect(p, e);
      p = e;
      continue;
    }
    if (operand_char(c)) {
      if (c == '$' && p + 1 < end && p[1] == '{') {
        const char* m = match_close(p + 1, end, '{', '}');
        const char* e = m ? m + 1 : end;
        collect(p, e);
        p = e;
        continue;
      }
      const char* e = p + 1;
      while (e < end && operand_char(*e) && *e != '$') ++e;
      collect(p, e);
      p = e;
      continue;
    }
    if (collecting()) {
      if (c == '(' && is_alpha(*cur_)) {
        L.cur.assign(cur_, static_cast<size_t>(cur_end_ - cur_));
        if (!vormaIsFunct(L.cur.c_str())) {
          // No function of that name: the evaluation gives no value.
          L.count = 0;
          if (stop) *stop = p;
          return false;
        }
        if (!call_function(p, end)) return false;
        ++p;
        continue;
      }
      if (!push_collected()) return false;
    } else if (c == '}' && !push("{}", 2)) {
      return false;
    }
    if (c == '-' && !(p + 1 < end && p[1] == '(') && (L.count == 0 || op_[0]) && L.count <= 1) {
      const char* e = p + 1;
      while (e < end && negative_char(*e)) ++e;
      if (rec_) rec_->operand(p, static_cast<size_t>(e - p));
      if (!push(p, static_cast<size_t>(e - p))) return false;
      p = e;
      continue;
    }
    if (op_[0]) {
      if (op_[0] == ',' && !op_[1]) {
        op_[0] = 0;
      } else {
        int arity = op_arity_;
        if ((arity == 1 && L.count >= 1) || (arity == 2 && L.count >= 2))
          if (!apply(arity)) return false;
      }
    }
    if (!op_[0] && !negative_after_blanks(p, end)) {
      char found[8];
      int32_t len = 0;
      if (const char* at = read_operator(p, end, found, &len)) {
        int arity = vormaOperatorArity(found);
        if (arity < 1 || arity > 3) {
          if (rec_) return rec_->spoil();
          queltError(interp_, "expr: Unhandled operator '%s' arity '%i'", found, arity);
          err_ = 3;
          return false;
        }
        std::memcpy(op_, found, sizeof op_);
        op_arity_ = arity;
        p = at + len - 1;
      }
    }
    if (c == '(') {
      // A group without a value fails the evaluation as the same failure
      // outside parentheses would, with its code.
      const char* m = close_of(closes_, p, end);
      if (!infix(interp_, p + 1, m ? m : end, nullptr, err_, L.group, closes_, rec_)) return false;
      p = m ? m : end - 1;
      if (!push(L.group)) return false;
    }
    ++p;
  }
  if (stop) *stop = end;
  return finish(out);
}

// The end of the text: the pending operator is applied, or a lone operand
// naming a variable becomes its value; the answer is the operands left.
bool Infix::finish(std::string& out) {
  if (collecting() && !push_collected()) return false;
  if (op_[0]) {
    int arity = op_arity_;
    if (arity == 1) {
      if (L.count < 1) return missing(1);
      if (op_[0] == ',' && !op_[1]) op_[0] = 0;
      else if (!apply(1)) return false;
    } else if (arity == 2) {
      if (L.count < 2) {
        if (L.count == 1 && (op_[0] == '+' || op_[0] == '-') && !op_[1]) {
          // A sign before a group: the operation on 0 and the operand.
          if (rec_) rec_->add(P_SIGN);
          if (L.stack.size() < 2) L.stack.emplace_back();
          std::swap(L.stack[0], L.stack[1]);
          L.stack[0].assign("0");
          L.count = 2;
          if (!apply(2)) return false;
        } else {
          return missing(2);
        }
      } else if (!apply(2)) {
        return false;
      }
    }
  } else if (L.count >= 1) {
    if (rec_) {
      rec_->add(P_SETTLE);
      top().assign("$");
    } else if (!settle_last(interp_, top(), err_)) {
      return false;
    }
  }
  if (L.count < 1) return false;
  join_operands(L, L.count, out);
  if (rec_) rec_->close();
  return true;
}

// ---- expression evaluation ------------------------------------------------------


struct ExprLevel {
  Closes closes;
  std::string joined;
  std::string ruled;
  std::string subst;
  std::string value;
  int argc = 0;                  // the words of the command
  char** argv = nullptr;
  std::string shape;             // of the joined words
  std::vector<WordRun> words;    // their digit runs, in the words
  std::vector<DigitRun> runs;    // their digit runs, in the joined text (made when needed)
  std::shared_ptr<const Plan> unkept;  // a plan too big to keep, for this evaluation
};
std::vector<std::unique_ptr<ExprLevel>> expr_pool;
int32_t expr_depth = 0;

inline ExprLevel& expr_level(int32_t depth) { return pooled(expr_pool, depth); }

// Copies the text with its bracketed commands replaced by their results and
// braced sections made literal. Answers 0, or the failing bracket's code.
int substitute_brackets(vormaInterp* interp, const char* text, const char* end, std::string& out) {
  out.clear();
  char prev = 0;
  const char* p = text;
  while (p < end) {
    char c = *p;
    if (c == '{' && prev != '\\' && prev != '$') {
      const char* m = match_close(p, end, '{', '}');
      const char* e = m ? m + 1 : end;
      out.append(p + 1, static_cast<size_t>(e - p - 1));
      prev = e[-1];
      p = e;
      continue;
    }
    if (c == '[' && prev != '\\') {
      const char* m = match_close(p, end, '[', ']');
      if (!m || m == p + 1) {
        out += ' ';
        prev = c;
        p = m ? m + 1 : p + 1;
        continue;
      }
      int code = queltEvalLen(interp, p + 1, static_cast<int32_t>(m - p - 1));
      interp->lastbracketcode = code;
      if (code != VORMA_OK && code != VORMA_RETURN && code != VORMA_CONTINUE) {
        std::string inner(p + 1, m);
        vormaSetErrorMsg(interp, "expr@%i: Code %i (%s) returned from sub-expression '%s'\r\n", 201, code,
                         vormaCodeName(interp, code), inner.c_str());
        return code;
      }
      out += interp->result;
      out += ' ';
      prev = ']';
      p = m + 1;
      continue;
    }
    out += c;
    prev = c;
    ++p;
  }
  return VORMA_OK;
}

// The last-bracket-code field after the top level of an evaluation: a
// failure, or no value after no bracket code, is an error.
int32_t evaluation_code(vormaInterp* interp, int32_t err, bool& has) {
  if (err) {
    has = false;
    interp->lastbracketcode = VORMA_ERROR;
  } else if (interp->lastbracketcode == VORMA_OK && !has) {
    interp->lastbracketcode = VORMA_ERROR;
  }
  return interp->lastbracketcode;
}

// The expression evaluation on len bytes of text; has tells whether value
// holds the value. Answers the last-bracket-code field.
int32_t eval_expression(vormaInterp* interp, const char* text, size_t len, std::string& value, bool& has) {
  has = false;
  if (!text || !len) return interp->lastbracketcode;
  DepthGuard guard(expr_depth);
  ExprLevel& L = expr_level(expr_depth);
  const char* s = text;
  size_t n = len;
  if (std::memchr(text, '[', len) || std::memchr(text, '{', len)) {
    int code = substitute_brackets(interp, text, text + len, L.subst);
    if (code) return code;
    s = L.subst.data();
    n = L.subst.size();
  }
  int32_t open = 0, close = 0;
  L.closes.build(s, n, open, close);
  if (open != close) {
    if (vormaDebugOn || vormaVerbose) {
      std::string t(s, n);
      console_print(strprintf("expr: bracket mismatch: '%s' - %i too many ", t.c_str(),
                                open > close ? open - close : close - open));
      console_print(open > close ? "(\n" : ")\n");
    }
    interp->lastbracketcode = VORMA_ERROR;
    return VORMA_ERROR;
  }
  int32_t err = 0;
  has = infix(interp, s, s + n, nullptr, err, value, open ? &L.closes : nullptr);
  return evaluation_code(interp, err, has);
}

// ---- remembered plans -----------------------------------------------------------


struct PlanSlot {
  std::string key;  // the shape of the joined words
  std::shared_ptr<const Plan> plan;
  size_t bytes = 0;
  bool used = false;
};
// Two ways to a set, the one used less recently replaced: a loop's few
// dozen shapes (its signs change as its values do) never push each other
// out.
struct PlanSet {
  PlanSlot way[2];
  uint8_t recent = 0;
  // The hash of the shape last met here without a plan: a dry run is made
  // only for a shape met twice in a row, so expressions built on the fly
  // cost no more than their evaluation.
  size_t seen = 0;
};
constexpr size_t kPlanSets = 256;
PlanSet plans[kPlanSets];
vormaCacheBudget plan_budget(kExprPlanBytes);

size_t plan_bytes(const PlanSlot& slot) {
  return sizeof(Plan) + slot.key.capacity() + slot.plan->text.capacity() + slot.plan->steps.capacity() * sizeof(Step);
}

void forget(PlanSlot& slot) {
  std::string().swap(slot.key);
  slot.plan.reset();
  slot.used = false;
}

// The characters of the texts that plans serve: with them the engine's way
// depends only on the characters and on each operation's success (no
// names, no functions, no ternary, no substitution).
constexpr struct PlanChars {
  bool ok[256] = {};
  constexpr PlanChars() {
    for (const char* p = "0123456789.+-*/%()<>=!&|^~ \t"; *p; ++p) ok[static_cast<unsigned char>(*p)] = true;
  }
} plan_chars;

bool plan_text(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!plan_chars.ok[static_cast<unsigned char>(c)]) return false;
  return true;
}

// The words of the command joined by blanks, an empty word written "{}".
void join_words(ExprLevel& L) {
  L.joined.clear();
  for (int i = 1; i < L.argc; ++i) {
    if (i > 1) L.joined += ' ';
    L.joined += *L.argv[i] ? L.argv[i] : "{}";
  }
}

// The joined words and their digit runs in them (the shape into shape),
// for a dry run.
void join_with_runs(ExprLevel& L, std::string& shape) {
  join_words(L);
  text_shape(L.joined.data(), L.joined.size(), shape, L.runs);
}


// The dry run over the shape of the words; null when it says nothing about
// the shape (the nesting limit met where it ran).
std::shared_ptr<const Plan> build_plan(vormaInterp* interp, ExprLevel& L) {
  auto plan = std::make_shared<Plan>();
  std::string shape, ruled, filled;
  join_with_runs(L, shape);
  if (shape != L.shape) return plan;
  if (precedence(L.joined.data(), L.joined.size(), ruled) || ruled.empty()) return plan;
  // A shape is its own shape: the memo answers for it what the pass would.
  if (precedence(L.shape.data(), L.shape.size(), plan->text)) return plan;
  // The shape's answer must give back this text's answer.
  if (!fill_shape(plan->text, L.joined.data(), L.runs, filled) || filled != ruled || !plan_text(plan->text))
    return plan;
  int32_t open = 0, close = 0;
  for (char c : plan->text) open += c == '(', close += c == ')';
  if (open != close) return plan;
  Recorder rec;
  rec.base = plan->text.data();
  int32_t err = 0;
  std::string out;
  bool has = infix(interp, rec.base, rec.base + plan->text.size(), nullptr, err, out, nullptr, &rec);
  if (rec.too_deep) return nullptr;
  if (!has || err || rec.spoilt) return plan;
  // Each operand's digit runs, counted from the start of the text.
  std::vector<int32_t> ones_before(plan->text.size() + 1, 0);
  for (size_t i = 0; i < plan->text.size(); ++i) ones_before[i + 1] = ones_before[i] + (plan->text[i] == '1');
  for (Step& st : rec.steps)
    if (st.kind == P_PUSH) {
      st.run = ones_before[static_cast<size_t>(st.off)];
      st.ones = ones_before[static_cast<size_t>(st.off + st.len)] - st.run;
      st.form = number_form(plan->text.data() + st.off, st.len);
    }
  plan->steps = std::move(rec.steps);
  plan->depth = rec.deepest;
  plan->usable = true;
  plan->flat = flat_plan(plan->steps, plan->ops);
  return plan;
}

// The shape of the joined words of L into L.shape and their digit runs into
// L.words, without joining them; false when a word has a character plans do
// not serve (or is empty).
bool words_shape(ExprLevel& L, size_t& hash) {
  L.words.clear();
  // The lengths first, so that the shape is sized once: it is never longer
  // than the words with their blanks.
  size_t lens[32];
  size_t total = 0;
  const int known = L.argc - 1 < 32 ? L.argc - 1 : 32;
  for (int i = 0; i < known; ++i) total += (lens[i] = std::strlen(L.argv[i + 1])) + 1;
  if (static_cast<int>(L.argc - 1) > known)
    for (int i = known + 1; i < L.argc; ++i) total += std::strlen(L.argv[i]) + 1;
  L.shape.resize(total);
  char* const base = L.shape.data();
  char* o = base;
  for (int i = 1; i < L.argc; ++i) {
    const char* w = L.argv[i];
    size_t n = i - 1 < known ? lens[i - 1] : std::strlen(w);
    if (!n) return false;
    if (i > 1) *o++ = ' ';
    auto on_run = [&](const char* p, size_t len) {
      uint64_t value;
      digits_value(reinterpret_cast<const unsigned char*>(p), value);
      L.words.push_back({p, len, value});
    };
    if (!shape_piece(w, n, o, plan_chars.ok, on_run)) return false;
  }
  size_t at = static_cast<size_t>(o - base);
  L.shape.resize(at);
  hash = shape_hash(L.shape);
  return at > 0;
}

// A plan's set and way as one number, for the hints.
constexpr int32_t kNoPlan = -1;
int32_t plan_place(const PlanSet& set, int w) { return static_cast<int32_t>(&set - plans) * 2 + w; }

// The plan of way w of the set, used now; null where the engine would meet
// its nesting limit (it answers that itself) or the shape has no plan.
const std::shared_ptr<const Plan>* serve(PlanSet& set, int w) {
  set.recent = static_cast<uint8_t>(w);
  PlanSlot& slot = set.way[w];
  slot.used = true;
  if (!slot.plan->usable || infix_depth + slot.plan->depth > VORMA_MAX_NESTING) return nullptr;
  return &slot.plan;
}

// Per cheap key of the words (their count and each one's first byte, a
// digit as '1'), the place of the plan last found for such words: a loop's
// expression finds its plan by checking its words against that plan's shape
// in one pass, without writing the shape or hashing it. The check is exact,
// so a hint that no longer fits costs only the ordinary search.
constexpr size_t kHints = 256;
int32_t hints[kHints];
struct HintsEmpty {
  HintsEmpty() {
    for (int32_t& h : hints) h = kNoPlan;
  }
} hints_empty;

size_t hint_key(const ExprLevel& L) {
  uint64_t h = static_cast<uint64_t>(L.argc);
  for (int i = 1; i < L.argc; ++i) {
    unsigned c = static_cast<unsigned char>(L.argv[i][0]);
    h = (h ^ (c - '0' <= 9 ? '1' : c)) * 0x9E3779B97F4A7C15ull;
  }
  return static_cast<size_t>(h >> 32) % kHints;
}

// Whether the shape of the joined words of L is shape; their digit runs
// into the first places of L.words on the way. The shape's terminating
// zero matches no byte of a word, so its end needs no check of its own.
bool words_match(ExprLevel& L, const std::string& shape) {
  // A shape has fewer runs than bytes.
  if (L.words.size() < shape.size()) L.words.resize(shape.size());
  WordRun* run = L.words.data();
  const unsigned char* k = reinterpret_cast<const unsigned char*>(shape.c_str());
  for (int i = 1; i < L.argc; ++i) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(L.argv[i]);
    // An empty word is written "{}", which no plan serves.
    if (!*p || (i > 1 && *k++ != ' ')) return false;
    for (unsigned c; (c = *p) != 0;) {
      if (c - '0' <= 9) {
        if (*k++ != '1') return false;
        run->at = reinterpret_cast<const char*>(p);
        p = digits_value(p, run->value);
        run->len = static_cast<size_t>(reinterpret_cast<const char*>(p) - run->at);
        ++run;
      } else {
        if (*k++ != c) return false;
        ++p;
      }
    }
  }
  return !*k;
}

// The plan for the words of L when one serves them, else null: where it is
// kept (in its slot, or in L when too big to keep), so that a run that
// calls no command needs no reference of its own.
const std::shared_ptr<const Plan>* plan_for(vormaInterp* interp, ExprLevel& L) {
  int32_t* hint = nullptr;
  if (vormaExprHints) {
    hint = &hints[hint_key(L)];
    if (int32_t at = *hint; at != kNoPlan) {
      PlanSet& set = plans[at / 2];
      if (set.way[at % 2].plan && words_match(L, set.way[at % 2].key)) return serve(set, at % 2);
    }
  }
  size_t hash = 0;
  if (!words_shape(L, hash)) return nullptr;
  PlanSet& set = plans[hash % kPlanSets];
  int w = set.way[0].plan && set.way[0].key == L.shape ? 0 : set.way[1].plan && set.way[1].key == L.shape ? 1 : -1;
  if (w < 0) {
    if (set.seen != hash) {
      set.seen = hash;
      return nullptr;
    }
    std::shared_ptr<const Plan> built = build_plan(interp, L);
    if (!built) return nullptr;
    w = set.recent ^ 1;
    PlanSlot& slot = set.way[w];
    slot.key = L.shape;
    slot.plan = built;
    slot.used = false;
    size_t bytes = plan_bytes(slot);
    if (plan_budget.fits(bytes)) {
      plan_budget.charge(slot, bytes);
      plan_budget.sweep(
          2 * kPlanSets, [](size_t i) -> PlanSlot& { return plans[i / 2].way[i % 2]; }, &slot, forget);
    } else {
      // Too big to keep: it serves this evaluation only.
      forget(slot);
      plan_budget.charge(slot, 0);
      if (!built->usable || infix_depth + built->depth > VORMA_MAX_NESTING) return nullptr;
      L.unkept = std::move(built);
      return &L.unkept;
    }
  }
  if (hint) *hint = plan_place(set, w);
  return serve(set, w);
}

std::string& next_slot(InfixLevel& L) {
  if (L.stack.size() <= static_cast<size_t>(L.count)) L.stack.emplace_back();
  return L.stack[static_cast<size_t>(L.count++)];
}


// ---- the numbers way of a replay

inline void mark_written(InfixLevel& L, int32_t i) {
  if (static_cast<uint32_t>(i) < InfixLevel::kAnswers) {
    L.unwritten &= ~(uint64_t(1) << i);
    L.pushed &= ~(uint64_t(1) << i);
  }
}

inline bool unwritten(const InfixLevel& L, int32_t i) {
  return static_cast<uint32_t>(i) < InfixLevel::kAnswers && (L.unwritten >> i & 1);
}

// An unwritten answer of the replay (not a pushed operand).
inline bool unwritten_answer(const InfixLevel& L, int32_t i) { return unwritten(L, i) && !(L.pushed >> i & 1); }

// Writes the text of an operand the replay computed, as the operator's
// handler writes it (and remembers it for the next reading, as it does).
void write_answer(InfixLevel& L, int32_t i) {
  if (!unwritten(L, i)) return;
  std::string& t = L.stack[static_cast<size_t>(i)];
  if (L.pushed >> i & 1) {
    fill_operand(*L.plan, *L.push_step[i], L.runs, t);
    mark_written(L, i);
    return;
  }
  t.clear();
  double reading = appendrealread(t, L.answer[i]);
  vormaRememberReal(t.data(), t.size(), reading);
  mark_written(L, i);
}

void write_answers(InfixLevel& L, int32_t count) {
  for (int32_t i = 0; i < count && L.unwritten; ++i) write_answer(L, i);
}

// Records that slot i (below kAnswers) holds the real answer r, its text not
// written.
inline void set_unwritten(InfixLevel& L, int32_t i, double r) {
  L.unwritten |= uint64_t(1) << i;
  L.pushed &= ~(uint64_t(1) << i);
  L.answer[i] = r;
}


// Pushes the number operand of the push step st as its number, read from
// the digit runs of E's words, its text unwritten; false, with nothing
// done, where its reading needs the text.
bool push_number(InfixLevel& L, const Step& st, const ExprLevel& E) {
  int32_t i = L.count;
  double v;
  if (i >= InfixLevel::kAnswers || !number_of(st, E.words.data(), v)) return false;
  next_slot(L);
  L.unwritten |= uint64_t(1) << i;
  L.pushed |= uint64_t(1) << i;
  L.answer[i] = v;
  L.push_step[i] = &st;
  return true;
}

// Which of + - * / are the arithmetic handler's in the interpreter now, bit
// 0 to 3 (as arith_index counts them), found once per table change.
struct MathNames {
  uint64_t uid = 0;
  uint32_t generation = 0;
  uint8_t mask = 0;
  bool known = false;
};
MathNames math_names;

uint8_t math_mask(vormaInterp* interp) {
  MathNames& m = math_names;
  if (!m.known || m.uid != interp->uid || m.generation != interp->table_generation) {
    static const char names[4][8] = {"+", "-", "*", "/"};
    m = MathNames{interp->uid, interp->table_generation, 0, true};
    for (int which = 0; which < 4; ++which) {
      const vormaCommand* cmd = op_command(interp, names[which]);
      if (cmd && vormaIsMathHandler(cmd->proc)) m.mask |= static_cast<uint8_t>(1u << which);
    }
  }
  return m.mask;
}

// One operand as the arithmetic handler reads it: its real value, or false
// when it is no real word (v is then its integer reading).
bool real_operand(const InfixLevel& L, int32_t i, double& v) {
  if (!unwritten(L, i)) return vormaRealOperand(L.stack[static_cast<size_t>(i)].c_str(), &v);
  if (unwritten_answer(L, i)) {
    v = realreadback(L.answer[i]);
    return true;
  }
  v = L.answer[i];
  return !(L.push_step[i]->form & F_INTEGER);
}

// Whether an operand is a plain integer word (a written answer has a point).
bool plain_integer(const InfixLevel& L, int32_t i) {
  if (!unwritten(L, i)) {
    int64_t n;
    return readplainint(L.stack[static_cast<size_t>(i)].c_str(), &n);
  }
  return !unwritten_answer(L, i) && (L.push_step[i]->form & F_INTEGER);
}


// + - * / of the top two operands, computed as the arithmetic handler
// computes it when it takes the real way, with the same count of commands;
// false, with nothing done, for anything else (integers, a division by zero,
// products the handler keeps exact, a handler replaced or at the nesting
// limit), which then goes the ordinary way.
bool apply_numbers(vormaInterp* interp, InfixLevel& L, const Step& st) {
  int which = arith_index(st.op);
  if (st.arity != 2 || which < 0 || !(math_mask(interp) >> which & 1)) return false;
  int32_t ia = L.count - 2, ib = L.count - 1;
  if (ib >= InfixLevel::kAnswers) return false;
  bool ua = unwritten(L, ia), ub = unwritten(L, ib);
  const std::string& a = L.stack[static_cast<size_t>(ia)];
  const std::string& b = L.stack[static_cast<size_t>(ib)];
  if ((!ua && !(st.plain & 1) && !plain_word(a)) || (!ub && !(st.plain & 2) && !plain_word(b))) return false;
  if (plain_integer(L, ia) && plain_integer(L, ib)) return false;
  double x, y;
  bool ar = real_operand(L, ia, x);
  bool br = real_operand(L, ib, y);
  if (!ar && !br) return false;
  double r;
  if (!real_arith(which, x, y, r)) return false;
  ++interp->cmdcount;
  interp->dictresult = 0;
  L.count = ib;
  set_unwritten(L, ia, r);
  // Not a number any more: the text is what the next reading meets.
  if (!std::isfinite(r)) write_answer(L, ia);
  return true;
}

struct DepthKeeper {
  int32_t& depth;
  int32_t saved;
  explicit DepthKeeper(int32_t& d) : depth(d), saved(d) {}
  ~DepthKeeper() { depth = saved; }
};

// The plan's steps on the operands of E's words, in the engine's own levels
// and with its own calls; answers as the top level of the engine would.
bool run_plan(vormaInterp* interp, const Plan& plan, ExprLevel& E, std::string& value, int32_t& err) {
  DepthKeeper keep(infix_depth);
  int32_t open = 0;  // the levels the replay has open
  InfixLevel* L = nullptr;
  // The replay itself nests nothing: the room for one more level stays as it is.
  // The numbers way is taken exactly where an operation would call the
  // operator's handler directly.
  const bool numbers = vormaExprNumbers && direct_calls(interp) && !vormaNestingFull();
  const bool push_numbers = numbers && vormaExprPushNumbers;
  for (const Step& st : plan.steps) {
    switch (st.kind) {
      case P_OPEN:
        ++open;
        L = &infix_level(++infix_depth);
        L->count = 0;
        L->unwritten = L->pushed = 0;
        L->plan = &plan;
        L->runs = E.words.data();
        break;
      case P_PUSH:
        if (push_numbers && st.form && push_number(*L, st, E)) break;
        fill_operand(plan, st, E.words.data(), next_slot(*L));
        mark_written(*L, L->count - 1);
        break;
      case P_APPLY: {
        if (numbers && apply_numbers(interp, *L, st)) break;
        write_answer(*L, L->count - 1);
        if (st.arity == 2) write_answer(*L, L->count - 2);
        std::string* top = &L->stack[static_cast<size_t>(L->count - 1)];
        int code = st.arity == 1 ? run_operation(interp, *L, st.op, top, nullptr, st.plain)
                                 : run_operation(interp, *L, st.op, top - 1, top, st.plain);
        if (fails(code)) {
          err = code;
          interp->lastbracketcode = code;
          return false;
        }
        L->count -= st.arity;
        next_slot(*L).assign(interp->result);
        mark_written(*L, L->count - 1);
        break;
      }
      case P_SIGN:
        if (L->stack.size() < 2) L->stack.emplace_back();
        // One operand before a sign: it moves to the second place.
        write_answer(*L, 0);
        mark_written(*L, 1);
        std::swap(L->stack[0], L->stack[1]);
        L->stack[0].assign("0");
        L->count = 2;
        break;
      case P_SETTLE:
        write_answer(*L, L->count - 1);
        if (!settle_last(interp, L->stack[static_cast<size_t>(L->count - 1)], err)) return false;
        break;
      case P_CLOSE: {
        if (open == 1) {
          write_answers(*L, L->count);
          join_operands(*L, L->count, value);
          return true;
        }
        InfixLevel& outer = infix_level(--infix_depth);
        std::string& slot = next_slot(outer);
        if (L->count == 1 && unwritten_answer(*L, 0) && outer.count - 1 < InfixLevel::kAnswers) {
          // A group of one answer is that answer: its text stays unwritten.
          set_unwritten(outer, outer.count - 1, L->answer[0]);
          mark_written(*L, 0);
        } else {
          write_answers(*L, L->count);
          join_operands(*L, L->count, slot);
          mark_written(outer, outer.count - 1);
        }
        --open;
        L = &outer;
        break;
      }
    }
  }
  return false;
}


// As eval_expression over the pass's answer for E's words, through the plan.
int32_t replay(vormaInterp* interp, const std::shared_ptr<const Plan>& found, ExprLevel& E, std::string& value,
               bool& has) {
  const Plan& plan = *found;
  if (plan.flat && vormaExprFlat && vormaExprPushNumbers && vormaExprNumbers && direct_calls(interp) &&
      !vormaNestingFull() && !(plan.ops & ~math_mask(interp)) && run_flat(interp, plan, E.words.data(), value, E.subst)) {
    has = true;
    return interp->lastbracketcode;
  }
  // Operators may run expressions that replace the plan where it is kept.
  std::shared_ptr<const Plan> kept = found;
  DepthGuard guard(expr_depth);
  int32_t err = 0;
  has = run_plan(interp, *kept, E, value, err);
  return evaluation_code(interp, err, has);
}

char* heap_copy(const std::string& s) {
  char* t = nullptr;
  makestr(&t, static_cast<int32_t>(s.size()), 0);
  std::memcpy(t, s.data(), s.size() + 1);
  return t;
}

struct FoldOff {
  int32_t saved = vormaFoldConstants;
  FoldOff() { vormaFoldConstants = 0; }
  ~FoldOff() { vormaFoldConstants = saved; }
};

// calc ... -explain: the decomposition of the expression, unfolded.
int explain(vormaInterp* interp, int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc - 1; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  std::string squeezed;
  for (char c : text)
    if (!is_blank(c)) squeezed += c;
  std::string ruled;
  if (precedence(squeezed.data(), squeezed.size(), ruled)) {
    queltError(interp, "%s: Improper combination of + or -", argv[0]);
    return VORMA_ERROR;
  }
  char* prefix = nullptr;
  {
    FoldOff off;
    DecomposeExpression(ruled.c_str(), &prefix, nullptr);
  }
  bool some = prefix && *prefix;
  vormaSetResult(interp, some ? prefix : "", 0);
  freestr(&prefix);
  return some ? VORMA_OK : VORMA_ERROR;
}

// The answer of `expr` from the evaluation's code and value.
int expr_answer(vormaInterp* interp, int32_t code, bool has, std::string& value) {
  if ((code == VORMA_OK || code == VORMA_RETURN) && has) {
    if (!value.empty()) {
      // Handed over: the value's buffer is scratch.
      interp->result.swap(value);
      interp->resultlen = static_cast<int32_t>(interp->result.size());
    }
    return code;
  }
  vormaSetResult(interp, "Error found in expr. Check expression arguments", 0);
  return VORMA_ERROR;
}

int command_expr(vormaInterp* interp, int argc, char** argv) {
  if (argc < 2) return vormaWrongArgs(interp, argc, argv);
  if (argv[0][0] == 'c' && std::strcmp(argv[0], "calc") == 0 && std::strcmp(argv[argc - 1], "-explain") == 0)
    return explain(interp, argc, argv);
  interp->lastbracketcode = 0;
  DepthGuard guard(expr_depth);
  ExprLevel& L = expr_level(expr_depth);
  L.argc = argc;
  L.argv = argv;
  bool has = false;
  int32_t code = 0;
  if (const std::shared_ptr<const Plan>* plan = vormaExprReplay ? plan_for(interp, L) : nullptr) {
    interp->lastbracketcode = 0;
    code = replay(interp, *plan, L, L.value, has);
    L.unkept.reset();
    return expr_answer(interp, code, has, L.value);
  }
  join_words(L);
  if (precedence(L.joined.data(), L.joined.size(), L.ruled)) {
    queltError(interp, "%s: Improper combination of + or - in '%s'", argv[0],
                     L.joined.c_str());
    return VORMA_ERROR;
  }
  if (L.ruled.empty()) {
    vormaSetResult(interp, "", 0);
    return VORMA_OK;
  }
  interp->lastbracketcode = 0;
  code = eval_expression(interp, L.ruled.data(), L.ruled.size(), L.value, has);
  return expr_answer(interp, code, has, L.value);
}

}  // namespace

// ---- interfaces ------------------------------------------------------------------

char* vormaEvalInfix(vormaInterp* interp, const char** text, int32_t* error) {
  if (error) *error = 0;
  if (!interp) return nullptr;
  const char* t = text && *text ? *text : "";
  try {
    std::string out;
    int32_t err = 0;
    const char* stop = t;
    bool has = infix(interp, t, t + std::strlen(t), &stop, err, out, nullptr);
    if (text && *text) *text = stop;
    if (error) *error = err;
    return has ? heap_copy(out) : nullptr;
  } catch (const std::exception& e) {
    vormaReportException("vormaEvalInfix", e.what());
  } catch (...) {
    vormaReportException("vormaEvalInfix", "Unhandled exception");
  }
  if (error) *error = VORMA_ERROR;
  return nullptr;
}

int32_t vormaEvalExpression(vormaInterp* interp, const char* text, char** out) {
  if (!out || *out) fatal("vormaEvalExpression: the output slot is not empty\r\n", 1);
  if (!interp) return VORMA_ERROR;
  if (!text || !*text) return interp->lastbracketcode;
  try {
    std::string value;
    bool has = false;
    int32_t code = eval_expression(interp, text, std::strlen(text), value, has);
    if (has) *out = heap_copy(value);
    return code;
  } catch (const std::exception& e) {
    vormaReportException("vormaEvalExpression", e.what());
  } catch (...) {
    vormaReportException("vormaEvalExpression", "Unhandled exception");
  }
  interp->lastbracketcode = VORMA_ERROR;
  return VORMA_ERROR;
}

int vormaCommandExpr(vormaInterp* interp, int argc, char** argv, void*) {
  return queltGuard(argv, {nullptr, nullptr, true}, [&] { return command_expr(interp, argc, argv); });
}

// `calc` word ?word ...?: the words joined, the precedence pass, then the
// decomposition into one prefix command text, evaluated.
static int vormaCommandCalc(vormaInterp* interp, int argc, char** argv, void* data) {
  if (argc < 2) return VORMA_OK;
  if (std::strcmp(argv[argc - 1], "-explain") == 0) return vormaCommandExpr(interp, argc, argv, data);
  return queltGuard(argv, {nullptr, nullptr, true}, [&]() -> int {
    // Commas stay: they separate the arguments of function calls.
    std::string text;
    for (int i = 1; i < argc; ++i) text += argv[i];
    std::string ruled;
    if (vormaexpr::precedence(text.data(), text.size(), ruled)) {
      vormaSetErrorMsg(interp, "%s: (Runtime) Improper combination of + or - in '%s'\r\n", argv[0], text.c_str());
      return VORMA_ERROR;
    }
    char* prefix = nullptr;
    int32_t code = DecomposeExpression(ruled.c_str(), &prefix, nullptr);
    if (code) {
      vormaSetErrorMsg(interp, "%s: (Runtime) Failed to decompose expression '%s'\r\n", argv[0], ruled.c_str());
      freestr(&prefix);
      return code;
    }
    int rc = VORMA_OK;
    if (prefix && *prefix) rc = queltEval(interp, prefix);
    freestr(&prefix);
    return rc;
  });
}

const vormaCommandEntry kCommands[] = {
    {"expr", vormaCommandExpr},
    {"calc", vormaCommandCalc},
};

VORMA_STARTUP void vormaRegisterExprCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
