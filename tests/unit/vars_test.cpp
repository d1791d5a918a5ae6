// Variables and call frames: look-up levels, assignment, constants, links
// across frames and after their target is gone, link chains, element links,
// and the frame name index against the list walk.
#include "core/vars/vars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "interp_fixture.h"
#include "incw/hashtable.h"

namespace {

using Vars = InterpTest;

// The reference answer: the newest variable of that name in the frame's list.
vormaVar* walk(vormaCallFrame* f, const std::string& name) {
  for (vormaVar* v = f->vars; v; v = v->next)
    if (!v->name.empty() && v->name == name) return v;
  return nullptr;
}

TEST_F(Vars, CallFrameForALevel) {
  push("a");
  push("b");
  vormaCallFrame* top = push("c");
  ASSERT_EQ(top->level, 3);
  EXPECT_EQ(vormaGetCallFrame(ip, 0), ip->globalframe);
  EXPECT_EQ(vormaGetCallFrame(ip, -4), ip->globalframe);
  EXPECT_EQ(vormaGetCallFrame(ip, 2)->procname, std::string("b"));
  EXPECT_EQ(vormaGetCallFrame(ip, 3), top);
  EXPECT_EQ(vormaGetCallFrame(ip, 9), top);
  EXPECT_EQ(vormaGetCallFrame(nullptr, 0), nullptr);
}

TEST_F(Vars, LevelsAndTheGlobalQualifier) {
  vormaSetVar(ip, "g", "global", -1);
  push("p");
  EXPECT_EQ(vormaSetVar(ip, "x", "local", -1), 0);
  EXPECT_EQ(vormaSetVar(ip, "::x", "outer", -1), 0);
  EXPECT_EQ(var("x"), "local");
  EXPECT_EQ(queltGetVar(ip, "x", -1)->level, 1);
  for (int32_t level : {0, 1, 5, -2}) {
    EXPECT_EQ(var("x", level), "outer") << level;
    EXPECT_EQ(var("g", level), "global") << level;
  }
  EXPECT_EQ(var("::x"), "outer");
  EXPECT_EQ(queltGetVar(ip, "::x", -1)->level, 0);
  EXPECT_EQ(var("g"), "<none>");
  EXPECT_EQ(vormaVarExists(ip, "x"), 1);
  EXPECT_EQ(vormaVarExists(ip, "g"), 0);
  EXPECT_EQ(vormaVarExists(ip, "::g"), 1);
  EXPECT_EQ(queltGetVar(ip, "", -1), nullptr);
  EXPECT_EQ(queltGetVar(ip, "::", -1), nullptr);
  EXPECT_EQ(queltGetVar(ip, nullptr, -1), nullptr);
  EXPECT_EQ(vormaSetVar(ip, "", "v", -1), 1);
  EXPECT_EQ(vormaSetVar(ip, nullptr, "v", -1), 1);
  EXPECT_EQ(vormaSetVar(ip, "::", "v", -1), 1);
}

TEST_F(Vars, AssignmentReplacesTheValueAndMarksIt) {
  EXPECT_EQ(vormaSetVar(ip, "v", "one", -1), 0);
  vormaVar* v = queltGetVar(ip, "v", -1);
  v->changed = 0;
  EXPECT_EQ(vormaSetVar(ip, "v", nullptr, -1), 0);
  EXPECT_EQ(queltGetVar(ip, "v", -1), v);  // the same record
  EXPECT_EQ(v->value, "");
  EXPECT_EQ(v->changed, 1);
  EXPECT_EQ(vormaSetVarBytes(ip, "bin", "a\0b", 3), 0);
  EXPECT_EQ(var("bin"), std::string("a\0b", 3));
  EXPECT_EQ(queltGetVar(ip, "bin", -1)->size, 3);
  EXPECT_EQ(ip->globalframe->varcount, 2);
}

TEST_F(Vars, TypedVariablesRefusePlainAssignment) {
  vormaSetVar(ip, "d", "<dict>", -1);
  vormaSetVarType(ip, "d", VT_DICT);
  vormaSetVar(ip, "arr", "<array>", -1);
  vormaSetVarType(ip, "arr", VT_ARRAY);
  push("p");
  int32_t rc = 0;
  EXPECT_EQ(captured([&] { rc = vormaSetVar(ip, "::d", "x", -1); }),
            "set_var: Can't assign to '::d' (type dictionary) at level 1 in p \r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(captured([&] { rc = vormaSetVar(ip, "::arr", "x", -1); }),
            "set_var: Bad variable type '::arr' (type array) at level 1 in p \r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(var("::d"), "<dict>");
  EXPECT_EQ(var("::errorMsg"), "set_var: Bad variable type '::arr' (type array) at level 1 in p\r\n");
}

TEST_F(Vars, FieldSetters) {
  vormaSetVar(ip, "v", "1", -1);
  EXPECT_EQ(vormaSetVarType(ip, "v", VT_FIELD), 1);
  EXPECT_EQ(vormaSetVarLength(ip, "v", 16), 1);
  EXPECT_EQ(vormaSetVarFlag(ip, "v", 2), 1);
  vormaVar* v = queltGetVar(ip, "v", -1);
  EXPECT_EQ(v->type, VT_FIELD);
  EXPECT_EQ(v->size, 16);
  EXPECT_EQ(v->is_pointer, 1);
  EXPECT_EQ(vormaSetVarFlag(ip, "v", 0), 1);
  EXPECT_EQ(v->is_pointer, 0);
  push("p");
  EXPECT_EQ(vormaSetVarType(ip, "v", VT_AUTO), 0);
  EXPECT_EQ(vormaSetVarLength(ip, "::v", 4), 1);
  EXPECT_EQ(v->size, 4);
  EXPECT_EQ(vormaSetVarFlag(ip, "missing", 1), 0);
}

TEST_F(Vars, Constants) {
  EXPECT_EQ(vormaCreateConst(ip, "pi", "3.14", 1, 0), 0);
  vormaVar* c = queltGetVar(ip, "pi", -1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->is_constant, 1);
  EXPECT_EQ(c->is_protected, 1);
  EXPECT_EQ(c->changed, 0);
  EXPECT_EQ(c->type, VT_AUTO);
  int32_t rc = 0;
  EXPECT_EQ(captured([&] { rc = vormaCreateConst(ip, "pi", "3", 0, 0); }),
            "const: Variable 'pi' already exists at level 0 in root \r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(c->value, "3.14");
  EXPECT_EQ(vormaCreateConst(ip, "pi", nullptr, 0, 1), 0);
  EXPECT_EQ(c->value, "");
  EXPECT_EQ(c->is_protected, 0);
  EXPECT_EQ(vormaCreateConst(ip, nullptr, "x", 0, 0), 1);

  // Made from a procedure: "::" names the global frame, and the constant is
  // found again under either spelling; a plain name stays local with level 0.
  push("p");
  EXPECT_EQ(vormaCreateConst(ip, "::e", "2.71", 0, 0), 0);
  EXPECT_EQ(var("::e"), "2.71");
  EXPECT_EQ(var("e", 0), "2.71");
  EXPECT_EQ(queltGetVar(ip, "e", 0)->name, "e");
  EXPECT_EQ(captured([&] { rc = vormaCreateConst(ip, "::e", "1", 0, 0); }).empty(), false);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(vormaCreateConst(ip, "k", "1", 0, 0), 0);
  EXPECT_EQ(queltGetVar(ip, "k", -1)->level, 0);
  EXPECT_EQ(var("k", 0), "<none>");
}

TEST_F(Vars, AConstantWithAnEmptyNameIsMadeButNeverFound) {
  for (const char* name : {"", "::"}) {
    SCOPED_TRACE(name);
    int32_t before = ip->globalframe->varcount;
    EXPECT_EQ(captured([&] { EXPECT_EQ(vormaCreateConst(ip, name, "v", 0, 0), 0); }), "");
    EXPECT_EQ(ip->globalframe->varcount, before + 1);
    EXPECT_EQ(queltGetVar(ip, name, -1), nullptr);
  }
  EXPECT_EQ(var("::errorMsg"), "<none>");
}

// A link in frame `from` to the variable `target`, as upvar makes it.
vormaVar* make_link(vormaCallFrame* from, const char* name, vormaVar* target) {
  vormaVar* link = vormaNewVar(from, name, target->value.c_str());
  EXPECT_EQ(vormaLinkVar(link, target), 0);
  return link;
}

TEST_F(Vars, LinksAcrossFrames) {
  vormaSetVar(ip, "x", "1", -1);
  vormaVar* x = queltGetVar(ip, "x", -1);
  push("p");
  vormaVar* y = make_link(ip->callframe, "y", x);
  EXPECT_EQ(x->linkers, std::vector<vormaVar*>{y});
  EXPECT_EQ(vormaSetVar(ip, "y", "2", -1), 0);
  EXPECT_EQ(x->value, "2");
  EXPECT_EQ(x->size, 1);
  EXPECT_EQ(y->value, "2");
  // A write to the target shows through the link read from another level.
  push("q");
  x->value = "3";
  EXPECT_EQ(var("y", -1), "<none>");  // y is not in q's frame
  pop();
  x->value = "";
  // y was made at level 1 and is read at level 1: returned as it is.
  EXPECT_EQ(var("y"), "2");
  y->level = 0;
  EXPECT_EQ(var("y"), "{}");
  x->value = "4";
  EXPECT_EQ(var("y"), "4");
}

TEST_F(Vars, ALinkAfterItsTargetIsRemoved) {
  push("p");
  vormaSetVar(ip, "t", "target", -1);
  vormaVar* t = queltGetVar(ip, "t", -1);
  push("q");
  vormaVar* l = make_link(ip->callframe, "l", t);
  // Unsetting the link removes only the link.
  vormaVar* l2 = make_link(ip->callframe, "l2", t);
  vormaRemoveVar(ip->callframe, l2);
  EXPECT_EQ(t->linkers, std::vector<vormaVar*>{l});
  vormaRemoveVar(ip->callframe->parent, t);
  EXPECT_EQ(l->parent, nullptr);
  EXPECT_TRUE(vormaIsCutLink(l));
  EXPECT_EQ(queltGetVar(ip, "l", -1), nullptr);
  EXPECT_EQ(vormaVarExists(ip, "l"), 0);
  EXPECT_EQ(vormaSetVarType(ip, "l", VT_ARRAY), 0);
  EXPECT_EQ(vormaFindVarInFrame(ip->callframe, "l"), l);  // still there to be unset
  EXPECT_EQ(vormaSetVar(ip, "l", "fresh", -1), 0);
  vormaVar* now = queltGetVar(ip, "l", -1);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->value, "fresh");
  EXPECT_EQ(now->is_link, 0);
  EXPECT_EQ(now->level, 2);
  EXPECT_EQ(var("t", -1), "<none>");
}

TEST_F(Vars, AFrameDropCutsLinksIntoIt) {
  push("p");
  vormaSetVar(ip, "inner", "v", -1);
  vormaVar* inner = queltGetVar(ip, "inner", -1);
  vormaVar* g = vormaNewVar(ip->globalframe, "g", "v");
  vormaLinkVar(g, inner);
  vormaVar* back = make_link(ip->callframe, "back", g);  // and one the other way
  pop();  // frees inner and back
  EXPECT_TRUE(vormaIsCutLink(g));
  EXPECT_TRUE(g->linkers.empty());
  EXPECT_EQ(var("g"), "<none>");
  (void)back;
}

TEST_F(Vars, ChainOfThreeLinks) {
  vormaSetVar(ip, "c", "0", -1);
  vormaVar* c = queltGetVar(ip, "c", -1);
  vormaVar* b = make_link(push("p1"), "b", c);
  vormaVar* a = make_link(push("p2"), "a", b);
  EXPECT_EQ(vormaSetVar(ip, "a", "abc", -1), 0);
  EXPECT_EQ(a->value, "abc");
  EXPECT_EQ(b->value, "abc");
  EXPECT_EQ(c->value, "abc");
  EXPECT_EQ(c->size, 3);
  EXPECT_EQ(c->changed, 1);
  a->value = "direct";
  b->changed = c->changed = 0;
  vormaPropagateLinks(a);
  EXPECT_EQ(b->value, "direct");
  EXPECT_EQ(c->value, "direct");
  EXPECT_EQ(b->changed + c->changed + a->changed, 3);
  // A loop is refused and the old link stays.
  EXPECT_EQ(vormaLinkVar(c, a), 1);
  EXPECT_EQ(vormaLinkVar(a, a), 1);
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_EQ(a->parent, b);
  // Cutting the middle stops the chain there.
  vormaRemoveVar(ip->callframe->parent, b);
  EXPECT_EQ(vormaSetVar(ip, "a", "after", -1), 0);
  EXPECT_EQ(c->value, "direct");
  EXPECT_EQ(var("a"), "after");
  EXPECT_EQ(a->is_link, 0);
}

TEST_F(Vars, ElementLinksSetAndReadTheirElement) {
  vormaVar* arr = vormaNewVar(ip->globalframe, "arr", "<array>");
  arr->type = VT_ARRAY;
  arr->table = new hash_table(50);
  arr->table->set("k", "old");
  push("p");
  vormaVar* e = vormaNewVar(ip->callframe, "e", "old");
  vormaLinkVar(e, arr);
  e->subscript = "k";
  e->table = arr->table;  // a link shares its target's table
  EXPECT_EQ(vormaSetVar(ip, "e", "new", -1), 0);
  char* value = nullptr;
  ASSERT_EQ(arr->table->get("k", &value), 1);
  EXPECT_STREQ(value, "new");
  EXPECT_EQ(arr->value, "<array>");
  vormaSetVar(ip, "e", "", -1);
  arr->table->get("k", &value);
  EXPECT_STREQ(value, "{}");
  arr->table->set("k", "fromarray");
  e->level = 5;  // read from another level
  EXPECT_EQ(var("e"), "fromarray");
  pop();  // the link is freed without touching the shared table
  EXPECT_EQ(arr->table->count(), 1);
}

TEST_F(Vars, TargetRemovalClearsWhatTheLinkShared) {
  vormaVar* arr = vormaNewVar(ip->globalframe, "arr", "<array>");
  arr->type = VT_ARRAY;
  arr->table = new hash_table(50);
  vormaVar* l = vormaNewVar(push("p"), "l", "<array>");
  vormaLinkVar(l, arr);
  l->type = VT_ARRAY;
  l->table = arr->table;
  vormaRemoveVar(ip->globalframe, arr);
  EXPECT_EQ(l->table, nullptr);
  EXPECT_EQ(vormaSetVar(ip, "l", "plain now", -1), 0);
  EXPECT_EQ(l->type, VT_AUTO);
}

TEST_F(Vars, GlobPicksTheFirstMatchInListOrder) {
  vormaSetVar(ip, "alpha", "1", -1);
  vormaSetVar(ip, "Beta", "2", -1);
  vormaSetVar(ip, "bravo", "3", -1);
  push("p");
  vormaSetVar(ip, "banana", "4", -1);
  auto glob = [&](const char* pattern, int nocase, int32_t level) {
    vormaVar* v = queltGetVarGlob(ip, pattern, nocase, level);
    return v ? v->name : "<none>";
  };
  EXPECT_EQ(glob("b*", 0, -1), "banana");
  EXPECT_EQ(glob("b*", 0, 0), "bravo");
  EXPECT_EQ(glob("::b*", 0, -1), "bravo");
  EXPECT_EQ(glob("BETA", 1, 0), "Beta");
  EXPECT_EQ(glob("BETA", 0, 0), "<none>");
  EXPECT_EQ(glob("a*", 0, -1), "<none>");
}

TEST_F(Vars, NameIndexAnswersAsTheWalk) {
  std::mt19937 rng(2024);
  vormaCallFrame* f = push("big");
  std::vector<vormaVar*> live;
  auto name = [&] { return "v" + std::to_string(rng() % 60); };  // duplicates on purpose
  for (int step = 0; step < 5000; ++step) {
    if (live.empty() || rng() % 3) {
      live.push_back(vormaNewVar(f, name().c_str(), "x"));
    } else {
      size_t i = rng() % live.size();
      vormaRemoveVar(f, live[i]);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::string probe = name();
    ASSERT_EQ(vormaFindVarInFrame(f, probe.c_str()), walk(f, probe)) << "step " << step;
    ASSERT_EQ(f->varcount, static_cast<int32_t>(live.size()));
  }
  ASSERT_NE(f->index, nullptr);
  // A variable pushed behind the index's back is still found.
  auto* sneaky = new vormaVar();
  sneaky->name = "v1";
  sneaky->next = f->vars;
  f->vars = sneaky;
  EXPECT_EQ(vormaFindVarInFrame(f, "v1"), sneaky);
  for (int i = 0; i < 60; ++i) {
    std::string n = "v" + std::to_string(i);
    EXPECT_EQ(vormaFindVarInFrame(f, n.c_str()), walk(f, n));
  }
}

// The same through the routines scripts reach, on frames that grow past the
// index size and shrink again, are emptied and refilled, and hold nameless
// variables: every read answers as the walk of the list.
TEST_F(Vars, LookUpsThroughTheSettersAnswerAsTheWalk) {
  std::mt19937 rng(99);
  vormaCallFrame* frames[] = {ip->globalframe, push("p")};
  auto name = [&] { return rng() % 50 ? "n" + std::to_string(rng() % 45) : std::string(); };
  for (int step = 0; step < 20000; ++step) {
    vormaCallFrame* f = frames[rng() % 2];
    bool global = f == ip->globalframe;
    std::string n = name();
    std::string qualified = (global ? "::" : "") + n;
    uint32_t op = rng() % 100;
    if (op < 40) {
      std::string value = std::to_string(step);
      EXPECT_EQ(vormaSetVar(ip, qualified.c_str(), value.c_str(), -1), n.empty() ? 1 : 0);
      if (!n.empty()) {
        EXPECT_EQ(walk(f, n)->value, value);
      }
    } else if (op < 50) {
      vormaNewVar(f, n.c_str(), "dup");  // a second record of the name, or a nameless one
    } else if (op < 85) {
      if (vormaVar* v = walk(f, n)) vormaRemoveVar(f, v);
    } else if (op < 86) {
      vormaFreeFrameVars(f);
    }
    std::string probe = name();
    std::string qprobe = (global ? "::" : "") + probe;
    ASSERT_EQ(queltGetVar(ip, qprobe.c_str(), -1), walk(f, probe)) << "step " << step;
    ASSERT_EQ(vormaVarExists(ip, qprobe.c_str()), walk(f, probe) ? 1 : 0);
    int32_t count = 0;
    for (vormaVar* v = f->vars; v; v = v->next) ++count;
    ASSERT_EQ(f->varcount, count);
  }
  EXPECT_NE(ip->globalframe->index, nullptr);
}

}  // namespace

namespace {

// A cached look-up answers as a fresh one through every change of the frame:
// a newer variable of the same name, a removal, a frame emptied and filled
// again, and a link cut by the removal of its target in another frame.
TEST_F(Vars, CachedLookUpsFollowTheFrame) {
  vormaVarCache cache_a, cache_l;  // one per name
  auto cached = [&](const char* name) {
    return queltGetVarLen(ip, name, std::strlen(name), name[0] == 'a' ? &cache_a : &cache_l);
  };
  push("p");
  vormaCallFrame* f = ip->callframe;
  vormaSetVar(ip, "a", "1", -1);
  ASSERT_NE(cached("a"), nullptr);
  EXPECT_EQ(cached("a")->value, "1");
  vormaVar* newer = vormaNewVar(f, "a", "2");
  EXPECT_EQ(cached("a"), newer);
  vormaRemoveVar(f, newer);
  ASSERT_NE(cached("a"), nullptr);
  EXPECT_EQ(cached("a")->value, "1");
  vormaFreeFrameVars(f);
  EXPECT_EQ(cached("a"), nullptr);
  vormaNewVar(f, "a", "3");
  ASSERT_NE(cached("a"), nullptr);
  EXPECT_EQ(cached("a")->value, "3");

  vormaSetVar(ip, "::g", "global", -1);
  vormaVar* g = queltGetVar(ip, "::g", -1);
  vormaVar* l = make_link(f, "l", g);
  EXPECT_EQ(cached("l"), l);
  vormaRemoveVar(ip->globalframe, g);  // this frame's list stays as it was
  EXPECT_EQ(cached("l"), nullptr);
  EXPECT_EQ(queltGetVar(ip, "l", -1), nullptr);
}

}  // namespace
