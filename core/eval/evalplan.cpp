#include "core/eval/evalplan.h"

#include <algorithm>
#include <memory>


vormaPlan::~vormaPlan() {
  for (vormaPlanPart& part : parts) delete part.sub;
}

size_t vormaPlanBytes(const vormaPlan& plan) {
  size_t n = sizeof plan + plan.commands.capacity() * sizeof(vormaPlanCommand) +
             plan.words.capacity() * sizeof(vormaPlanWord) + plan.parts.capacity() * sizeof(vormaPlanPart);
  for (const vormaPlanCommand& c : plan.commands)
    n += c.argv.capacity() * sizeof(char*) + c.dynamic.capacity() * sizeof(vormaPlanDynamic);
  for (const vormaPlanPart& part : plan.parts) {
    // Texts past the string's own small buffer sit on the heap.
    if (part.text.capacity() > 15) n += part.text.capacity() + 1;
    if (part.sub) n += vormaPlanBytes(*part.sub);
  }
  return n;
}

vormaPlan* vormaMakePlan(const char* text, const std::vector<vormaTokenSnap>& stream) {
  auto plan = std::make_unique<vormaPlan>();
  int32_t nwords = 0;  // words of the command being planned
  auto finish = [&] {
    if (nwords == 0) return;
    vormaPlanCommand c;
    c.count = nwords;
    c.first = static_cast<int32_t>(plan->words.size()) - nwords;
    const vormaPlanWord& w0 = plan->words[static_cast<size_t>(c.first)];
    const vormaPlanPart* p0 = w0.count == 1 ? &plan->parts[static_cast<size_t>(w0.first)] : nullptr;
    c.literal_name = p0 && p0->kind == PLAN_LIT;
    c.numeric_name = c.literal_name && vormaNumberAsCommand(p0->text.c_str());
    bool global = c.literal_name && p0->text.compare(0, 2, "::") == 0;
    c.plain_name = c.literal_name && !c.numeric_name && !global;
    plan->commands.push_back(c);
    if (nwords > plan->widest) plan->widest = nwords;
    nwords = 0;
  };
  for (size_t i = 0; i < stream.size(); ++i) {
    const vormaTokenSnap& s = stream[i];
    if (s.rc) return nullptr;
    int32_t prev = i == 0 ? TOK_EOL : stream[i - 1].type;
    if (s.sepbefore) prev = TOK_SEP;
    switch (s.type) {
      case TOK_EOF:
        finish();
        // The parts stay where they are from now on: a word that is one
        // literal goes to the handler as the part's own text.
        for (vormaPlanCommand& c : plan->commands) {
          for (int32_t i = 0; i < c.count; ++i) {
            const vormaPlanWord& w = plan->words[static_cast<size_t>(c.first + i)];
            vormaPlanPart& p0 = plan->parts[static_cast<size_t>(w.first)];
            bool literal = w.count == 1 && p0.kind == PLAN_LIT;
            c.argv.push_back(literal ? p0.text.data() : nullptr);
            if (literal) continue;
            vormaPlanShape shape = w.count != 1 ? SHAPE_OTHER
                                   : p0.kind == PLAN_VAR ? SHAPE_VAR
                                   : p0.kind == PLAN_CMD ? SHAPE_CMD
                                                         : SHAPE_OTHER;
            c.dynamic.push_back(vormaPlanDynamic{&p0, i, w.count, shape});
          }
          // A plain name, a literal second word and a bracket as the third and last.
          if (c.plain_name && c.count == 3 && c.argv[1] && c.dynamic.size() == 1 && c.dynamic[0].word == 2 &&
              c.dynamic[0].shape == SHAPE_CMD)
            c.dynamic[0] = vormaPlanDynamic{c.dynamic[0].part, 2, 1, SHAPE_SET, &c};
          // At least kPlanArgvMin entries, so that short commands copy a
          // fixed size.
          c.argv.resize(std::max<size_t>(c.argv.size() + 1, kPlanArgvMin), nullptr);
        }
        return plan.release();
      case TOK_SEP:
        continue;
      case TOK_EOL:
        finish();
        continue;
      case TOK_STR:
      case TOK_LIT:
      case TOK_CMD:
      case TOK_VAR:
        break;
      default:  // expand markers
        return nullptr;
    }
    vormaPlanPart part;
    int32_t tlen = s.start >= 0 && s.end >= s.start ? s.end - s.start + 1 : 0;
    part.offset = tlen > 0 ? s.start : -1;
    if (tlen > 0) part.text.assign(text + s.start, static_cast<size_t>(tlen));
    if (s.type == TOK_VAR) {
      if (s.hassubscript || (tlen > 0 && (part.text[0] == '$' || part.text[0] == '{'))) return nullptr;
      part.kind = PLAN_VAR;
      part.snap = s;
    } else if (s.type == TOK_CMD) {
      if (tlen > 0 && part.text[0] >= '0' && part.text[0] <= '9') {
        part.kind = PLAN_NUM;
      } else {
        part.kind = PLAN_CMD;
        if (tlen > 0) {
          std::vector<vormaTokenSnap> inner = vormaTokenStreamOf(text + s.start, tlen);
          part.sub = vormaMakePlan(text + s.start, inner);
          if (part.sub) part.sub->parent = plan.get();
        }
      }
    }
    bool newword = prev == TOK_SEP || prev == TOK_EOL;
    if (newword || nwords == 0) {
      vormaPlanWord w;
      w.first = static_cast<int32_t>(plan->parts.size());
      plan->words.push_back(w);
      ++nwords;
    }
    plan->parts.push_back(std::move(part));
    ++plan->words.back().count;
  }
  return nullptr;
}
