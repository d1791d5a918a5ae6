// Calendar, conversions, parsing, the date formatter and $-macro templates.
// Expected values come from Python's datetime/zoneinfo and std::chrono.
#include "incw/dates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Runs a test under a time zone and puts the old one back.
class Zoned : public testing::Test {
protected:
    // GTEST_SKIP returns from this function only, not from the test that called it. A test that
    // sets a zone other than UTC must therefore check IsSkipped() and return, or it would go on
    // under the previous zone.
    void zone(const char* name) {
        if (std::strcmp(name, "UTC") != 0 && access((std::string("/usr/share/zoneinfo/") + name).c_str(), R_OK) != 0)
            GTEST_SKIP() << "no zone data for " << name;
        setenv("TZ", name, 1);
        // Makes the C library read the changed TZ at once.
        tzset();
    }
    void SetUp() override {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied because the pointer from getenv() may go stale when zone() calls setenv().
        if (had_) old_ = old;
        zone("UTC");
    }
    // An unset TZ and an empty one mean different things to the C library, so had_ records which
    // of setenv and unsetenv restores the old state.
    void TearDown() override {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// A record with the given clock fields and the weekday and day of year filled in.
struct tm fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    struct tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    time_t v = timegm(&t);
    gmtime_r(&v, &t);
    // Set after gmtime_r, which overwrites the whole record with midnight's values.
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return t;
}

std::string fmt(const char* format, const struct tm& t) {
    char out[kFormatSize];
    // The return value is built as a std::string while out still exists.
    return formatdate(format, out, &t);
}

std::string expand(const char* tmpl, const struct tm& t) {
    // expandmacros() gets the address of the pointer and may replace the text, so it needs a heap
    // copy, and the pointer freed afterwards is whatever it left in s.
    char* s = strdup(tmpl);
    expandmacros(&s, &t);
    std::string r = s;
    std::free(s);
    return r;
}

TEST(Calendar, LeapYears) {
    struct {
        // 1500 is refused just like 1900, while 1504 passes, so the century rule also holds for
        // years before the 1582 passed as second argument. The small and negative years do not
        // follow plain division by four: 8 is a leap year here and 4 is not.
        int32_t year, want;
    } cases[] = {{2000, 1}, {1900, 0}, {2024, 1}, {2023, 0}, {1600, 1}, {1582, 0}, {1500, 0},
                 {1504, 1}, {8, 1},    {4, 0},    {-45, 1},  {-9, 1},   {-44, 0},  {-24, 0}};
    for (const auto& c : cases) EXPECT_EQ(isleapyear(c.year, 1582), c.want) << c.year;
}

TEST(Calendar, SerialAnchors) {
    struct {
        // Dates are packed as yyyymmdd, so 10101 is January 1 of year 1. It has serial 366, the
        // lowest that converts back to a date.
        int32_t date, serial;
    } cases[] = {{15830101, 578179}, {16000229, 584447}, {18991230, 693959}, {19700101, 719528},
                 {20000229, 730544}, {20230512, 739017}, {99991231, 3652424}, {10101, 366}};
    for (const auto& c : cases) {
        EXPECT_EQ(datetoserial(c.date), c.serial) << c.date;
        EXPECT_EQ(serialtodate(c.serial), c.date) << c.serial;
    }
    // Month 13, month 0, day 0, day 32, a negative date and year 0 all answer 0, which no valid
    // date has as its serial.
    for (int32_t bad : {0, 20231301, 20230001, 20230500, 20230532, -20230101, 101})
        EXPECT_EQ(datetoserial(bad), 0) << bad;
    // One below the first serial and one above that of 9999-12-31.
    EXPECT_EQ(serialtodate(365), 0);
    EXPECT_EQ(serialtodate(3652425), 0);
    // Year 4 is a leap year in the day count but not in the month table: that day has no date.
    EXPECT_EQ(serialtodate(datetoserial(41231) + 1), 0);
    EXPECT_EQ(serialtodate(datetoserial(41231) + 2), 50101);
    // OLE date 0 is 1899-12-30, 25569 is 1970-01-01.
    EXPECT_EQ(serialtodate(0 + 693959), 18991230);
    EXPECT_EQ(serialtodate(25569 + 693959), 19700101);
}

TEST(Calendar, EveryDayFrom1583To9999) {
    using namespace std::chrono;
    // About three million days, so the checks are ASSERTs: a wrong rule stops at its first bad
    // date instead of printing a line for each one.
    for (sys_days d = sys_days(year(1583) / 1 / 1); d <= sys_days(year(9999) / 12 / 31); d += days(1)) {
        year_month_day ymd(d);
        int32_t y = static_cast<int>(ymd.year()), m = static_cast<int>(unsigned(ymd.month())),
                dd = static_cast<int>(unsigned(ymd.day()));
        int32_t date = y * 10000 + m * 100 + dd;
        // chrono counts days from 1970-01-01, whose serial is 719528.
        int32_t serial = static_cast<int32_t>(d.time_since_epoch().count()) + 719528;
        ASSERT_EQ(datetoserial(date), serial) << date;
        ASSERT_EQ(serialtodate(serial), date) << serial;
        // 0 is Saturday here, Sunday in chrono.
        ASSERT_EQ(dayofweek(dd, m - 1, y), static_cast<int32_t>((weekday(d).c_encoding() + 1) % 7)) << date;
    }
}

// The arguments are day, month counted from 0, and year, so (12, 4, 2023) is May 12, 2023.
TEST(Calendar, DayOfWeekAnchors) {
    EXPECT_EQ(dayofweek(1, 0, 2000), 0);   // Saturday
    EXPECT_EQ(dayofweek(12, 4, 2023), 6);  // Friday
    EXPECT_EQ(dayofweek(29, 1, 2024), 5);  // Thursday
}

TEST(Calendar, IsoWeekAgainstIsoCalendar) {
    // {year, day of year from 0, ISO week} from Python's isocalendar.
    static const int32_t cases[][3] = {
        {1583, 0, 52}, {1583, 2, 1}, {1583, 3, 1}, {1583, 361, 52}, {1583, 362, 52}, {1583, 364, 52},
        {1600, 0, 52}, {1600, 2, 1}, {1600, 3, 1}, {1600, 362, 52}, {1600, 363, 52}, {1600, 365, 52},
        {1700, 0, 53}, {1700, 2, 53}, {1700, 3, 1}, {1700, 361, 52}, {1700, 362, 52}, {1700, 364, 52},
        {1900, 0, 1}, {1900, 2, 1}, {1900, 3, 1}, {1900, 361, 52}, {1900, 362, 52}, {1900, 364, 1},
        {1998, 0, 1}, {1998, 2, 1}, {1998, 3, 1}, {1998, 361, 53}, {1998, 362, 53}, {1998, 364, 53},
        {2000, 0, 52}, {2000, 2, 1}, {2000, 3, 1}, {2000, 362, 52}, {2000, 363, 52}, {2000, 365, 52},
        {2004, 0, 1}, {2004, 2, 1}, {2004, 3, 1}, {2004, 362, 53}, {2004, 363, 53}, {2004, 365, 53},
        {2008, 0, 1}, {2008, 2, 1}, {2008, 3, 1}, {2008, 362, 52}, {2008, 363, 1}, {2008, 365, 1},
        {2009, 0, 1}, {2009, 2, 1}, {2009, 3, 1}, {2009, 361, 53}, {2009, 362, 53}, {2009, 364, 53},
        {2010, 0, 53}, {2010, 2, 53}, {2010, 3, 1}, {2010, 361, 52}, {2010, 362, 52}, {2010, 364, 52},
        {2011, 0, 52}, {2011, 2, 1}, {2011, 3, 1}, {2011, 361, 52}, {2011, 362, 52}, {2011, 364, 52},
        {2015, 0, 1}, {2015, 2, 1}, {2015, 3, 1}, {2015, 361, 53}, {2015, 362, 53}, {2015, 364, 53},
        {2020, 0, 1}, {2020, 2, 1}, {2020, 3, 1}, {2020, 362, 53}, {2020, 363, 53}, {2020, 365, 53},
        {2021, 0, 53}, {2021, 2, 53}, {2021, 3, 1}, {2021, 361, 52}, {2021, 362, 52}, {2021, 364, 52},
        {2026, 0, 1}, {2026, 2, 1}, {2026, 3, 1}, {2026, 361, 53}, {2026, 362, 53}, {2026, 364, 53},
        {2027, 0, 53}, {2027, 2, 53}, {2027, 3, 1}, {2027, 361, 52}, {2027, 362, 52}, {2027, 364, 52},
        {2032, 0, 1}, {2032, 2, 1}, {2032, 3, 1}, {2032, 362, 53}, {2032, 363, 53}, {2032, 365, 53},
        {2100, 0, 53}, {2100, 2, 53}, {2100, 3, 1}, {2100, 361, 52}, {2100, 362, 52}, {2100, 364, 52},
        {2400, 0, 52}, {2400, 2, 1}, {2400, 3, 1}, {2400, 362, 52}, {2400, 363, 52}, {2400, 365, 52},
        {4100, 0, 53}, {4100, 2, 53}, {4100, 3, 1}, {4100, 361, 52}, {4100, 362, 52}, {4100, 364, 52},
        {9998, 0, 1}, {9998, 2, 1}, {9998, 3, 1}, {9998, 361, 53}, {9998, 362, 53}, {9998, 364, 53},
        {2023, 131, 19},
    };
    for (const auto& c : cases) {
        // Only the year and the day of year are filled in; tm_wday stays 0, so isoweek() has to
        // work out the weekday itself. Rows near New Year matter most: day 363 of 2008 is Monday,
        // December 29 and already in week 1 of 2009, while day 0 of 2010 still belongs to week 53
        // of 2009.
        struct tm t{};
        t.tm_year = c[0] - 1900;
        t.tm_yday = c[1];
        EXPECT_EQ(isoweek(&t), c[2]) << c[0] << " day " << c[1];
    }
}

TEST(Calendar, WeekOfYearAndMonthNames) {
    struct tm a = fields(2023, 1, 15), b = fields(2024, 7, 2);
    // The result is strftime's %W plus one. January 15, 2023 is a Sunday and closes the week that
    // began on Monday the 9th, which %W numbers 02, giving 3. It is not the ISO week.
    EXPECT_EQ(weekofyear(&a), 3);  // %W 02
    EXPECT_EQ(weekofyear(&b), 28);
    EXPECT_EQ(monthnumber("may"), 5);
    EXPECT_EQ(monthnumber("DECember"), 12);
    // Names match in any case, but two letters are too few to name a month.
    EXPECT_EQ(monthnumber("Ma"), 0);
    EXPECT_EQ(monthnumber("xyz"), 0);
    EXPECT_EQ(monthnumber(nullptr), 0);
}

TEST(Calendar, Ordinals) {
    struct {
        int32_t n;
        const char* day;
        const char* suffix;
    } cases[] = {{1, "st", "st"},   {2, "nd", "nd"},   {3, "rd", "rd"},   {4, "th", "th"},   {11, "th", "th"},
                 {12, "th", "th"},  {13, "th", "th"},  {21, "st", "st"},  {22, "nd", "nd"},  {23, "rd", "rd"},
                 {111, "st", "st"}, {112, "nd", "nd"}, {113, "rd", "rd"}, {101, "st", "st"}, {0, "th", nullptr}};
    for (const auto& c : cases) {
        EXPECT_STREQ(ordinalday(c.n), c.day) << c.n;
        // The dashes show whether ordinalsuffix() wrote anything: for 0 it leaves the buffer
        // alone, while ordinalday() answers "th".
        char buf[3] = "--";
        ordinalsuffix(c.n, buf);
        EXPECT_STREQ(buf, c.suffix ? c.suffix : "--") << c.n;
        if (c.suffix) {
            EXPECT_STREQ(ordinal(c.n), c.suffix);
        }
    }
}

TEST(Calendar, BuildDateText) {
    // The input has the layout of the compiler's __DATE__, which pads a one-digit day with a
    // space; the result has a zero there. The result is heap text, so the lambda copies and frees
    // it.
    auto build = [](const char* t) {
        char* r = builddatetext(t);
        std::string s = r ? r : "<null>";
        std::free(r);
        return s;
    };
    EXPECT_EQ(build("May 12 2023"), "2023/May/12");
    EXPECT_EQ(build("Jan  1 2024"), "2024/Jan/01");
    EXPECT_EQ(build(""), "<null>");
    EXPECT_EQ(build(nullptr), "<null>");
}

TEST(Parse, Dates) {
    // Results are OLE day numbers. A four-digit group at either end marks the year, and with the
    // year last the day comes first: "12-05-2023" is May 12. "1899-12-30" is day 0, so failure
    // needs kNoDate as a separate value.
    struct {
        const char* text;
        double want;
    } cases[] = {
        {"20230512", 45058},    {"2023-05-12", 45058}, {"2023/May/12", 45058}, {"12-05-2023", 45058},
        {"12/May/2023", 45058}, {"2023-may-12", 45058}, {"2023-5-1", 45047},   {"1899-12-30", 0},
        {"1970-01-01", 25569},  {"2023-13-01", kNoDate}, {"2023-05", kNoDate}, {"00-05-2023", kNoDate},
        {"2023-Foo-12", kNoDate}, {"0-Foo-2023", kNoDate}, {"45-05-2023", kNoDate}, {"abcdefgh", kNoDate},
        {"", kNoDate},          {"2023-05-1x", kNoDate}, {"123-05-12", kNoDate}, {"0000-01-01", kNoDate},
    };
    for (const auto& c : cases) EXPECT_EQ(parsedate(c.text), c.want) << c.text;
    EXPECT_EQ(parsedate(nullptr), kNoDate);
}

TEST(Parse, Times) {
    // Results are fractions of a day: 12:30 is 45000 seconds out of 86400. Midnight is a valid 0,
    // so bad text answers -1.
    struct {
        const char* text;
        double want;
    } cases[] = {{"12:30", 45000.0 / 86400}, {"23:59:59", 86399.0 / 86400}, {"0:0", 0},  {"24:00", -1},
                 {":30", -1},                {"12:60", -1},                 {"1:2:60", -1}, {"1234567890", -1},
                 {"12:30:00:00", -1},        {"12a:30", -1},                {"1230", -1},   {"", -1}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parsetime(c.text), c.want) << c.text;
    // istimestr() looks at the shape only and accepts 67 seconds, whereas parsetime() also checks
    // ranges and refuses "1:2:60". Nine characters is the longest text accepted here.
    EXPECT_EQ(istimestr("123:45:67"), 1);
    EXPECT_EQ(istimestr("1234:45:67"), 0);  // ten characters
    EXPECT_EQ(istimestr(nullptr), 0);
}

using Conversions = Zoned;

TEST_F(Conversions, OleDatesAndTimeValues) {
    EXPECT_DOUBLE_EQ(timettooledate(0), 25569);
    // 129600 seconds are a day and a half after 1970-01-01, which is OLE date 25569.
    EXPECT_DOUBLE_EQ(timettooledate(129600), 25570.5);
    EXPECT_EQ(oledatetotimet(25570.5), 129600);
    EXPECT_EQ(oledatetotimet(25568), 0);
    EXPECT_DOUBLE_EQ(hmstodayfrac(12, 30, 0), 45000.0 / 86400);
    EXPECT_EQ(oledatetotimetlocal(25569.5), 43200);
    // For a date before 1970 this one answers -1, while oledatetotimet() above answers 0.
    EXPECT_EQ(oledatetotimetlocal(25568.5), -1);
    // Dates before 25569 and from 49711 on give null, so callers must check the pointer; 49710.5
    // is still inside the range.
    EXPECT_EQ(oledatetotm(25568.9, 1), nullptr);
    EXPECT_EQ(oledatetotm(49711, 1), nullptr);
    ASSERT_NE(oledatetotm(49710.5, 1), nullptr);
    EXPECT_EQ(oledatetotm(49710.5, 1)->tm_year, 136);  // 2036-02-05
    int64_t now = std::time(nullptr);
    // The clock may tick between the two readings, hence the small tolerance. The comparison with
    // plain time holds because the fixture starts each test in UTC.
    EXPECT_LE(std::llabs(localnow() - now), 2);
    EXPECT_NEAR(nowoledate(), now / 86400.0 + 25569, 3.0 / 86400);
}

TEST_F(Conversions, OleDateToRecordKeepsTheClock) {
    for (const char* z : {"UTC", "Europe/Berlin"}) {
        zone(z);
        if (IsSkipped()) return;
        // Neither the flag nor the zone may shift the clock fields. A detour through local time
        // that applied summer time would turn 00:30 into 01:30.
        for (int dst = 0; dst < 2; ++dst) {
            // 2024-07-02 00:30:45, summer time in Berlin.
            double d = 45475 + (30 * 60 + 45) / 86400.0;
            struct tm* t = oledatetotm(d, dst);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->tm_year, 124);
            EXPECT_EQ(t->tm_mon, 6);
            EXPECT_EQ(t->tm_mday, 2);
            EXPECT_EQ(t->tm_hour, 0) << z << " dst=" << dst;
            EXPECT_EQ(t->tm_min, 30);
            EXPECT_EQ(t->tm_sec, 45);
            EXPECT_EQ(t->tm_wday, 2);
            // Nearest second, not up.
            EXPECT_EQ(oledatetotm(d + 0.4 / 86400, dst)->tm_sec, 45);
            EXPECT_EQ(oledatetotm(d + 0.6 / 86400, dst)->tm_sec, 46);
        }
        // Rounding into the next day carries the day.
        struct tm* late = oledatetotm(45475 + 86399.7 / 86400, 1);
        EXPECT_EQ(late->tm_mday, 3);
        EXPECT_EQ(late->tm_hour, 0);
    }
}

TEST_F(Conversions, LocalTimeValueOfAnOleDate) {
    // The instant that the local clock shows at the date (Python's zoneinfo).
    struct {
        const char* zone;
        // Berlin is two hours ahead of UTC in summer, so 00:30:45 there comes 7200 seconds before
        // the same clock time in UTC: 1719880245 - 7200 = 1719873045. In winter the difference is
        // 3600.
        double date;
        int64_t want;
    } cases[] = {
        {"UTC", 45475 + (30 * 60 + 45) / 86400.0, 1719880245},
        {"Europe/Berlin", 45475 + (30 * 60 + 45) / 86400.0, 1719873045},  // summer time
        {"Europe/Berlin", 44941 + (14 * 3600 + 5 * 60 + 9) / 86400.0, 1673787909},
    };
    for (const auto& c : cases) {
        zone(c.zone);
        if (IsSkipped()) return;
        EXPECT_EQ(oledatetotimetlocal(c.date), c.want) << c.zone;
    }
}

TEST(ConversionLimits, OutOfRangeInputsStayDefined) {
    // Converting NaN or a value beyond the range of int64_t directly is undefined in C++, so these
    // inputs need their own answers: 0 and the largest value.
    EXPECT_EQ(oledatetotimet(std::nan("")), 0);
    EXPECT_EQ(oledatetotimet(1e300), INT64_MAX);
    // A million hours are 3,600,000,000 seconds, more than a 32-bit int holds, so the sum must be
    // made in a wider type.
    EXPECT_DOUBLE_EQ(hmstodayfrac(1000000, 0, 0), 3600000000.0 / 86400);
}

TEST_F(Conversions, MktimeKeep) {
    zone("Europe/Berlin");
    if (IsSkipped()) return;
    struct tm summer = fields(2024, 7, 2, 0, 30, 45);
    // The record says tm_isdst = 0 in July. Plain mktime would take 00:30:45 as standard time and
    // rewrite it as 01:30:45 summer time, an hour too late; here both the instant and the hour
    // must stay right.
    EXPECT_EQ(mktimekeep(&summer), 1719873045);  // the real instant of that clock time
    EXPECT_EQ(summer.tm_hour, 0);
    struct tm winter = fields(2023, 1, 15, 14, 5, 9);
    EXPECT_EQ(mktimekeep(&winter), 1673787909);
    // Moved by an hour, 23:30 would fall on July 3, so the day needs keeping as well as the hour.
    struct tm evening = fields(2024, 7, 2, 23, 30, 0);  // the shift crosses midnight
    EXPECT_EQ(mktimekeep(&evening), 1719955800);
    EXPECT_EQ(evening.tm_mday, 2);
    // The local clock's fields taken as UTC: ahead of the real time by the offset.
    time_t now = std::time(nullptr);
    struct tm lt;
    localtime_r(&now, &lt);
    EXPECT_LE(std::llabs(localnow() - (now + lt.tm_gmtoff)), 2);
}

using Formatter = Zoned;

TEST_F(Formatter, PlainLetters) {
    // The bars are no format letters and come through as they are, which keeps the results apart.
    // Sunday is 7 for N but 0 for w, z counts days from 0, and o gives a two-digit year.
    const char* f = "d|D|j|l|N|S|w|z|W|F|m|M|n|t|L|o|y|Y|a|A|g|G|h|H|i|s|B";
    EXPECT_EQ(fmt(f, fields(2023, 1, 15, 14, 5, 9)),
              "15|Sun|15|Sunday|7|th|0|14|2|January|01|Jan|1|31|0|23|23|2023|pm|PM|2|14|02|14|05|09|0");
    EXPECT_EQ(fmt(f, fields(2024, 7, 2, 0, 30, 45)),
              "02|Tue|2|Tuesday|2|nd|2|183|27|July|07|Jul|7|31|1|24|24|2024|am|AM|12|00|12|00|30|45|0");
    EXPECT_EQ(fmt(f, fields(2024, 2, 29, 12, 0, 0)),
              "29|Thu|29|Thursday|4|th|4|59|9|February|02|Feb|2|29|1|24|24|2024|pm|PM|12|12|12|12|00|00|0");
    EXPECT_EQ(fmt("o", fields(1999, 3, 1)), "99");
    struct tm may = fields(2023, 5, 12);
    EXPECT_EQ(fmt("d/m/Y", may), "12/05/2023");
    // A backslash copies the next character as it is, so \d gives "d" and a double backslash gives
    // one. A character with no meaning, such as x, needs none.
    EXPECT_EQ(fmt("\\d \\\\ x", may), "d \\ x");
    EXPECT_EQ(fmt("jS F", may), "12th May");
    EXPECT_EQ(fmt("W", may), "19");
    EXPECT_EQ(fmt("", may), "");
    char out[kFormatSize];
    // A null record gives an empty text.
    EXPECT_STREQ(formatdate("Y", out, nullptr), "");
    EXPECT_STREQ(formatdatestatic("Y-m", &may), "2023-05");
    EXPECT_STREQ(formatutc("Y-m-d H:i:s", out, 1673791509), "2023-01-15 14:05:09");
}

TEST_F(Formatter, OutputIsBounded) {
    struct tm t = fields(2023, 1, 15);
    std::string many(200, 'Y');
    // 103 four-digit years fit in 511 characters; the scan stops before the next.
    std::string want;
    for (int i = 0; i < 103; ++i) want += "2023";
    // The letters not yet scanned are kept as plain text and must fit too: 103 years take 412
    // characters and the other 97 letters make 509. One more year would need 416 + 96 = 512, over
    // the limit of 511.
    want += std::string(97, 'Y');
    EXPECT_EQ(fmt(many.c_str(), t), want);
    EXPECT_EQ(fmt(std::string(511, 'x').c_str(), t), std::string(511, 'x'));
    // A format that is too long by itself gives an empty text, not a shortened one.
    EXPECT_EQ(fmt(std::string(512, 'x').c_str(), t), "");
}

TEST_F(Formatter, ZoneLettersInWinterAndSummer) {
    struct {
        const char* zone;
        struct tm t;
        const char* want;
    } cases[] = {
        {"UTC", fields(2023, 1, 15, 14, 5, 9), "+0000|+00:00|UTC|UTC|0|0|1673791509"},
        {"UTC", fields(2024, 7, 2, 0, 30, 45), "+0000|+00:00|UTC|UTC|0|0|1719880245"},
        {"Europe/Berlin", fields(2023, 1, 15, 14, 5, 9), "+0100|+01:00|CET|CET|-3600|0|1673787909"},
        {"Europe/Berlin", fields(2024, 7, 2, 0, 30, 45), "+0200|+02:00|CET|CET|-3600|1|1719876645"},
    };
    for (const auto& c : cases) {
        zone(c.zone);
        if (IsSkipped()) return;
        EXPECT_EQ(fmt("O|P|T|e|Z|I|U", c.t), c.want) << c.zone;
    }
}

TEST_F(Formatter, WholeFormats) {
    zone("Europe/Berlin");
    if (IsSkipped()) return;
    struct tm t = fields(2023, 1, 15, 14, 5, 9);
    // r and c stand for whole formats and are replaced inside other text too, as the brackets
    // around c show.
    EXPECT_EQ(fmt("r", t), "Sun, 15 Jan 2023 14:05:09 +0100");
    EXPECT_EQ(fmt("[c]", t), "[2023-01-15T14:05:09+0100]");
    EXPECT_EQ(fmt("C", t), "Sun Jan 15 14:05:09 2023");
    EXPECT_EQ(fmt("c r", t), "c Sun, 15 Jan 2023 14:05:09 +0100");  // r wins; c is no letter of its own
    EXPECT_EQ(fmt("r", fields(2024, 7, 2, 0, 30, 45)), "Tue, 02 Jul 2024 00:30:45 +0200");
}

using Templates = Zoned;

TEST_F(Templates, Macros) {
    struct tm t = fields(2023, 5, 12, 9, 8, 7);
    struct {
        // Many names begin with shorter ones, so the longer must be replaced first: if $d went
        // before $date, "$date" would become "12ate". $yearday counts from 1, giving 132 where z
        // gives 131, and $week is weekofyear(), 20 where the ISO week is 19. $o is left alone
        // although other names match in any case, because $O is the zone offset.
        const char* tmpl;
        const char* want;
    } cases[] = {
        {"$date", "12-05-2023"},
        {"$DATE!", "12-05-2023!"},
        {"$fulldate", "Friday, 12th May 2023"},
        {"$r", "Fri, 12th May 2023 09:08:07 +0000"},
        {"$usdate $ukdate $isodate $year $day", "05-12-2023 12-05-2023 20230512 2023 Friday"},
        {"$hhmmss/$time", "09:08:07/09:08:07"},
        {"$yyyymmdd $mmddyyyy $ddmmyyyy", "2023-05-12 05-12-2023 12-05-2023"},
        {"$d.$m.$yy $h:$i:$s", "12.5.23 9:8:7"},
        {"$dddd $ddd $mmmm $mmm $yyyy", "Friday Fri May May 2023"},
        {"$yearday $exename", "132 Quelt"},
        {"$week $ordweek", "20 th"},
        {"$o stays", "$o stays"},
        {"no macros", "no macros"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.tmpl, t), c.want) << c.tmpl;
    EXPECT_EQ(expand("$ordday", fields(2023, 5, 2)), "nd");
}

TEST_F(Templates, EnvironmentMacros) {
    struct tm t = fields(2023, 5, 12);
    unsetenv("H106_UNSET");
    setenv("H106_SET", "value", 1);
    setenv("H106_EMPTY", "", 1);
    setenv("H106_DATE", "$date", 1);
    // An unset variable and an empty one give the same marker; $env. with no name gives another.
    EXPECT_EQ(expand("$env.H106_UNSET", t), "$env-missing");
    EXPECT_EQ(expand("$env.H106_EMPTY", t), "$env-missing");
    EXPECT_EQ(expand("$env.", t), "$env-error");
    // The variable name ends at the first character that cannot belong to it, here > and &, and
    // that character stays in the text.
    EXPECT_EQ(expand("<$ENV.H106_SET>|$env.H106_SET&x", t), "<value>|value&x");
    EXPECT_EQ(expand("$env.H106_DATE\tend", t), "12-05-2023\tend");  // expanded by the later steps
    setenv("H106_LOOP", "$env.H106_LOOP", 1);
    EXPECT_EQ(expand("$env.H106_LOOP", t), "$env.H106_LOOP");  // bounded, not endless
    // The fixture restores TZ only, so these variables would otherwise stay set for later tests.
    unsetenv("H106_SET");
    unsetenv("H106_EMPTY");
    unsetenv("H106_DATE");
    unsetenv("H106_LOOP");
}

TEST_F(Templates, OffsetMacroFollowsTheZone) {
    zone("Europe/Berlin");
    if (IsSkipped()) return;
    // Both records carry tm_isdst = 0, so the summer offset has to be worked out from the date.
    EXPECT_EQ(expand("$O", fields(2023, 5, 12)), "+0200");
    EXPECT_EQ(expand("$O", fields(2023, 1, 12)), "+0100");
}

TEST(ReplaceMacro, SearchesOnAfterEachValue) {
    auto replace = [](const char* text, const char* name, const char* value) {
        char* s = strdup(text);
        replacemacro(&s, name, value);
        std::string r = s;
        std::free(s);
        return r;
    };
    // The search goes on behind the inserted value, so the $x inside "a$xb" is not replaced again.
    EXPECT_EQ(replace("$x$x", "$x", "a$xb"), "a$xba$xb");
    EXPECT_EQ(replace("$X and $x", "$x", "1"), "1 and 1");
    // A value that itself begins with the name leaves the text untouched.
    EXPECT_EQ(replace("$x", "$x", "$xy"), "$x");  // would never end
    EXPECT_EQ(replace("none", "$x", "1"), "none");
    EXPECT_EQ(replace("$x", "$x", ""), "");
}

}  // namespace
