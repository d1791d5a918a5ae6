// Command table: order and look-up against a reference set, the global
// qualifier, procedure records, and the commands is_command, commands, procs.
#include "core/interp/cmdtable.h"
#include "commands/lang/cmdlist.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "interp_fixture.h"

namespace {

// run() ignores its interpreter argument: the call and the result both go through the fixture's
// own `ip`, so a different interpreter passed first would have no effect.
class Table : public InterpTest {
 protected:
  // The handler's result text, through the fixture's handler call.
  std::string run(vormaInterp*, vormaCommandProcType proc, std::vector<std::string> words, int* code = nullptr) {
    // The handler leaves its answer in ip->result, so the result is read only after the call. The
    // return code is optional because most checks look at the text alone.
    int rc = call_handler(proc, std::move(words));
    if (code) *code = rc;
    return ip->result;
  }
};

// The two handlers do the same thing on purpose. Tests tell by the address stored in an entry
// which registration won.
int handler_a(vormaInterp*, int, char**, void*) { return 0; }
int handler_b(vormaInterp*, int, char**, void*) { return 0; }

// Procedure records freed through the hook, by address.
std::map<void*, int> freed;
// operator[] starts a missing address at zero, so one release reads 1 and a double release reads
// 2. Nothing is deallocated, since the records are plain members of the fixture.
void count_free(void* record) { ++freed[record]; }

// Routes released procedure records into the global map `freed`, so tests can check which record
// was let go and how often. The map outlives a test, which is why SetUp empties it before
// installing the hook.
class Records : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    freed.clear();
    vormaFreeProcRecord = count_free;
  }
  void TearDown() override {
    // The base class is torn down while the hook is still installed, so a release during teardown
    // reaches count_free. Only then is the global pointer cleared for the tests that follow.
    InterpTest::TearDown();
    vormaFreeProcRecord = nullptr;
  }
  int rec1 = 0, rec2 = 0;  // stand-ins for procedure records
};

// Copies the names in table order, so comparing the result with a sorted list tests the order as
// well as the contents.
std::vector<std::string> names(vormaInterp* ip) {
  std::vector<std::string> out;
  for (const vormaCommand& c : ip->commands) out.push_back(c.name);
  return out;
}


// Applies each random change to the table and to a std::set, then compares the two. std::string
// orders its bytes as unsigned, so the set gives the order the table must keep, with \x80 and \xff
// after the letters.
TEST_F(Table, MatchesASortedSetUnderRandomChanges) {
  std::mt19937 rng(12345);
  // Short names over a small alphabet give many collisions; high bytes test
  // the unsigned order.
  const std::string alphabet = "abAB_:\x80\xff";
  // One to three characters out of eight give 584 possible names, few enough for duplicates and
  // successful removals to be common. The fixed seed makes a failure repeatable.
  auto random_name = [&] {
    std::string s;
    int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  std::set<std::string> ref;
  uint32_t generation = ip->table_generation;
  for (int step = 0; step < 4000; ++step) {
    std::string name = random_name();
    // The key is the name without one leading "::". So "::a" is stored as "a", ":a" keeps its
    // colon, and "::" alone becomes the empty name, which the table must accept too.
    std::string key = name.rfind("::", 0) == 0 ? name.substr(2) : name;
    bool present = ref.count(key) != 0;
    // About two steps in three register and the rest remove, so the table grows while both paths
    // stay in use.
    if (rng() % 3) {
      int32_t rc = vormaRegisterCommand(ip, name.c_str(), handler_a, nullptr, 0);
      ASSERT_EQ(rc, present ? VORMA_DEFINED : 0) << name;
      ref.insert(key);
    } else {
      ASSERT_EQ(vormaUnregisterCommand(ip, name.c_str()), present ? 1 : 0) << name;
      ref.erase(key);
    }
    // The generation must move exactly when the set of names changed. A refused duplicate or the
    // removal of an absent name has to leave it alone.
    bool changed = ref.count(key) != present;
    EXPECT_EQ(ip->table_generation != generation, changed);
    generation = ip->table_generation;
    ASSERT_EQ(names(ip), std::vector<std::string>(ref.begin(), ref.end()));
    std::string probe = random_name();
    std::string pkey = probe.rfind("::", 0) == 0 ? probe.substr(2) : probe;
    vormaCommand* found = queltGetCommand(ip, probe.c_str());
    ASSERT_EQ(found != nullptr, ref.count(pkey) == 1) << probe;
    if (found) {
      EXPECT_EQ(found->name, pkey);
    }
  }
  // Guards the test itself: a reference set that stayed nearly empty would have proved little.
  EXPECT_GT(ref.size(), 20u);
  int32_t count = static_cast<int32_t>(ip->commands.size());
  // Index answers are 1-based because 0 means absent, so the entry at position 0 must answer 1.
  for (int32_t i = 0; i < count; ++i)
    EXPECT_EQ(vormaFindCommandIndex(ip->commands.data(), count, ip->commands[static_cast<size_t>(i)].name.c_str(), 0),
              i + 1);
}

// The look-up cache against the plain search it stands in front of: the same
// entry for every probe, under registration, removal (by name and by
// handler), teardown and the ready flag. Probes repeat so that cached answers
// are the ones compared; the names collide in the cache's slots.
TEST_F(Table, CachedLookUpAnswersAsTheBinarySearch) {
  std::mt19937 rng(777);
  const std::string alphabet = "abcAB_\x80\xfe";
  // About one name in eight carries the qualifier. The alphabet has no colon, so "::" can appear
  // only as that prefix.
  auto random_name = [&] {
    std::string s = rng() % 8 ? "" : "::";
    int n = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  const vormaCommandProcType handlers[] = {handler_a, handler_b};
  std::vector<std::string> recent;
  for (int step = 0; step < 20000; ++step) {
    // Out of 100 draws, 45 register, 30 remove by name, 1 removes by handler, 1 empties the table
    // and 5 set the ready flag. The other 18 change nothing, so answers cached in one step are
    // asked for again in the next.
    uint32_t op = rng() % 100;
    if (op < 45) {
      vormaRegisterCommand(ip, random_name().c_str(), handlers[rng() % 2], nullptr, 0);
    } else if (op < 75) {
      vormaUnregisterCommand(ip, random_name().c_str());
    } else if (op < 76) {
      vormaUnregisterHandler(ip, handlers[rng() % 2]);
    } else if (op < 77) {
      vormaFreeCommandTable(ip);
    } else if (op < 82) {
      ip->table_ready = static_cast<uint16_t>(rng() % 2);
    }
    for (int k = 0; k < 6; ++k) {
      std::string probe;
      // Half the probes repeat a recent one, and a third of the rest name an entry that exists.
      // Purely random names would mostly miss, both in the table and in the cache.
      if (!recent.empty() && rng() % 2)
        probe = recent[rng() % recent.size()];
      else if (!ip->commands.empty() && rng() % 3 == 0)
        probe = ip->commands[rng() % ip->commands.size()].name;
      else
        probe = random_name();
      // Keeps at most 64 probes: the list fills first, then random places are overwritten.
      if (recent.size() < 64)
        recent.push_back(probe);
      else
        recent[rng() % recent.size()] = probe;
      int32_t count = static_cast<int32_t>(ip->commands.size());
      // This search is handed the array and the count directly, so it knows nothing of the ready
      // flag. The expected answer therefore adds the flag itself and is null while the flag is 0.
      int32_t index = vormaFindCommandIndex(ip->commands.data(), count, probe.c_str(), 0);
      vormaCommand* want =
          ip->table_ready && index ? &ip->commands[static_cast<size_t>(index - 1)] : nullptr;
      // Compares addresses, not names, so a cached position that went stale after an insertion
      // shows up.
      ASSERT_EQ(queltGetCommand(ip, probe.c_str()), want) << "step " << step << " probe " << probe;
      // The binary search itself against a walk of the table.
      std::string key = probe.rfind("::", 0) == 0 ? probe.substr(2) : probe;
      // Stays 0 when no entry matches, and is otherwise the position plus one, the same convention
      // as the search.
      int32_t walked = 0;
      for (int32_t i = 0; i < count && !walked; ++i)
        if (ip->commands[static_cast<size_t>(i)].name == key) walked = i + 1;
      ASSERT_EQ(index, walked) << probe;
    }
  }
}

// The cache trusts a slot by the table's generation: a counter that comes
// round must not bring back an answer from before.
TEST_F(Table, CachedLookUpSurvivesTheGenerationComingRound) {
  vormaRegisterCommand(ip, "b", handler_a, nullptr, 0);
  const uint32_t start = 0xFFFFFFFFu;
  // Puts the counter at its largest value before the look-ups, so both cached answers are stamped
  // with it.
  ip->table_generation = start;
  ASSERT_NE(queltGetCommand(ip, "b"), nullptr);  // cached as entry 1
  EXPECT_EQ(queltGetCommand(ip, "a"), nullptr);  // cached as absent
  vormaRegisterCommand(ip, "a", handler_b, nullptr, 0);  // b is entry 2 now
  // 2^32 changes later the counter reads as it did when the slots were filled.
  ip->table_generation = start;
  // If the old slots were believed, "b" would answer entry 1, which now holds "a", and "a" would
  // still be reported absent.
  vormaCommand* b = queltGetCommand(ip, "b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->name, "b");
  vormaCommand* a = queltGetCommand(ip, "a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->proc, handler_b);
}

// A refused registration must change nothing: neither the handler nor the procedure flag of the
// second and third attempts may reach the entry, with or without the qualifier.
TEST_F(Table, RegisteringTwiceKeepsTheFirstHandler) {
  EXPECT_EQ(vormaRegisterCommand(ip, "puts", handler_a, nullptr, 0), 0);
  EXPECT_EQ(vormaRegisterCommand(ip, "puts", handler_b, nullptr, 1), VORMA_DEFINED);
  EXPECT_EQ(vormaRegisterCommand(ip, "::puts", handler_b, nullptr, 1), VORMA_DEFINED);
  ASSERT_EQ(ip->commands.size(), 1u);
  EXPECT_EQ(queltGetCommand(ip, "puts")->proc, handler_a);
  EXPECT_EQ(queltGetCommand(ip, "puts")->is_proc, 0);
  EXPECT_EQ(vormaRegisterCommand(ip, nullptr, handler_a, nullptr, 0), 1);
  EXPECT_EQ(vormaRegisterCommand(nullptr, "x", handler_a, nullptr, 0), 1);
}

// A registration table merged in one pass leaves the table, the entries and
// the answer that registering its entries one by one leaves: the first of a
// name wins (within the table, against the table before it, "::" or not),
// and the answer is the last entry's.
TEST_F(Table, ATableRegistersAsItsEntriesOneByOne) {
  using Tables = std::vector<std::vector<vormaCommandEntry>>;
  // The cases cover unsorted names with counts, a name repeated directly and as "::m", a repeat
  // with another name between, high bytes beside a bare "::" whose key is empty, a null name last
  // and then first, and a plain pair.
  const Tables cases = {
      {{"b", handler_a, 1, 2}, {"a", handler_b}, {"c", handler_a}},
      {{"m", handler_a}, {"m", handler_b, 3}, {"::m", handler_b}, {"a", handler_b}},
      {{"x", handler_a}, {"a", handler_b}, {"x", handler_b, 0, 5}},
      {{"\xff", handler_a}, {"\x80", handler_b}, {"A", handler_a}, {"_", handler_b}, {"::", handler_a}},
      {{"k", handler_a}, {nullptr, handler_b}},
      {{nullptr, handler_b}, {"k", handler_a}},
      {{"zz", handler_b}, {"b", handler_b}},
  };
  for (size_t first = 0; first < cases.size(); ++first) {
    // Each table after another one, whose names it may meet.
    const std::vector<vormaCommandEntry>& before = cases[(first + 3) % cases.size()];
    const std::vector<vormaCommandEntry>& table = cases[first];
    vormaFreeCommandTable(ip);
    vormaRegisterTable(ip, before.data(), before.size());
    int32_t merged = vormaRegisterTable(ip, table.data(), table.size());
    // A copy is needed because the same interpreter is emptied and filled again below for the
    // one-by-one pass.
    std::vector<vormaCommand> got = ip->commands;
    vormaFreeCommandTable(ip);
    vormaRegisterTable(ip, before.data(), before.size());
    int32_t single = 0;
    for (const vormaCommandEntry& e : table) {
      // Overwritten on every turn, so the last entry's answer remains. The table ending in a null
      // name gives 1, and the one starting with it gives 0.
      single = vormaRegisterCommand(ip, e.name, e.proc, e.data, 0);
      // Counts are set only for an entry that was accepted. Otherwise the second "m", with a least
      // count of 3, would overwrite the counts of the first, which the merge keeps.
      if (single == 0) vormaSetCommandCounts(ip, e.name, vormaPackCounts(e.least, e.most));
    }
    EXPECT_EQ(merged, single) << first;
    ASSERT_EQ(got.size(), ip->commands.size()) << first;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, ip->commands[i].name) << first;
      EXPECT_EQ(got[i].proc, ip->commands[i].proc) << first << " " << got[i].name;
      EXPECT_EQ(got[i].counts, ip->commands[i].counts) << first << " " << got[i].name;
    }
    // Where the last name is null, "k" is looked up instead, the one name that table holds.
    EXPECT_NE(queltGetCommand(ip, table.back().name ? table.back().name : "k"), nullptr) << first;
  }
  EXPECT_EQ(vormaRegisterTable(nullptr, cases[0].data(), cases[0].size()), 1);
  EXPECT_EQ(vormaRegisterTable(ip, cases[0].data(), 0), 0);
}

// Tables registered in a batch, with a single registration, a look-up and a
// change of counts among them, answer and leave the table as without it.
TEST_F(Table, ABatchOfTablesAnswersAsTablesOneByOne) {
  // Names recur on purpose: "b" inside the first table, "a" in the second, "c" as "::c" in the
  // third and "e" in the last. The fourth ends in a null name, so its answer differs although "f"
  // is registered.
  const std::vector<std::vector<vormaCommandEntry>> tables = {
      {{"b", handler_a, 1, 2}, {"a", handler_b}, {"b", handler_b}},
      {{"c", handler_a}, {"a", handler_a, 0, 3}},
      {{"d", handler_b}, {"::c", handler_b}, {"e", handler_a}},
      {{"f", handler_a}, {nullptr, handler_a}},
      {{"e", handler_b}},
  };
  // Both passes start from an empty table and make the same calls; only the batch bracket differs.
  auto run = [&](bool batch) {
    std::vector<int32_t> answers;
    vormaFreeCommandTable(ip);
    if (batch) vormaBeginTableBatch(ip);
    for (size_t i = 0; i < tables.size(); ++i) {
      answers.push_back(vormaRegisterTable(ip, tables[i].data(), tables[i].size()));
      // This "d" comes before the third table's own "d", so the entry must keep handler_a in both
      // passes.
      if (i == 1) answers.push_back(vormaRegisterCommand(ip, "d", handler_a, nullptr, 0));
      // A look-up inside an open batch must already see the table registered just before it.
      if (i == 2) answers.push_back(queltGetCommand(ip, "e") != nullptr);
      if (i == 3) vormaSetCommandCounts(ip, "f", vormaPackCounts(2, 2));
    }
    // The batch is closed before the entries are copied out, so the comparison sees the finished
    // table.
    if (batch) vormaEndTableBatch(ip);
    return std::make_pair(answers, ip->commands);
  };
  auto plain = run(false);
  auto batched = run(true);
  EXPECT_EQ(plain.first, batched.first);
  // This has to be an ASSERT, because the loop below indexes both lists by the size of the first.
  ASSERT_EQ(plain.second.size(), batched.second.size());
  for (size_t i = 0; i < plain.second.size(); ++i) {
    EXPECT_EQ(plain.second[i].name, batched.second[i].name);
    EXPECT_EQ(plain.second[i].proc, batched.second[i].proc) << plain.second[i].name;
    EXPECT_EQ(plain.second[i].counts, batched.second[i].counts) << plain.second[i].name;
  }
}

TEST_F(Table, GlobalQualifierFindsTheCommandAnywhere) {
  // puts as the only, the first, the last and a middle entry.
  const std::vector<std::vector<std::string>> tables = {
      {"puts"}, {"puts", "zz"}, {"aa", "puts"}, {"puts", "x", "y", "z"}, {"a", "b", "c", "puts"},
      {"a", "b", "puts", "x", "y"},
  };
  // In each table the near misses "::put", "::putss" and ":puts" must fail: the qualifier is
  // exactly two colons, and the remainder must match in full.
  for (const auto& t : tables) {
    vormaFreeCommandTable(ip);
    for (const std::string& n : t) vormaRegisterCommand(ip, n.c_str(), handler_a, nullptr, 0);
    vormaCommand* c = queltGetCommand(ip, "::puts");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->name, "puts");
    EXPECT_EQ(queltGetCommand(ip, "::put"), nullptr);
    EXPECT_EQ(queltGetCommand(ip, "::putss"), nullptr);
    EXPECT_EQ(queltGetCommand(ip, ":puts"), nullptr);
  }
  EXPECT_EQ(vormaRegisterCommand(ip, "::qualified", handler_a, nullptr, 0), 0);
  EXPECT_NE(queltGetCommand(ip, "qualified"), nullptr);
  EXPECT_EQ(vormaUnregisterCommand(ip, "::qualified"), 1);
  EXPECT_EQ(queltGetCommand(ip, "qualified"), nullptr);
}

TEST_F(Table, LookUpEdges) {
  EXPECT_EQ(queltGetCommand(ip, "a"), nullptr);  // empty table
  vormaRegisterCommand(ip, "\xc3\xa9t\xc3\xa9", handler_a, nullptr, 0);
  vormaRegisterCommand(ip, "zebra", handler_a, nullptr, 0);
  vormaRegisterCommand(ip, "Apple", handler_a, nullptr, 0);
  // The order is by unsigned byte: 0x41 for "A", 0x7A for "z", then 0xC3. With signed characters
  // the accented name would come first.
  EXPECT_EQ(names(ip), (std::vector<std::string>{"Apple", "zebra", "\xc3\xa9t\xc3\xa9"}));
  EXPECT_NE(queltGetCommand(ip, "\xc3\xa9t\xc3\xa9"), nullptr);
  EXPECT_EQ(queltGetCommand(ip, "apple"), nullptr);  // exact case
  EXPECT_EQ(queltGetCommand(ip, nullptr), nullptr);
  // Clearing the flag hides the entries without removing them; all three are still counted at the
  // end.
  ip->table_ready = 0;
  EXPECT_EQ(queltGetCommand(ip, "zebra"), nullptr);
  ip->table_ready = 1;
  EXPECT_EQ(vormaFindCommandIndex(nullptr, 3, "zebra", 0), 0);
  EXPECT_EQ(vormaFindCommandIndex(ip->commands.data(), 0, "zebra", 0), 0);
  EXPECT_EQ(vormaFindCommandIndex(ip->commands.data(), 3, nullptr, 0), 0);
  EXPECT_EQ(vormaFindCommandIndex(ip->commands.data(), 3, "zebra", 0), 2);
  EXPECT_EQ(vormaUnregisterCommand(ip, "nothing"), 0);
  EXPECT_EQ(vormaUnregisterCommand(ip, nullptr), 0);
  EXPECT_EQ(ip->commands.size(), 3u);
}

TEST_F(Table, HandlersAndUses) {
  int data = 0;
  vormaRegisterCommand(ip, "b1", handler_b, nullptr, 0);
  vormaRegisterCommand(ip, "a1", handler_a, nullptr, 0);
  vormaRegisterCommand(ip, "b0", handler_b, &data, 0);
  vormaRegisterCommand(ip, "c", handler_a, &data, 0);
  // Entries are searched in table order, not in order of registration: "b0" sorts before "b1"
  // although it was added later.
  EXPECT_STREQ(vormaFindCommandByHandler(ip, handler_b), "b0");
  // "b0" and "c" share the data pointer. Removing handler_b takes "b0" away, which leaves one use
  // below.
  EXPECT_EQ(vormaCountCommandUses(ip, &data), 2);
  EXPECT_EQ(vormaUnregisterHandler(ip, handler_b), 1);
  EXPECT_EQ(names(ip), (std::vector<std::string>{"a1", "c"}));
  EXPECT_EQ(vormaFindCommandByHandler(ip, handler_b), nullptr);
  // A handler with no entries left still answers 1; only the null handler answers 0.
  EXPECT_EQ(vormaUnregisterHandler(ip, handler_b), 1);
  EXPECT_EQ(vormaUnregisterHandler(ip, nullptr), 0);
  EXPECT_EQ(vormaCountCommandUses(ip, &data), 1);
}

TEST_F(Records, ARecordIsFreedWithItsLastCommand) {
  vormaRegisterCommand(ip, "p", handler_a, &rec1, 1);
  vormaRegisterCommand(ip, "alias", handler_a, &rec1, 1);  // an alias shares the record
  vormaRegisterCommand(ip, "q", handler_a, &rec2, 1);
  EXPECT_EQ(vormaUnregisterCommand(ip, "p"), 1);
  // "alias" still refers to the record, so removing "p" must not release it.
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(vormaUnregisterCommand(ip, "alias"), 1);
  EXPECT_EQ(freed, (std::map<void*, int>{{&rec1, 1}}));
  // A removal that finds nothing must not release the record a second time.
  EXPECT_EQ(vormaUnregisterCommand(ip, "alias"), 0);
  EXPECT_EQ(freed[&rec1], 1);
}

// Three commands share rec1, so a teardown that released once per entry would count 3. The
// built-in has no record, and a release of null would add an extra key to the map.
TEST_F(Records, TeardownFreesEachRecordOnce) {
  vormaRegisterCommand(ip, "p", handler_a, &rec1, 1);
  vormaRegisterCommand(ip, "p2", handler_a, &rec1, 1);
  vormaRegisterCommand(ip, "p3", handler_a, &rec1, 1);
  vormaRegisterCommand(ip, "q", handler_a, &rec2, 1);
  vormaRegisterCommand(ip, "builtin", handler_b, nullptr, 0);
  vormaFreeCommandTable(ip);
  EXPECT_EQ(freed, (std::map<void*, int>{{&rec1, 1}, {&rec2, 1}}));
  EXPECT_TRUE(ip->commands.empty());
  EXPECT_EQ(queltGetCommand(ip, "p"), nullptr);
}

TEST_F(Records, UnregisteringAHandlerFreesItsRecords) {
  vormaRegisterCommand(ip, "x1", handler_b, &rec1, 1);
  vormaRegisterCommand(ip, "x2", handler_b, &rec1, 1);
  // This entry has another handler, so its record must not appear among the released ones.
  vormaRegisterCommand(ip, "keep", handler_a, &rec2, 1);
  vormaUnregisterHandler(ip, handler_b);
  EXPECT_EQ(freed, (std::map<void*, int>{{&rec1, 1}}));
}

TEST_F(Table, IsCommand) {
  vormaRegisterTableCommands(ip);  // with their word counts
  vormaRegisterCommand(ip, "puts", handler_a, nullptr, 0);
  int code = -1;
  EXPECT_EQ(run(ip, vormaCommandIsCommand, {"is_command", "puts"}, &code), "1");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run(ip, vormaCommandIsCommand, {"is_command", "::puts"}), "1");
  EXPECT_EQ(run(ip, vormaCommandIsCommand, {"is_command", "Puts"}), "0");
  EXPECT_EQ(run(ip, vormaCommandIsCommand, {"is_command", ""}), "0");
  // call() goes through the command's word counts, unlike run() above, so one word is answered
  // with code 6 and a report in `out`. Comparing rfind at position 0 with 0 is a prefix test.
  EXPECT_EQ(call({"is_command"}), 6);
  EXPECT_EQ(out.rfind("Wrong number of args (1) for 'is_command' in root\r\n", 0), 0u);
  EXPECT_EQ(call({"is_command", "a", "b"}), 6);
}

TEST_F(Table, CommandsAndProcsListings) {
  int rec = 0;
  vormaRegisterCommand(ip, "xor", handler_a, nullptr, 0);
  vormaRegisterCommand(ip, "Xray", handler_a, &rec, 1);
  vormaRegisterCommand(ip, "apply", handler_a, nullptr, 0);
  vormaRegisterCommand(ip, "x y", handler_a, &rec, 1);
  vormaRegisterCommand(ip, "box", handler_a, nullptr, 0);
  struct Case {
    vormaCommandProcType proc;
    std::vector<std::string> words;
    const char* result;
  };
  // Results follow table order, so "Xray" comes before the lower-case names. Patterns ignore case,
  // as "x*" also finds "Xray"; "?o?" needs exactly three characters; words after the pattern are
  // ignored; a name with a blank is put in braces.
  const Case cases[] = {
      {vormaCommandCommands, {"commands"}, "Xray apply box {x y} xor"},
      {vormaCommandCommands, {"commands", "x*"}, "Xray {x y} xor"},
      {vormaCommandCommands, {"commands", "?o?"}, "box xor"},
      {vormaCommandCommands, {"commands", "nomatch*"}, ""},
      {vormaCommandCommands, {"commands", "*y", "ignored"}, "Xray apply {x y}"},
      {vormaCommandProcs, {"procs"}, "Xray {x y}"},
      {vormaCommandProcs, {"procs", "XR*"}, "Xray"},
      {vormaCommandProcs, {"procs", "a*"}, ""},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a 0 can only have come from the handler.
    int code = -1;
    EXPECT_EQ(run(ip, c.proc, c.words, &code), c.result) << c.words.back();
    EXPECT_EQ(code, 0);
  }
  vormaFreeCommandTable(ip);
  vormaRegisterCommand(ip, "puts", handler_a, nullptr, 0);
  EXPECT_EQ(run(ip, vormaCommandProcs, {"procs"}), "");
  // An empty name sorts first and still takes its place in the list.
  vormaRegisterCommand(ip, "", handler_a, nullptr, 0);
  EXPECT_EQ(run(ip, vormaCommandCommands, {"commands"}), " puts");
}

// Word counts in the entry: every way a command is called answers a count
// outside them with the wrong-arguments report, and the handler never runs.
int counted_runs = 0;
int handler_counted(vormaInterp* interp, int, char**, void*) {
  ++counted_runs;
  vormaSetResult(interp, "ran", 0);
  return VORMA_OK;
}

class Counts : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    counted_runs = 0;
    // The counts include the command word: 2 to 3 words means one or two arguments.
    static const vormaCommandEntry kCounted[] = {{"counted", handler_counted, 2, 3}};
    vormaRegisterTable(ip, kCounted);
  }
};

TEST_F(Counts, EveryCallPathTestsTheCounts) {
  struct Case {
    const char* script;
    bool runs;
  };
  const Case cases[] = {
      {"counted a", true},
      {"counted a b", true},
      {"counted", false},
      {"counted a b c", false},
      {"::counted", false},
      {"::counted a", true},
      {"set n counted; $n", false},
      {"set n counted; $n a", true},
      {"eval {counted}", false},
      {"rename counted renamed; renamed", false},
      {"rename counted renamed; renamed a", true},
      {"alias other counted; other x y z", false},
      {"alias other counted; other x", true},
  };
  for (const Case& c : cases) {
    // Each script gets a fresh interpreter and a zeroed run counter, because a rename or an alias
    // would otherwise carry over into the next case. The last SetUp is matched by the framework's
    // own TearDown.
    TearDown();
    SetUp();
    int code = eval(c.script);
    EXPECT_EQ(counted_runs, c.runs ? 1 : 0) << c.script;
    if (c.runs) {
      EXPECT_EQ(code, VORMA_OK) << c.script;
    } else {
      EXPECT_EQ(code, VORMA_STOP) << c.script;
      EXPECT_EQ(message(), "Wrong number of arguments") << c.script;
      EXPECT_NE(out.find("Wrong number of args ("), std::string::npos) << c.script;
    }
  }
}

TEST_F(Counts, DirectAndTracedCallsTestTheCounts) {
  // The words are passed as char**, so the name lives in a writable array. The list ends with a
  // null pointer that is not part of the count of 1.
  char w0[] = "counted";
  char* words[] = {w0, nullptr};
  EXPECT_EQ(vormaCallCommand(ip, 1, words), VORMA_STOP);
  vormaStackTraceOn = 1;  // the slow call path
  EXPECT_EQ(eval("counted"), VORMA_STOP);
  EXPECT_EQ(eval("counted a"), VORMA_OK);
  // The switch is global and must be put back for later tests. The checks before it are EXPECTs,
  // so a failure among them still reaches this line.
  vormaStackTraceOn = 0;
  EXPECT_EQ(counted_runs, 1);
  // Four words exceed the upper bound of 3, so the run counter must stay at 1.
  EXPECT_EQ(call({"counted", "a", "b", "c"}), VORMA_STOP);
  EXPECT_EQ(counted_runs, 1);
}

}  // namespace
