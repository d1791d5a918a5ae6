#include "incw/hashtable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "incw/heapstr.h"
#include "incw/md5.h"
#include "tests/unit/console_capture.h"

namespace {

// Keys "prefixN" that fall into the given bucket of a table of size buckets.
std::vector<std::string> keysInBucket(uint32_t bucket, int32_t size, int n, const char* prefix = "k") {
  // Tries prefix0, prefix1 and so on until n keys have matched, so the result is distinct keys in
  // the order they were found. The bucket has to be below size, or the search would not end.
  std::vector<std::string> out;
  for (int i = 0; (int)out.size() < n; i++) {
    std::string k = prefix + std::to_string(i);
    if (hashindex(k.c_str(), size) == bucket) out.push_back(k);
  }
  return out;
}

// Lists the keys from the head of one bucket to its end; the bucket has to be below the table's
// size.
std::vector<std::string> chain(hash_table& t, uint32_t bucket) {
  std::vector<std::string> out;
  for (hash_node* n = t.table()[bucket]; n; n = n->next) out.push_back(n->key);
  return out;
}

// Takes over an array of n strings: copies them, then frees the strings and the array. The pointer
// is passed by value, so the caller's own variable is not cleared and must not be read afterwards.
std::vector<std::string> take(char** a, int32_t n) {
  std::vector<std::string> out(a, a + n);
  freestrarray(&a, n);
  return out;
}

// One bucket holding a, b and c: walk order a, c, b.
void setabc(hash_table& t, const char* va, const char* vb, const char* vc) {
  // The order holds for an empty table with one bucket: a becomes the head, b goes behind it, and
  // c goes between the two.
  t.set("a", va);
  t.set("b", vb);
  t.set("c", vc);
}

// Fixes the hash itself, because a change would move keys between buckets and alter the walk order
// of larger tables. The test of remove relies on "a" landing in bucket 19. Size 0, which cannot be
// divided by, and a null key both give bucket 0.
TEST(HashIndex, KnownBuckets) {
  EXPECT_EQ(hashindex("a", 250), 19u);
  EXPECT_EQ(hashindex("abc", 250), 150u);
  EXPECT_EQ(hashindex("key", 250), 10u);
  EXPECT_EQ(hashindex("a", 0), 0u);
  EXPECT_EQ(hashindex(nullptr, 250), 0u);
}

TEST(HashTable, NewKeysGoSecondInTheirChain) {
  hash_table t;
  EXPECT_EQ(t.tablesize(), 250);
  std::vector<std::string> k = keysInBucket(7, 250, 4);
  for (const std::string& key : k) ASSERT_EQ(t.set(key.c_str(), ("v" + key).c_str()), 1);
  // k0 stays at the head, and each later key pushes the earlier ones back: k0 k1, then k0 k2 k1,
  // then k0 k3 k2 k1. The head node carries the chain's length.
  EXPECT_EQ(chain(t, 7), (std::vector<std::string>{k[0], k[3], k[2], k[1]}));
  EXPECT_EQ(t.table()[7]->chainlen, 4);
  EXPECT_EQ(t.max_depth(), 4);
  EXPECT_EQ(t.buckets_in_use(), 1);
  EXPECT_EQ(t.count(), 4);

  // Replacing keeps the place and the count.
  ASSERT_EQ(t.set(k[2].c_str(), "new"), 1);
  char* v = nullptr;
  EXPECT_EQ(t.get(k[2].c_str(), &v), 1);
  EXPECT_STREQ(v, "new");
  EXPECT_EQ(t.count(), 4);
  EXPECT_EQ(chain(t, 7), (std::vector<std::string>{k[0], k[3], k[2], k[1]}));
}

TEST(HashTable, SizesAndRefusals) {
  EXPECT_EQ(hash_table(0).tablesize(), 250);
  EXPECT_EQ(hash_table(-5).tablesize(), 250);
  EXPECT_EQ(hash_table(100).tablesize(), 100);
  hash_table t(50);
  // Starts as a pointer that is not null, so the check below proves that a refused get clears it.
  char* v = reinterpret_cast<char*>(1);
  EXPECT_EQ(t.set(nullptr, "x"), 0);
  EXPECT_EQ(t.get(nullptr, &v), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(t.getnode("absent"), nullptr);
  EXPECT_EQ(t.remove(nullptr), 0);
  EXPECT_EQ(t.remove("absent"), 0);
  EXPECT_EQ(t.ignore_case(), 1);
  EXPECT_EQ(t.is_binary(), 0);
}

// get, getnode and remove compare exactly. Because both spellings share the single bucket, a miss
// comes from the key comparison and not from looking in another bucket. find ignores case when its
// last argument is 1.
TEST(HashTable, LookupsAreExactCaseBlindOnlyThroughFind) {
  hash_table t(1);  // one bucket: both spellings share it
  t.set("Key", "upper");
  char* v = nullptr;
  EXPECT_EQ(t.get("key", &v), 0);
  EXPECT_EQ(t.getnode("KEY"), nullptr);
  EXPECT_EQ(t.remove("key"), 0);
  EXPECT_EQ(t.find("key", &v, 0), 0);
  EXPECT_EQ(t.find("key", &v, 1), 1);
  EXPECT_STREQ(v, "upper");
  EXPECT_EQ(t.find("", &v, 1), 0);
  EXPECT_EQ(v, nullptr);
  // A case-blind find does not fold bytes beyond ASCII letters.
  t.set("a[", "x");
  // "[" and "{" differ by the same single bit as a capital and a small letter, so folding by that
  // bit alone would wrongly match them.
  EXPECT_EQ(t.find("A{", &v, 1), 0);
}

// A null value has three ways in, as the first node of a bucket, as a later node and as a
// replacement, and has to read back as an empty text from all three.
TEST(HashTable, NullValueIsStoredAsEmptyEverywhere) {
  hash_table t(1);
  t.set("first", nullptr);   // empty bucket
  t.set("second", nullptr);  // occupied bucket
  char* v = nullptr;
  ASSERT_EQ(t.get("first", &v), 1);
  EXPECT_STREQ(v, "");
  int32_t n = 0;
  // The count is written as 2 and not as n, since the order in which the two arguments are
  // evaluated is not fixed and n might be read before keys fills it.
  EXPECT_EQ(take(t.keys(&n), 2), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(n, 2);
  t.set("first", "x");
  t.set("first", nullptr);
  t.get("first", &v);
  EXPECT_STREQ(v, "");
}

// Removes from the middle, the head and finally the last node of one chain, while a key in another
// bucket shows that the counters cover the whole table.
TEST(HashTable, RemoveKeepsChainsAndCounters) {
  hash_table t;
  std::vector<std::string> k = keysInBucket(3, 250, 3);
  for (const std::string& key : k) t.set(key.c_str(), "v");  // chain k0 k2 k1
  t.set("a", "alone");                                    // bucket 19
  EXPECT_EQ(t.buckets_in_use(), 2);

  EXPECT_EQ(t.remove(k[2].c_str()), 1);  // middle
  EXPECT_EQ(chain(t, 3), (std::vector<std::string>{k[0], k[1]}));
  EXPECT_EQ(t.table()[3]->chainlen, 2);
  // The length is kept in the head node, so the node that takes over has to receive it: 2 becomes
  // 1.
  EXPECT_EQ(t.remove(k[0].c_str()), 1);  // head: the next node takes over
  EXPECT_EQ(chain(t, 3), (std::vector<std::string>{k[1]}));
  EXPECT_EQ(t.table()[3]->chainlen, 1);
  EXPECT_EQ(t.remove(k[0].c_str()), 0);
  EXPECT_EQ(t.remove(k[1].c_str()), 1);  // bucket empties
  EXPECT_EQ(t.table()[3], nullptr);
  EXPECT_EQ(t.buckets_in_use(), 1);
  EXPECT_EQ(t.count(), 1);
  EXPECT_EQ(t.total_nodes(), 1);
}

// Fills a table of `size` buckets so that exactly `used` buckets hold `total` entries.
std::vector<std::string> fill(hash_table& t, int32_t size, int32_t used, int32_t total) {
  // Needs used to be no larger than total or size. Keys that hash to used or above are skipped.
  // The load check is off in set, so the table keeps its size while it fills.
  std::vector<std::string> keys;
  std::set<uint32_t> seen;
  for (int i = 0; (int32_t)keys.size() < total; i++) {
    std::string k = "e" + std::to_string(i);
    uint32_t b = hashindex(k.c_str(), size);
    if ((int32_t)b >= used) continue;
    int32_t missing = used - (int32_t)seen.size();
    // A key for a bucket already in use is taken only while more entries remain than there are
    // buckets still empty. With 150 buckets and 400 entries, once 350 keys fill 100 buckets, 50
    // entries and 50 buckets are left, so from there a key must open a new bucket.
    if (!seen.count(b) || total - (int32_t)keys.size() > missing) {
      seen.insert(b);
      keys.push_back(k);
      t.set(k.c_str(), ("v" + k).c_str(), 0);
    }
  }
  return keys;
}

// 400 entries in 150 of 200 buckets are enough to ask for a resize, but it happens only in a set
// whose last argument is 1. The table then goes from 200 to 300, and the two extra keys make 402.
TEST(HashTable, GrowsByStepWhenChainsGetLong) {
  hash_table t(200);
  std::vector<std::string> keys = fill(t, 200, 150, 400);
  ASSERT_EQ(t.buckets_in_use(), 150);
  ASSERT_EQ(t.count(), 400);
  EXPECT_EQ(t.needsresize(), 1);
  t.set("one more", "x", 0);  // without the load check nothing happens
  EXPECT_EQ(t.tablesize(), 200);
  t.set("and another", "y", 1);
  EXPECT_EQ(t.tablesize(), 300);
  EXPECT_EQ(t.count(), 402);
  keys.push_back("one more");
  for (const std::string& k : keys) EXPECT_NE(t.getnode(k.c_str()), nullptr) << k;
  // Every node sits in its new bucket, and the recounted entries agree.
  int32_t walked = 0, deepest = 0;
  // Walks the real chains and compares them with the stored counters, which the resize had to work
  // out anew for 300 buckets.
  for (int32_t b = 0; b < t.tablesize(); b++) {
    int32_t len = 0;
    for (hash_node* n = t.table()[b]; n; n = n->next, len++)
      EXPECT_EQ(hashindex(n->key, 300), (uint32_t)b);
    if (len) {
      EXPECT_EQ(t.table()[b]->chainlen, len);
    }
    // A chain of one does not count as depth. With 402 nodes in 300 buckets at least one chain has
    // two, so the comparison with max_depth is not between zeros.
    if (len > 1 && len > deepest) deepest = len;
    walked += len;
  }
  EXPECT_EQ(walked, 402);
  EXPECT_EQ(t.max_depth(), deepest);
}

// One bucket fewer than in the growing test: 199 is below the size where resizing begins, so even
// 600 entries and a set with the load check leave it alone.
TEST(HashTable, SmallTablesNeverResize) {
  hash_table t(199);
  fill(t, 199, 150, 600);
  EXPECT_EQ(t.needsresize(), 0);
  t.set("x", "y", 1);
  EXPECT_EQ(t.tablesize(), 199);
}

// The sign of the first argument gives the direction, and 0 does nothing and returns 0. Shrinking
// goes from 300 to 150 and then to 100, where it stays; growing adds 100. The 50 entries have to
// survive all of it.
TEST(HashTable, ResizeDirections) {
  hash_table t(300);
  for (int i = 0; i < 50; i++) t.set(("r" + std::to_string(i)).c_str(), "v", 0);
  EXPECT_EQ(t.resize(0, 0), 0);
  EXPECT_EQ(t.resize(-1, 0), 1);
  EXPECT_EQ(t.tablesize(), 150);
  t.resize(-1, 0);
  EXPECT_EQ(t.tablesize(), 100);  // never below the step
  t.resize(-1, 0);
  EXPECT_EQ(t.tablesize(), 100);
  t.resize(1, 0);
  EXPECT_EQ(t.tablesize(), 200);
  EXPECT_EQ(t.count(), 50);
  for (int i = 0; i < 50; i++) EXPECT_NE(t.getnode(("r" + std::to_string(i)).c_str()), nullptr);
}

TEST(HashTable, RehashInsertsSecondInOldWalkOrder) {
  // Three keys that share a bucket in 100 and in 200 buckets: after the grow
  // they are rehashed in the old chain order a, c, b, giving a, b, c.
  std::vector<std::string> k;
  for (int i = 0; k.size() < 3; i++) {
    std::string key = "g" + std::to_string(i);
    // Asking for bucket 105 after the grow, and not 5 again, means the nodes must really move for
    // the final check to pass.
    if (hashindex(key.c_str(), 100) == 5 && hashindex(key.c_str(), 200) == 105) k.push_back(key);
  }
  hash_table t(100);
  for (const std::string& key : k) t.set(key.c_str(), "v", 0);
  EXPECT_EQ(chain(t, 5), (std::vector<std::string>{k[0], k[2], k[1]}));
  t.resize(1, 0);
  EXPECT_EQ(chain(t, 105), (std::vector<std::string>{k[0], k[1], k[2]}));
  EXPECT_EQ(t.max_depth(), 3);
}

TEST(HashTable, ClearKeepsTheArray) {
  hash_table t(60);
  // 100 keys in 60 buckets force at least one chain of two or more, so clear has a depth to bring
  // back to 0.
  for (int i = 0; i < 100; i++) t.set(std::to_string(i).c_str(), "v");
  EXPECT_EQ(t.clear(), 1);
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.tablesize(), 60);
  EXPECT_EQ(t.buckets_in_use(), 0);
  EXPECT_EQ(t.max_depth(), 0);
  // Starts at 7 to show that keys writes 0 for an empty table, besides returning null.
  int32_t n = 7;
  EXPECT_EQ(t.keys(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(t.set("again", "v"), 1);
  EXPECT_EQ(t.count(), 1);
}

// Keys and values come in the same walk order, so entries at the same index belong together: c is
// second among the keys and its "3" second among the values.
TEST(HashTable, ListingsFollowWalkOrder) {
  hash_table t(1);
  setabc(t, "1", "2", "3");
  int32_t nk = 0, nv = 0;
  EXPECT_EQ(take(t.keys(&nk), 3), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(take(t.values(&nv), 3), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(nk, 3);
  EXPECT_EQ(nv, 3);
  char** keys = nullptr;
  char** vals = nullptr;
  ASSERT_EQ(t.keysvalues(&keys, &vals), 3);
  EXPECT_EQ(take(keys, 3), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(take(vals, 3), (std::vector<std::string>{"1", "3", "2"}));
  // An output address that already holds an array is refused: the answer is 0 and the pointer
  // stays as it was.
  char* filled[1] = {nullptr};
  char** busy = filled;
  EXPECT_EQ(t.keysvalues(&busy, &vals), 0);
  EXPECT_EQ(busy, filled);
  EXPECT_EQ(take(t.keys(nullptr), 3).size(), 3u);  // the count address is optional
}

// The second constructor argument makes the table binary: it stores the given address itself
// instead of a copy of a text. Listings and searches would have to read that address as a string,
// so they refuse and give null or 0, while set, get and remove still work.
TEST(HashTable, ListingsAndSearchesRefuseBinaryTables) {
  hash_table t(10, 1);
  int payload = 5;
  ASSERT_EQ(t.set("p", reinterpret_cast<const char*>(&payload)), 1);
  char* v = nullptr;
  ASSERT_EQ(t.get("p", &v), 1);
  EXPECT_EQ(v, reinterpret_cast<char*>(&payload));  // kept as given, never freed
  int32_t n = 9;
  EXPECT_EQ(t.keys(&n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(t.values(&n), nullptr);
  char** k = nullptr;
  char** vs = nullptr;
  EXPECT_EQ(t.keysvalues(&k, &vs), 0);
  EXPECT_EQ(t.find("p", &v, 0), 0);
  EXPECT_EQ(t.findvalue("x", 0, 0, 0), nullptr);
  EXPECT_EQ(t.remove("p"), 1);
}

// The walk order is a "Apple", c "apple", b "apricot". An n of 0 compares whole values, otherwise
// the first n characters. Occurrences count from 1, and 0 means the first. "AP" without case and
// with n 2 matches all three, so its third occurrence is b; "ap" with case skips a, so its second
// is b.
TEST(HashTable, FindValueMatchesWholeOrPrefixAndCountsOccurrences) {
  hash_table t(1);
  setabc(t, "Apple", "apricot", "apple");
  struct Case {
    const char* text;
    int32_t nocase, n, occurrence;
    const char* key;
  } cases[] = {
      {"apple", 0, 0, 0, "c"},     {"apple", 1, 0, 0, "a"},  {"apple", 1, 0, 2, "c"},
      {"apple", 1, 0, 3, nullptr}, {"ap", 0, 2, 0, "c"},     {"ap", 0, 2, 2, "b"},
      {"AP", 1, 2, 3, "b"},        {"ap", 0, 0, 0, nullptr}, {"", 1, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    const char* key = t.findvalue(c.text, c.nocase, c.n, c.occurrence);
    EXPECT_STREQ(key, c.key) << c.text << " nocase=" << c.nocase << " n=" << c.n
                             << " occ=" << c.occurrence;
  }
  EXPECT_EQ(t.findvalue(nullptr, 0, 0, 0), nullptr);
}

// Mode 0 trims both ends, 1 the left and 2 the right; a null set stands for blank and tab. The set
// is a group of characters, not a prefix: with " \tx" the x goes too, and so does the blank behind
// it, which leaves "y".
TEST(HashTable, TrimValuesByMode) {
  struct Case {
    const char* set;
    int32_t mode;
    const char* want;
  } cases[] = {{nullptr, 0, "x y"}, {"", 1, "x y \t"}, {"\t ", 2, " \tx y"}, {" \tx", 0, "y"}};
  for (const Case& c : cases) {
    // Trimming changes the stored values, so each case needs a fresh table.
    hash_table t(5);
    t.set("k", " \tx y \t");
    EXPECT_EQ(t.trimvalues(c.set, c.mode), 0);
    char* v = nullptr;
    t.get("k", &v);
    EXPECT_STREQ(v, c.want) << "mode " << c.mode;
  }
}

TEST(HashTable, StatsText) {
  hash_table t(1);
  setabc(t, "1", "2", "3");
  std::string want = "3 entries in table, 1 bucket(s) (100.00% use)\n";
  for (int k = 0; k <= 10; k++) {
    char line[100];
    std::snprintf(line, sizeof line, "Buckets with %2d or more entries: %d\t(Total: %d)\n", k,
                  k == 3 ? 1 : 0, k == 3 ? 3 : 0);
    want += line;
  }
  want += "Mean search distance per entry: 3.00\n";
  EXPECT_EQ(captured([&] { t.stats(); }), want);

  hash_table empty(4);
  std::string out = captured([&] { empty.stats(); });
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "0 entries in table, 4 bucket(s) (0.00% use)\n");
  EXPECT_NE(out.find("Buckets with  0 or more entries: 4\t(Total: 0)\n"), std::string::npos);
  EXPECT_NE(out.find("Mean search distance per entry: 0.00\n"), std::string::npos);
}

// Nodes print a small number in order of creation instead of a memory address, so the text can be
// compared: c was made third and shows 0x3 though it is walked second. The short form prints key
// and value alone and cuts at 40 characters without dots, where the long form cuts at 30 and adds
// them.
TEST(HashTable, DumpAndInfoText) {
  hash_table t(1);
  // 20 characters are printed whole, longer values cut at 30.
  setabc(t, "short", "exactly twenty chars", "this value is longer than thirty characters");
  const std::string line(70, '-');
  std::string want = line + "\nhash_table object:0x1 size:1\n" + line + "\n" +
                     "Bucket(0) Node: 0x1 chained nodes:3\n"
                     "   1: 0x1 key:'a' => 'short'\n"
                     "   2: 0x3 key:'c' => 'this value is longer than thir...'\n"
                     "   3: 0x2 key:'b' => 'exactly twenty chars'\n"
                     "\nHash Table Statistics:\n"
                     "Root size:1 Found:1 (100.00%) Max depth:3 Nodes:3\n" +
                     line + "\n";
  EXPECT_EQ(captured([&] { t.dump(0, 0, 0); }), want);
  EXPECT_EQ(captured([&] { t.dump(5, 1, 1); }),
            "<pre>\na short\nc this value is longer than thirty charact\nb exactly twenty chars\n</pre>\n");

  EXPECT_EQ(captured([&] { t.info(3); }),
            "table array:\t0x1\ntable size:\t1\nbucket_count:\t3\ntotal nodes:\t3\n"
            "max_depth:\t3\nis_binary:\tFalse\nignore_case:\tTrue\nroot node: 0->0x1 'a'\n");
}

}  // namespace

namespace {

// Has to live outside the test, because the tap is a lambda without captures and cannot reach a
// local variable.
std::string tapped;

// Runs in a child process: the virtual console it needs stays out of the other tests.
TEST(HashTableDeathTest, EscStopsTheDumpWalk) {
  // The child reports through its exit code, since it has no other way to fail the parent's test.
  // The first dump has to print "a 1", which proves that the tap works and that the walk runs when
  // no key waits. With Esc queued beforehand, the second dump has to stop before its first entry
  // and print nothing.
  EXPECT_EXIT(
      {
        qplat::console_use_virtual(80, 25);
        qplat::console_set_tap([](const char* b, size_t n) { tapped.append(b, n); });
        hash_table t(1);
        t.set("a", "1");
        t.dump(0, 0, 1);
        bool walked = tapped == "a 1\n";
        tapped.clear();
        qplat::console_push_keys("\x1b", 1);
        t.dump(0, 0, 1);
        std::exit(walked && tapped.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The layout as placing every key at once makes it: the key's MD5 bucket
// when it comes, second in its chain, a rehash in walk order, and growth read
// off the counters before each set.
struct PlainLayout {
  int32_t size = 250;
  std::vector<std::vector<std::string>> buckets = std::vector<std::vector<std::string>>(250);
  int32_t used = 0, total = 0, deepest = 0;

  void place(std::vector<std::vector<std::string>>& into, const std::string& key, bool count) {
    std::vector<std::string>& chain = into[hashindex(key.c_str(), static_cast<int32_t>(into.size()))];
    if (chain.empty()) {
      chain.push_back(key);
      if (count) used++;
    } else {
      chain.insert(chain.begin() + 1, key);
      deepest = std::max(deepest, static_cast<int32_t>(chain.size()));
    }
  }
  void grow() {
    if (size < 200 || size >= 2 * used) return;
    double mean = static_cast<double>(total) / used;
    int32_t fresh = mean > 2.5 ? size + 100 : mean < 1.0 ? std::max(size / 2, 100) : size;
    if (fresh == size) return;
    std::vector<std::vector<std::string>> next(static_cast<size_t>(fresh));
    deepest = 0;
    for (const auto& chain : buckets)
      for (const std::string& k : chain) place(next, k, false);
    buckets.swap(next);
    size = fresh;
  }
  bool has(const std::string& key) {
    const auto& chain = buckets[hashindex(key.c_str(), size)];
    return std::find(chain.begin(), chain.end(), key) != chain.end();
  }
  void set(const std::string& key) {
    grow();
    if (has(key)) return;
    place(buckets, key, true);
    total++;
  }
  void remove(const std::string& key) {
    auto& chain = buckets[hashindex(key.c_str(), size)];
    auto it = std::find(chain.begin(), chain.end(), key);
    if (it == chain.end()) return;
    chain.erase(it);
    total--;
    if (chain.empty()) used--;
  }
  std::vector<std::string> order() const {
    std::vector<std::string> out;
    for (const auto& chain : buckets) out.insert(out.end(), chain.begin(), chain.end());
    return out;
  }
};

void expect_layout(hash_table& t, const PlainLayout& p, const char* when) {
  std::vector<std::string> walked;
  t.walk([&](hash_node* n) { walked.push_back(n->key); });
  EXPECT_EQ(walked, p.order()) << when;
  EXPECT_EQ(t.tablesize(), p.size) << when;
  EXPECT_EQ(t.buckets_in_use(), p.used) << when;
  EXPECT_EQ(t.count(), p.total) << when;
  EXPECT_EQ(t.max_depth(), p.deepest) << when;
  for (int32_t b = 0; b < t.tablesize(); b++) {
    hash_node* head = t.table()[b];
    EXPECT_EQ(head ? head->chainlen : 0, static_cast<int32_t>(p.buckets[b].size())) << when << " bucket " << b;
    for (hash_node* n = head; n; n = n->next) {
      if (n->next) {
        EXPECT_EQ(n->next->prev, n) << when;
      }
      char* v = nullptr;
      EXPECT_EQ(t.get(n->key, &v), 1) << when << " " << n->key;
      EXPECT_STREQ(v, (std::string("v") + n->key).c_str()) << when;
    }
  }
}

// New keys wait for their buckets while every bucket is in use, and a table
// walked again is laid out in walk order: neither may show in the layout.
TEST(HashTable, LayoutIsThatOfPlacingEveryKeyAtOnce) {
  hash_table t;
  PlainLayout p;
  auto add = [&](const std::string& k) {
    ASSERT_EQ(t.set(k.c_str(), ("v" + k).c_str()), 1);
    p.set(k);
  };
  // Well before 60,000 keys every bucket holds one: the keys after wait.
  for (int i = 0; i < 60000; i++) add("k" + std::to_string(i));
  expect_layout(t, p, "grown");
  for (uint32_t k = 1; k < hash_table::kLayOutAfter; k++) expect_layout(t, p, "walked again");
  expect_layout(t, p, "laid out");
  for (int i = 0; i < 60000; i += 3) {
    t.remove(("k" + std::to_string(i)).c_str());
    p.remove("k" + std::to_string(i));
  }
  expect_layout(t, p, "removed");
  for (int i = 0; i < 3000; i++) add("n" + std::to_string(i));
  // Values that outgrow their place, and old keys written again.
  for (int i = 1; i < 60000; i += 3) ASSERT_EQ(t.set(("k" + std::to_string(i)).c_str(), ("vk" + std::to_string(i)).c_str()), 1);
  expect_layout(t, p, "refilled");
  for (int i = 0; i < 3000; i += 2) {
    t.remove(("n" + std::to_string(i)).c_str());
    p.remove("n" + std::to_string(i));
  }
  for (int i = 0; i < 50; i++) add("z" + std::to_string(i));
  for (uint32_t k = 0; k < hash_table::kLayOutAfter; k++) expect_layout(t, p, "mixed");
  expect_layout(t, p, "mixed, laid out");
  // Removals that leave the nodes' blocks mostly empty lay the table out anew.
  for (int i = 0; i < 60000; i++) {
    if (i % 50 == 0) continue;
    t.remove(("k" + std::to_string(i)).c_str());
    p.remove("k" + std::to_string(i));
  }
  expect_layout(t, p, "thinned");
  t.clear();
  EXPECT_EQ(t.count(), 0);
  EXPECT_EQ(t.getnode("k1"), nullptr);
}

TEST(HashTable, LongValuesMoveOutAndBack) {
  hash_table t;
  std::string long_value(300, 'x');
  ASSERT_EQ(t.set("a", "short"), 1);
  ASSERT_EQ(t.set("a", long_value.c_str()), 1);
  char* v = nullptr;
  ASSERT_EQ(t.get("a", &v), 1);
  EXPECT_EQ(std::string(v), long_value);
  // A value written from its own text.
  ASSERT_EQ(t.set("a", v + 290), 1);
  ASSERT_EQ(t.get("a", &v), 1);
  EXPECT_STREQ(v, "xxxxxxxxxx");
  ASSERT_EQ(t.set("a", ""), 1);
  ASSERT_EQ(t.get("a", &v), 1);
  EXPECT_STREQ(v, "");
}

// Keys that differ in their last byte only have their index slots side by
// side: runs of them overlap, and removals inside a run must leave every
// other key found.
TEST(HashTable, KeyIndexFindsKeysOfSideBySideSlots) {
  hash_table t;
  std::set<std::string> model;
  auto key = [](int prefix, int last) { return "p" + std::to_string(prefix) + static_cast<char>(last); };
  for (int prefix = 0; prefix < 300; prefix++)
    for (int last = 1; last < 256; last += prefix % 7 + 1) {
      ASSERT_EQ(t.set(key(prefix, last).c_str(), "v"), 1);
      model.insert(key(prefix, last));
    }
  auto expect_found = [&](const char* when) {
    for (int prefix = 0; prefix < 301; prefix++)
      for (int last = 1; last < 256; last++) {
        std::string k = key(prefix, last);
        ASSERT_EQ(t.getnode(k.c_str()) != nullptr, model.count(k) == 1) << when << " " << prefix << " " << last;
      }
    EXPECT_EQ(t.count(), static_cast<int32_t>(model.size())) << when;
  };
  expect_found("filled");
  for (int prefix = 0; prefix < 300; prefix += 2)
    for (int last = 1; last < 256; last += 3) {
      t.remove(key(prefix, last).c_str());
      model.erase(key(prefix, last));
    }
  expect_found("thinned");
  for (int prefix = 1; prefix < 300; prefix += 4)
    for (int last = 2; last < 256; last += 5) {
      ASSERT_EQ(t.set(key(prefix, last).c_str(), "w"), 1);
      model.insert(key(prefix, last));
    }
  expect_found("refilled");
  // Empty and one-byte keys, and keys of every length up to two words.
  hash_table u;
  ASSERT_EQ(u.set("", 0, "e", 0), 1);
  std::string grown;
  for (int n = 1; n < 20; n++) {
    grown += static_cast<char>('a' + n);
    ASSERT_EQ(u.set(grown.c_str(), "g"), 1);
  }
  EXPECT_NE(u.getnode("", 0), nullptr);
  for (size_t n = 1; n <= grown.size(); n++) EXPECT_NE(u.getnode(grown.c_str(), n), nullptr) << n;
  EXPECT_EQ(u.getnode("bcd", 2), u.getnode("bc"));
  EXPECT_EQ(u.getnode("bd"), nullptr);
  // Room made for keys to come, also after some are in.
  hash_table r;
  ASSERT_EQ(r.set("k0", "v"), 1);
  r.reserve(3000);
  for (int i = 1; i < 5000; i++) ASSERT_EQ(r.set(("k" + std::to_string(i)).c_str(), "v"), 1);
  r.reserve(10);
  for (int i = 0; i < 5000; i++) EXPECT_NE(r.getnode(("k" + std::to_string(i)).c_str()), nullptr) << i;
  EXPECT_EQ(r.getnode("k5000"), nullptr);
}

TEST(HashTable, KeyIndexOffWalksTheChains) {
  hash_table t;
  for (int i = 0; i < 2000; i++) ASSERT_EQ(t.set(("k" + std::to_string(i)).c_str(), "v"), 1);
  for (int32_t on : {1, 0}) {
    hashtable_keyindex = on;
    EXPECT_NE(t.getnode("k1999"), nullptr) << on;
    EXPECT_EQ(t.getnode("k2000"), nullptr) << on;
    EXPECT_EQ(t.getnode("k19", 2), t.getnode("k1")) << on;
  }
  hashtable_keyindex = 1;
}

}  // namespace

namespace {

// A key's fold is its MD5's hex text folded by h = (h * 2) ^ c.
TEST(HashFold, IsTheFoldOfTheDigestsHexText) {
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 2000; ++i) {
    std::string key = "key" + std::to_string(i * 7919) + std::string(static_cast<size_t>(i % 5), '\xe9');
    unsigned char digest[16];
    md5digest(digest, key.data(), key.size());
    uint32_t h = 0;
    for (unsigned char b : digest) {
      h = (h << 1) ^ static_cast<unsigned char>(hex[b >> 4]);
      h = (h << 1) ^ static_cast<unsigned char>(hex[b & 15]);
    }
    EXPECT_EQ(hashfold(key.data(), key.size()), h) << key;
  }
}

// Eight digests side by side are the eight digests one by one, for texts of
// every short length and for a batch with one text too long to go side by side.
TEST(HashFold, EightDigestsAtOnceAreTheDigestsOneByOne) {
  for (size_t first = 0; first < 64; first += 3) {
    std::string texts[8];
    for (int k = 0; k < 8; ++k) {
      size_t n = (first + static_cast<size_t>(k) * 7) % 60;
      for (size_t c = 0; c < n; ++c) texts[k] += static_cast<char>('!' + (c * 31 + k + first) % 200);
    }
    const void* data[8];
    size_t len[8];
    for (int k = 0; k < 8; ++k) data[k] = texts[k].data(), len[k] = texts[k].size();
    unsigned char eight[8][16];
    md5digest8(eight, data, len);
    for (int k = 0; k < 8; ++k) {
      unsigned char one[16];
      md5digest(one, texts[k].data(), texts[k].size());
      EXPECT_EQ(0, std::memcmp(one, eight[k], 16)) << first << " " << k;
    }
  }
}

}  // namespace
