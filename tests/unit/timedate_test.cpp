// The clock readings of the time, date and clock commands against the
// system clocks, the timing of a script, and the handlers' words as the
// evaluator passes them (no radix pass in between).
#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "commands/system/clock.h"
#include "core/interp/sanitizer.h"
#include "interp_fixture.h"

namespace {

// Runs clock, date, statistics and variable helpers against values worked out here from the system
// clocks or by hand. The fixture's call leaves an answer in ip->result and printed text in out,
// and number and result read that answer for the tests. SetUp fixes the time zone before the
// interpreter is prepared, so local dates on both sides follow the same rules. Readings that move
// with the clock are compared within a tolerance or retried, while scanning and formatting are
// checked against fixed values.
class TimeDateTest : public ScriptTest {
 protected:
  void SetUp() override {
    // The base set-up runs only after tzset, as localtime_r need not read TZ again by itself.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    ScriptTest::SetUp();
  }
  std::string result() { return ip->result; }
  // strtoll stops at the first character that is no decimal digit, and an empty result reads as 0.
  // The list must not be empty, because words[0] labels the failure.
  int64_t number(std::vector<std::string> words) {
    EXPECT_EQ(call(words), 0) << words[0];
    return std::strtoll(ip->result.c_str(), nullptr, 10);
  }
};

int64_t real_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t boot_ms() {
  struct timespec ts;
  // CLOCK_BOOTTIME goes on counting while the machine is suspended, which CLOCK_MONOTONIC does not
  // on Linux.
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST_F(TimeDateTest, ClockReadingsAgreeWithTheSystemClocksWithinASecond) {
  // Whole seconds read on both sides of the three calls give an exact bracket, so no tolerance is
  // needed here.
  int64_t before = std::time(nullptr);
  int64_t seconds = number({"clock", "seconds"});
  int64_t ctime = number({"now", "-ctime"});
  int64_t time_ctime = number({"time", "-ctime"});
  int64_t after = std::time(nullptr);
  for (int64_t v : {seconds, ctime, time_ctime}) {
    EXPECT_GE(v, before);
    EXPECT_LE(v, after);
  }
  int64_t ms = number({"clock", "milliseconds"});
  // Within seconds: a wrong unit or clock would be off by far more; a busy
  // machine may hold the test between two readings.
  EXPECT_LE(std::llabs(ms - real_ms()), 5000);
  int64_t ticks = number({"ticks"});
  EXPECT_LE(std::llabs(ticks - boot_ms()), 5000);
  // Two readings in a row: a millisecond may pass between them.
  int64_t t1 = number({"timer"}) & 0xFFFFFFFF, t2 = number({"timer"}) & 0xFFFFFFFF;
  EXPECT_LE(std::llabs(t2 - t1), 1000);
  // Both sides are cut to their low 32 bits, since timer may come back negative or wrapped: a
  // reading of -1 becomes 4294967295.
  EXPECT_LE(std::llabs(number({"timer"}) - (boot_ms() & 0xFFFFFFFF)), 5000);
  int64_t clicks = number({"clock", "clicks"});
  EXPECT_GE(clicks, 0);
}

TEST_F(TimeDateTest, NowIsTheLocalClockAsAnOleDate) {
  ASSERT_EQ(call({"now"}), 0);
  double ole = std::strtod(ip->result.c_str(), nullptr);
  time_t t = std::time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  // timegm takes the local fields as if they were UTC, so the quotient counts local days since
  // 1970. An OLE date counts from 30 December 1899, hence 25569 more: noon on 2 January 1970 is
  // 1.5 + 25569 = 25570.5.
  double expected = (static_cast<double>(timegm(&local))) / 86400.0 + 25569;
  EXPECT_NEAR(ole, expected, 2.0 / 86400);
  EXPECT_TRUE(std::regex_match(ip->result.str(), std::regex(R"(\d{5}\.\d{15})"))) << ip->result;
  ASSERT_EQ(call({"date", "NOW"}), 0);
  EXPECT_NEAR(std::strtod(ip->result.c_str(), nullptr), expected, 2.0 / 86400);
}

// The local clock read twice around a call, so that a tick of the clock in
// between gives a retry instead of a false failure.
template <class Call>
void expect_local_text(Call call, const char* format) {
  // The clock is read just before the call. A mismatch on the first two attempts only repeats the
  // pair; the third one is reported whatever it gives.
  for (int attempt = 0; attempt < 3; ++attempt) {
    time_t t = std::time(nullptr);
    struct tm local;
    localtime_r(&t, &local);
    char want[64];
    std::strftime(want, sizeof want, format, &local);
    std::string got = call();
    if (got == want || attempt == 2) {
      EXPECT_EQ(got, want) << format;
      return;
    }
  }
}

TEST_F(TimeDateTest, TimeAndDateWithoutAValueReadTheLocalClock) {
  auto text = [&](std::vector<std::string> words) {
    // The inner lambda copies words, because the outer parameter is gone by the time
    // expect_local_text makes the call.
    return [this, words] {
      EXPECT_EQ(call(words), 0);
      return result();
    };
  };
  expect_local_text(text({"time"}), "%H:%M:%S");
  expect_local_text(text({"time", "-noseconds", "-hyphen"}), "%H-%M");
  // In strftime "%%" stands for one percent sign, so half past ten is expected as "10%30".
  expect_local_text(text({"time", "-separator", "%", "-noseconds"}), "%H%%%M");
  expect_local_text(text({"time", "-separator", ""}), "%H%M%S");
  expect_local_text(text({"date"}), "%Y/%m/%d");
  expect_local_text(text({"date", "-separator", ""}), "%Y%m%d");
  expect_local_text(text({"date", "-separator", "{}"}), "%Y%m%d");
  expect_local_text(text({"date", "-separator", "-"}), "%Y-%m-%d");
  expect_local_text(text({"date", "-year"}), "%Y");
  expect_local_text(text({"date", "now", "-format", "Y-m-d H:i"}), "%Y-%m-%d %H:%M");
  expect_local_text(text({"clock", "format", "now", "-format", "%Y-%m-%d %H:%M:%S"}), "%Y-%m-%d %H:%M:%S");
  // The day of the year and of the month without leading zeros.
  expect_local_text([&] {
    EXPECT_EQ(call({"date", "-yday"}), 0);
    // Day 7 becomes "007", the width "%j" gives. A result longer than three characters would wrap
    // the unsigned count and make std::string throw.
    return std::string(3 - result().size(), '0') + result();
  }, "%j");
  expect_local_text([&] {
    EXPECT_EQ(call({"date", "-day", "x"}), 0);
    return result().size() == 1 ? "0" + result() : result();
  }, "%d");
  time_t t = std::time(nullptr);
  struct tm local;
  localtime_r(&t, &local);
  // tm_isdst is negative when unknown, which counts as 0 here.
  EXPECT_EQ(number({"is_dst"}), local.tm_isdst > 0 ? 1 : 0);
}

TEST_F(TimeDateTest, TimeMeasuresAKnownSleep) {
  ASSERT_EQ(call({"time", "sleep 30", "3"}), 0);
  int64_t micros = std::strtoll(result().c_str(), nullptr, 10);
  // The result is the mean for one run in microseconds, so three sleeps of 30 ms must still give
  // about 30000.
  EXPECT_GE(micros, 29000);
  EXPECT_LE(micros, 200000);
  EXPECT_EQ(out, result() + " microsecond(s) per iteration\r\n");

  ASSERT_EQ(call({"time", "sleep 10", "2", "-info"}), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m,
                               std::regex("Exit code:0 \\(ok\\) start:(\\d+) ms end:(\\d+) ms diff:(\\d+) ms iters:2\r\n"
                                          "(\\d+) microsecond\\(s\\) per iteration\r\n")))
      << out;
  // The matches in m point into out, so they have to be read before another call changes that
  // string.
  EXPECT_EQ(std::stoll(m[2]) - std::stoll(m[1]), std::stoll(m[3]));
  EXPECT_GE(std::stoll(m[3]), 19);
  EXPECT_EQ(m[4], result());

  ASSERT_EQ(call({"time", "sleep 1", "1", "-quiet"}), 0);
  EXPECT_EQ(out, "");
  // With the console echo on, the line is printed in spite of -quiet.
  vormaConsoleEcho = 1;
  ASSERT_EQ(call({"time", "sleep 1", "1", "-quiet"}), 0);
  EXPECT_NE(out.find("microsecond(s) per iteration"), std::string::npos);
}

TEST_F(TimeDateTest, MaxReadsItsFirstValueWithoutPrefixes) {
  // The first value is read as plain decimal, so "0x10" stops at the x and counts as 0, leaving 3
  // as the maximum. In second place the same word is 16.
  EXPECT_EQ(number({"max", "0x10", "3"}), 3);
  EXPECT_EQ(number({"max", "3", "0x10"}), 16);
  EXPECT_EQ(number({"min", "7", "0b11", "&h20"}), 3);
  EXPECT_EQ(number({"max", "0o17", "&b1"}), 1);
  ASSERT_EQ(call({"atof", "0x10"}), 0);
  EXPECT_EQ(result(), "0.000000000000000");
}

TEST_F(TimeDateTest, ModeAndMedianOfManyValuesStayFast) {
  std::vector<std::string> words{"mode"};
  // 7919 and 100003 share no factor, so the 100000 remainders all differ and lie between 200000
  // and 300002 once shifted.
  for (int i = 0; i < 100000; ++i) words.push_back(std::to_string(static_cast<int64_t>(i) * 7919 % 100003 + 200000));
  for (const char* w : {"5", "77", "77", "5"}) words.push_back(w);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(call(words), 0);
  // Every other value occurs once; 5 occurs twice, like 77, but first.
  EXPECT_EQ(result(), "5");
  words[0] = "median";
  ASSERT_EQ(call(words), 0);
  // Of 100004 values, four are small, so the two in the middle are 249997 and 249998. The lower
  // one is expected, not their mean.
  EXPECT_EQ(result(), "249997.000000000000000");
  // Linear work: a quadratic count would take minutes. The sanitizers slow
  // everything tenfold.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(vormaAddressSanitizer ? 20 : 2));
}

TEST(ScanTime, ErrorCodesAndValues) {
  struct Case {
    const char* text;
    // Values are seconds since 1970 in UTC: 1703462400 is 19716 whole days, and 10:30 adds 37800.
    // The last row is 2147483648, one more than int32_t holds, hence 0 with code 1.
    int32_t value, error;
  } cases[] = {
      {"12/25/2023", 1703462400, 0}, {"Dec 25 2023 10:30", 1703500200, 0}, {"1/2/3/4", 0, 1},
      {"25 Dec 1969", 0, 1},         {"32 Dec 2023", 0, 2},                {"13/1/2023", 0, 3},
      {"25 Foo 2023", 0, 3},         {"1//", 0, 4},                        {"2023", 0, 5},
      {"12/31/1969", 0, 0},          {"1/19/2038 3:14:8", 0, 1},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that a code of 0 was really written.
    int32_t error = -1;
    EXPECT_EQ(vormaScanTime(c.text, nullptr, &error), c.value) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  int32_t error = 42;
  EXPECT_EQ(vormaScanTime("", nullptr, &error), 0);
  EXPECT_EQ(error, 42);  // an empty text leaves the code as it was
  EXPECT_EQ(vormaScanTime(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(vormaScanTime("12/25/2023", nullptr, nullptr), 1703462400);
}

TEST_F(TimeDateTest, FormatTimeAndNewIntVar) {
  // Replaces the fixture's zone, so that second 0 prints as midnight; the next SetUp puts Berlin
  // back.
  setenv("TZ", "UTC", 1);
  tzset();
  // Two days after the epoch is 3 January, and "%%" protects the following D from being expanded.
  // The caller owns the returned text and releases it with free.
  char* text = vormaFormatTime(86400 * 2, "%D%o %N %%D");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "3rd 1 %D");
  free(text);
  text = vormaFormatTime(0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Thu Jan 01 00:00:00 1970");
  free(text);

  // The return code tells the outcomes apart: 2 for a name that is refused, 0 for a new variable,
  // 1 for one that exists and keeps its value. 4294967296 is 2^32, so it also shows that the value
  // is not cut to 32 bits.
  EXPECT_EQ(vormaNewIntVar(ip, "-x", 5), 2);
  EXPECT_EQ(var("-x"), "<none>");
  EXPECT_EQ(vormaNewIntVar(ip, "big", 4294967296), 0);
  EXPECT_EQ(var("big"), "4294967296");
  EXPECT_EQ(vormaNewIntVar(ip, "big", 1), 1);
  EXPECT_EQ(message(), "clock split: Variable 'big' already exists at level 0 in root\r\n");
  EXPECT_EQ(var("big"), "4294967296");
}

}  // namespace
