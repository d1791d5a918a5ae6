// Readings kept beside a value's text: shared by every holder of the text,
// dropped by any change of it, never kept with readings off.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/interp/value.h"

namespace {

struct Count : vormaReading {
  static constexpr int32_t kKind = VR_FREE_FROM;
  explicit Count(size_t n) : vormaReading(kKind), n(n) {}
  size_t n;
};
struct Other : vormaReading {
  static constexpr int32_t kKind = VR_FREE_FROM + 1;
  Other() : vormaReading(kKind) {}
};
template <int32_t K>
struct Kind : vormaReading {
  static constexpr int32_t kKind = VR_FREE_FROM + 2 + K;
  Kind() : vormaReading(kKind) {}
};

std::string text_of(size_t n) { return std::string(n, 'x'); }

TEST(Reading, SharedByHoldersAndDroppedByChanges) {
  for (size_t n : {3, 15, 16, 64, 65, 5000}) {
    SCOPED_TRACE(n);
    vormaValue a(text_of(n));
    const char* at = a.data();
    Count* r = a.keep(std::make_unique<Count>(n));
    ASSERT_NE(r, nullptr);
    // The text stays readable where it was (a handler's argv points there).
    EXPECT_EQ(std::string(at), text_of(n));
    EXPECT_EQ(a.reading<Count>(), r);
    EXPECT_EQ(a.reading<Other>(), nullptr);
    vormaValue b = a;
    EXPECT_EQ(b.reading<Count>(), r);
    // A change of a shared text leaves the other holder its reading.
    b += "y";
    EXPECT_EQ(b.reading<Count>(), nullptr);
    EXPECT_EQ(a.reading<Count>(), r);
    // A sole holder's change in place drops it.
    a.push_back('z');
    EXPECT_EQ(a.reading<Count>(), nullptr);
    EXPECT_EQ(a.str(), text_of(n) + "z");
  }
}

TEST(Reading, EveryChangeDropsIt) {
  using Change = void (*)(vormaValue&);
  const Change changes[] = {
      [](vormaValue& v) { v = "other"; },
      [](vormaValue& v) { v.mut()[0] = 'q'; },
      [](vormaValue& v) { v.resize(1); },
      [](vormaValue& v) { v.clear(); },
      [](vormaValue& v) { v.fresh() = "new"; },
      [](vormaValue& v) { v.erase(0, 1); },
      [](vormaValue& v) { v.replace(0, 1, "ab"); },
  };
  for (Change c : changes) {
    vormaValue v(text_of(100));
    v.keep(std::make_unique<Count>(1));
    c(v);
    EXPECT_EQ(v.reading<Count>(), nullptr);
  }
}

TEST(Reading, KindsSideBySideAndOffSwitch) {
  vormaValue v(text_of(80));
  v.keep(std::make_unique<Count>(1));
  Other* o = v.keep(std::make_unique<Other>());
  ASSERT_NE(v.reading<Count>(), nullptr);
  EXPECT_EQ(v.reading<Count>()->n, 1u);
  EXPECT_EQ(v.reading<Other>(), o);
  // The same kind is replaced, not added.
  v.keep(std::make_unique<Count>(2));
  EXPECT_EQ(v.reading<Count>()->n, 2u);
  EXPECT_EQ(v.reading<Other>(), o);
  // Past the most kept, the oldest goes (Other, read before the new Count).
  v.keep(std::make_unique<Kind<0>>());
  v.keep(std::make_unique<Kind<1>>());
  EXPECT_EQ(v.reading<Other>(), nullptr);
  EXPECT_NE(v.reading<Count>(), nullptr);
  EXPECT_NE(v.reading<Kind<0>>(), nullptr);
  EXPECT_NE(v.reading<Kind<1>>(), nullptr);
  // Taking one out leaves the others; a change drops them all.
  std::unique_ptr<Count> taken = v.take_reading<Count>();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->n, 2u);
  EXPECT_EQ(v.reading<Count>(), nullptr);
  EXPECT_NE(v.reading<Kind<0>>(), nullptr);
  v += "x";
  EXPECT_EQ(v.reading<Kind<0>>(), nullptr);
  EXPECT_EQ(v.reading<Kind<1>>(), nullptr);
  vormaKeptReadings = 0;
  vormaValue w(text_of(80));
  Count* r = w.keep(std::make_unique<Count>(7));
  EXPECT_EQ(r->n, 7u);
  EXPECT_EQ(w.reading<Count>(), nullptr);
  vormaKeptReadings = 1;
}

}  // namespace
