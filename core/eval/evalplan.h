// Command plans: the words of every command of a script text, worked out
// once from its token stream, so that running the text again only fills in
// variables and brackets. Texts with pieces the plan does not cover (expand
// markers, array elements, variable references) keep the token replay.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/interp/interp.h"
#include "core/eval/tokencache.h"
#include "core/vars/vars.h"
#include "incw/numtext.h"

enum vormaPlanKind : uint8_t {
  PLAN_LIT = 0,  // text straight from the script
  PLAN_VAR = 1,  // a plain variable
  PLAN_CMD = 2,  // a bracketed command
  PLAN_NUM = 3,  // a bracket starting with a digit: its text is the answer
};

struct vormaPlan;

struct vormaPlanPart {
  vormaPlanKind kind = PLAN_LIT;
  std::string text;          // the literal, the variable name or the bracket's inside
  int32_t offset = 0;        // of the text in the script (brackets)
  vormaTokenSnap snap{};     // the token, to show where a missing variable was
  mutable vormaVarCache var;  // the variable's last look-up
  // Plan of a bracket, or of a literal word once a handler evaluates it
  // (planned then set); owned. Null: evaluate the text.
  mutable vormaPlan* sub = nullptr;
  mutable bool planned = false;
  // A literal word: whether it is a plain variable name (-1 not yet told).
  mutable int8_t plain_name = -1;
};

struct vormaPlanWord {
  int32_t first = 0;  // index of its first part
  int32_t count = 0;
};

// How a word made on every run is made.
enum vormaPlanShape : uint8_t {
  SHAPE_VAR = 0,    // one plain variable
  SHAPE_CMD = 1,    // one bracket
  SHAPE_OTHER = 2,  // anything else: its parts one by one
  SHAPE_SET = 3,    // the bracket of `set name [cmd]`, name literal
};

// A word made on every run: where it goes and its parts, read in one place.
struct vormaPlanDynamic {
  const vormaPlanPart* part = nullptr;  // its first part
  int32_t word = 0;
  int32_t count = 0;  // of parts
  vormaPlanShape shape = SHAPE_OTHER;
  const struct vormaPlanCommand* command = nullptr;  // SHAPE_SET: its command
};

// The fewest entries of a plan command's word array.
constexpr size_t kPlanArgvMin = 8;

struct vormaPlanCommand {
  int32_t first = 0;  // index of its first word
  int32_t count = 0;
  // A literal command name is looked up once per table generation.
  bool literal_name = false;
  bool numeric_name = false;  // a number as command answers itself
  bool plain_name = false;    // literal, neither a number nor "::name"
  // The words as the handler gets them: literal words filled in, the others
  // (listed in dynamic) made on every run; a null pointer ends them.
  std::vector<char*> argv;
  std::vector<vormaPlanDynamic> dynamic;
  mutable uint64_t owner = 0;  // the interpreter the look-up was made in
  mutable uint32_t generation = 0;
  mutable bool found = false;
  // The entry found, copied: entries change only with the table.
  mutable vormaCommandProcType proc = nullptr;
  mutable void* data = nullptr;
  mutable uint16_t is_proc = 0;
};

struct vormaPlan {
  std::vector<vormaPlanCommand> commands;
  std::vector<vormaPlanWord> words;
  std::vector<vormaPlanPart> parts;
  int32_t widest = 0;  // most words of one command
  // The plan this one is a part of (a bracket's or a literal word's), null
  // for a text's own plan; and for a text's own plan the token cache's slot
  // that keeps it (-1: none).
  mutable const vormaPlan* parent = nullptr;
  mutable int32_t slot = -1;
  // Plans are shared by the cache and the evaluations running them; the
  // interpreter runs on one thread, so the count needs no atomics.
  mutable int32_t refs = 0;
  ~vormaPlan();
};

// Holds a plan alive while it runs.
class vormaPlanRef {
 public:
  vormaPlanRef() = default;
  explicit vormaPlanRef(const vormaPlan* p) : p_(p) {
    if (p_) ++p_->refs;
  }
  vormaPlanRef(const vormaPlanRef& o) : vormaPlanRef(o.p_) {}
  vormaPlanRef& operator=(const vormaPlanRef& o) {
    vormaPlanRef t(o);
    std::swap(p_, t.p_);
    return *this;
  }
  ~vormaPlanRef() {
    if (p_ && --p_->refs == 0) delete p_;
  }
  const vormaPlan* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  const vormaPlan* p_ = nullptr;
};

// Whether a command word is a number, which answers itself instead of
// naming a command.
inline bool vormaNumberAsCommand(const char* w) {
  char c0 = w[0];
  return ((c0 >= '0' && c0 <= '9') || c0 == '.' || c0 == '+' || c0 == '-') && isnumstr(w);
}

// The bytes a plan keeps, its bracket plans included.
size_t vormaPlanBytes(const vormaPlan& plan);

// The plan of a text from its token stream; null when a piece is not covered.
vormaPlan* vormaMakePlan(const char* text, const std::vector<vormaTokenSnap>& stream);

// Hangs the plan of a literal word, made when a handler first evaluates the
// word, under the plan of its command, and charges it to the cache slot that
// keeps the whole tree: a tree grown past what a slot may keep (a nest of
// bodies planned level by level) leaves the cache, and is freed when the
// last evaluation running it ends.
void vormaAddWordPlan(const vormaPlan& owner, const vormaPlan& sub);

// The plan of a text from the token cache; null the first time the text is
// seen, or when the plan does not cover it: then stream (when given) gets the
// token stream, if the cache has one.
vormaPlanRef vormaCachedPlan(const char* text, int32_t len, vormaTokenStream* stream);
