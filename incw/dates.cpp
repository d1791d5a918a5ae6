/*
 * Converts between calendar dates, day serials, OLE dates, time_t values and struct tm, and parses
 * date and time text. datetoserial is the base of the calendar half: serialtodate inverts it by
 * searching, and parsefields shifts its result by kOleEpochSerial to get an OLE date. OLE dates
 * here hold the local clock without a zone, so localnow reads that clock as if it were UTC, while
 * mktimekeep turns a clock reading into a real instant. ordinal and oledatetotm answer static
 * storage that their next call overwrites.
 */
#include "incw/dates.h"

#include <sys/time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "incw/heapstr.h"
#include "incw/numtext.h"

// Index 0 is Sunday, as in tm_wday. dayofweek counts from Saturday, so its result r needs (r + 6)
// % 7 before it can index this table.
const char* const daynames[8] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                  "Thursday", "Friday", "Saturday", "Error"};
const char* const shortdaynames[8] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Err"};
const char* const monthnames[13] = {"January", "February", "March",     "April",   "May",
                                    "June",    "July",     "August",    "September", "October",
                                    "November", "December", "Error"};
const char* const shortmonthnames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const int32_t monthdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

SystemTime fromtm(const struct tm& t, int32_t millis) {
    // The initialiser follows the member order of SystemTime, where the weekday comes before the
    // day of the month.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_wday, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, millis};
}

// Days of the year before the given month (0-11), February counted as 28.
int32_t daysbefore(int32_t month0) {
    int32_t n = 0;
    for (int32_t m = 0; m < month0; ++m) n += monthdays[m];
    return n;
}

constexpr int32_t kOleEpochSerial = 693959;  // dayserial of 1899-12-30
constexpr int32_t kFirstSerial = 366;
constexpr int32_t kLastSerial = 3652424;

}  // namespace

SystemTime systemtime_local() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    // Seconds and milliseconds come from one clock reading, so they cannot disagree when a second
    // turns over.
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &t);
    return fromtm(t, static_cast<int32_t>(tv.tv_usec / 1000));
}

SystemTime systemtime_utc() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm t;
    time_t secs = tv.tv_sec;
    gmtime_r(&secs, &t);
    return fromtm(t, static_cast<int32_t>(tv.tv_usec / 1000));
}

// --------------------------------------------------------------- calendar

int32_t isleapyear(int32_t year, int32_t switchyear) {
    // From switchyear on the 400-year rule applies: with 1582, 2000 is a leap year and 1900 is
    // not.
    if (year >= switchyear) return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 8) {
        static const int32_t kEarly[] = {-45, -42, -39, -36, -33, -30, -27, -21, -18, -15, -12, -9};
        for (int32_t y : kEarly)
            if (y == year) return 1;
        return 0;
    }
    return year % 4 == 0 && year % 100 != 0;
}

// Each year counts 365 days and the y1 terms add the leap days of the years before it: 1970-01-01
// gives 1970 * 365 + 1 + 492 - 19 + 4 = 719528. The day is checked against 31, not against the
// month's length, so 20230231 gives the same serial as 20230303. 0 means no date.
dayserial datetoserial(int32_t yyyymmdd) {
    int32_t year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
    if (yyyymmdd == 0 || year < 1 || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    int32_t y1 = year - 1;
    return year * 365 + day + daysbefore(month - 1) + (month > 2 && isleapyear(year, 1582) ? 1 : 0) +
           y1 / 4 - y1 / 100 + y1 / 400;
}

int32_t serialtodate(dayserial serial) {
    if (serial < kFirstSerial || serial > kLastSerial) return 0;
    // The division is an estimate. The two loops move it until 1 January of the year is at or
    // before the serial and the next 1 January is after it.
    int32_t year = static_cast<int32_t>(serial / 365.2425);
    if (year < 1) year = 1;
    while (year > 1 && datetoserial(year * 10000 + 101) > serial) --year;
    while (year < 9999 && datetoserial((year + 1) * 10000 + 101) <= serial) ++year;
    int32_t left = serial - datetoserial(year * 10000 + 101);  // days after 1 January
    for (int32_t m = 0; m < 12; ++m) {
        int32_t len = monthdays[m] + (m == 1 && isleapyear(year, 1582) ? 1 : 0);
        // left counts from 0, hence the + 1. Serial 1826 closes year 4, to which datetoserial
        // gives 366 days but isleapyear 365, so it outlasts December and the answer is 0.
        if (left < len) return year * 10000 + (m + 1) * 100 + left + 1;
        left -= len;
    }
    // Before 1583 the leap rules of the two counts differ; such a day has no date.
    return 0;
}

// Adds century, month, year and day codes modulo 7. 1 January 1970 gives 0 + 0 + 70 + 17 + 1 = 88,
// plus 1 because 1970 is no leap year, and 89 % 7 = 5, Thursday. A bad month gives 0, the same as
// Saturday.
int32_t dayofweek(int32_t day, int32_t month0, int32_t year) {
    static const int32_t kMonthCode[12] = {0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5};
    static const int32_t kCenturyCode[4] = {2, 0, 6, 4};  // centuries 1000, 1100, 1200, 1300, ...
    if (month0 < 0 || month0 > 11) return 0;
    int32_t century = year < 1000 ? 0 : kCenturyCode[(year / 100 - 10) % 4];
    int32_t y = year % 100;
    int32_t sum = century + kMonthCode[month0] + y + y / 4 + day;
    if (!(month0 < 2 && isleapyear(year, 1582))) sum += 1;
    return ((sum % 7) + 7) % 7;
}

int32_t monthnumber(const char* text) {
    if (!text || std::strlen(text) < 3) return 0;
    for (int32_t m = 0; m < 12; ++m) {
        bool same = true;
        for (int k = 0; k < 3 && same; ++k) same = lowerchar(text[k]) == lowerchar(shortmonthnames[m][k]);
        if (same) return m + 1;
    }
    return 0;
}

const char* ordinalday(int32_t n) {
    if (n < 1 || (n >= 10 && n <= 20)) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

char* ordinalsuffix(int32_t n, char* buffer) {
    if (!buffer || n < 1) return buffer;
    const char* s = "th";
    if (n == 1 || (n > 20 && n % 10 == 1))
        s = "st";
    else if (n == 2 || (n > 21 && n % 10 == 2))
        s = "nd";
    else if (n == 3 || (n > 22 && n % 10 == 3))
        s = "rd";
    // Three bytes take in the terminator, so the buffer must hold at least 3.
    std::memcpy(buffer, s, 3);
    return buffer;
}

const char* ordinal(int32_t n) {
    static char buffer[3];
    return ordinalsuffix(n, buffer);
}

int32_t isoweek(const struct tm* t) {
    if (!t) return 0;
    int32_t Y = t->tm_year + 1900, D = t->tm_yday + 1;
    int32_t y = (Y - 1) % 100;
    // J is the weekday of 1 January, 1 for Monday to 7 for Sunday. For 2021 y is 20 and (0 + 20 +
    // 5) % 7 = 4, so J is 5, Friday.
    int32_t J = 1 + (((Y - 1) / 100) % 4 * 5 + y + y / 4) % 7;
    // When the year starts after a Thursday, the days before its first Monday belong to the old
    // year's last week: 1 January 2021 gives 53.
    if (D <= 8 - J && J > 4) return J == 5 || (J == 6 && isleapyear(Y - 1, 1582)) ? 53 : 52;
    int32_t H = (J + D - 2) % 7 + 1;
    int32_t yeardays = isleapyear(Y, 1582) ? 366 : 365;
    // H is the weekday of t. Late December days whose week has its Thursday in the new year are in
    // week 1: 30 December 2024 has D 365 and H 1, and 366 - 365 < 3.
    if (yeardays - D < 4 - H) return 1;
    return (D + (7 - H) + (J - 1)) / 7 - (J > 4 ? 1 : 0);
}

int32_t weekofyear(const struct tm* t) {
    if (!t) return 0;
    char out[8];
    if (!std::strftime(out, sizeof out, "%W", t)) return 0;
    // %W gives 00 for the days before the first Monday, so the 1 added makes the count start at 1.
    return readint32(out) + 1;
}

int32_t currentyear() {
    time_t now = std::time(nullptr);
    struct tm t;
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &t)) return 0;
    return t.tm_year + 1900;
}

char* builddatetext(const char* text) {
    if (!text || !*text) return nullptr;
    std::string fields[3];
    int f = 0;
    for (const char* p = text; *p && f < 3; ++p) {
        if (*p == ' ') {
            // Moving on only from a filled field makes a run of blanks count as one.
            if (!fields[f].empty()) ++f;
        } else {
            fields[f] += *p;
        }
    }
    char day[16];
    std::snprintf(day, sizeof day, "%2.2i", readint32(fields[1].c_str()));
    std::string out = fields[2] + "/" + fields[0] + "/" + day;
    char* result = nullptr;
    return appendstr(&result, out.c_str(), 0);
}

// ------------------------------------------------------------ conversions

struct tm systimetotm(const SystemTime* st, struct tm* t) {
    // Weekday, day of the year and daylight flag are not written, so the caller must set them
    // beforehand, as localnow does with t{}.
    if (st && t) {
        t->tm_year = st->year - 1900;
        t->tm_mon = st->month - 1;
        t->tm_mday = st->day;
        t->tm_hour = st->hour;
        t->tm_min = st->minute;
        t->tm_sec = st->second;
    }
    return t ? *t : tm{};
}

int64_t localnow() {
    SystemTime now = systemtime_local();
    struct tm t{};
    systimetotm(&now, &t);
    return static_cast<int64_t>(timegm(&t));
}

// 25569 is 1970-01-01 as an OLE date: 719528 - kOleEpochSerial.
oledate nowoledate() { return localnow() / 86400.0 + 25569; }

oledate timettooledate(int64_t t) { return t / 86400.0 + 25569; }

int64_t oledatetotimet(oledate date) {
    if (!(date >= 25569)) return 0;  // NaN too
    double secs = (date - 25569) * 86400;
    // Beyond the 64-bit range the conversion is undefined: answer the largest value.
    if (secs >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<int64_t>(secs);
}

double hmstodayfrac(int32_t h, int32_t m, int32_t s) {
    return (static_cast<int64_t>(h) * 3600 + static_cast<int64_t>(m) * 60 + s) / 86400.0;
}

int64_t mktimekeep(struct tm* t) {
    if (!t) return -1;
    // The clock time asked for, as a second of the day. The added 86400 keeps it in 0-86399 for
    // negative fields too. It must be taken before mktime rewrites the record.
    int64_t before = ((static_cast<int64_t>(t->tm_hour) * 3600 + static_cast<int64_t>(t->tm_min) * 60 + t->tm_sec) %
                          86400 + 86400) % 86400;
    t->tm_isdst = 0;
    time_t value = mktime(t);
    if (value == static_cast<time_t>(-1)) return -1;
    // Where daylight time adds an hour, 12:00 comes back as 13:00 and shift is 43200 - 46800 =
    // -3600. Near midnight 23:30 comes back as 00:30, and the raw 82800 is wrapped to the same
    // -3600.
    int64_t shift = before - (t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec);
    if (shift > 43200) shift -= 86400;
    if (shift <= -43200) shift += 86400;
    if (shift) {
        // Standard time was assumed while daylight time was in force: move
        // back so that the value and the record read the clock time asked for.
        value += shift;
        localtime_r(&value, t);
    }
    return static_cast<int64_t>(value);
}

struct tm* oledatetotm(oledate date, int32_t use_dst) {
    static struct tm result;
    double days = std::floor(date);
    // The test is negated so that NaN gives null as well.
    if (!(days >= 25569 && days <= 49710)) return nullptr;
    int32_t secs = static_cast<int32_t>(std::lround((date - days) * 86400));
    if (secs >= 86400) {  // rounded up into the next day
        secs -= 86400;
        days += 1;
    }
    struct tm t{};
    t.tm_year = 70;
    t.tm_mon = 0;
    // The day counts on from January 1970 and mktime normalises it: 45000 becomes day 19432 of
    // that month, which is 15 March 2023.
    t.tm_mday = static_cast<int32_t>(days) - 25569 + 1;
    t.tm_hour = secs / 3600;
    t.tm_min = secs / 60 % 60;
    t.tm_sec = secs % 60;
    // With -1 mktime decides itself whether daylight time applies; mktimekeep replaces the flag
    // with 0.
    t.tm_isdst = -1;
    if (use_dst)
        mktime(&t);
    else
        mktimekeep(&t);
    result = t;
    return &result;
}

int64_t oledatetotimetlocal(oledate date) {
    struct tm* r = oledatetotm(date, 0);
    if (!r) return -1;
    // The record holds the date's local clock; mktime with standard time
    // assumed would be an hour late in summer, so the keeping conversion gives
    // the instant that clock shows.
    struct tm t = *r;
    return mktimekeep(&t);
}

// ---------------------------------------------------------------- parsing

int32_t istimestr(const char* text) {
    // The length limit leaves at most eight digits, so parsetime can add up a part in 32 bits
    // without overflow.
    if (!text || !*text || text[0] == ':' || std::strlen(text) > 9) return 0;
    int32_t colons = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == ':')
            ++colons;
        else if (*p < '0' || *p > '9')
            return 0;
    }
    return colons == 1 || colons == 2;
}

double parsetime(const char* text) {
    if (!istimestr(text)) return -1.0;
    int32_t part[3] = {0, 0, 0};
    int k = 0;
    // istimestr admits at most two colons, so k stays inside part. An empty part stays 0: "12:"
    // reads as 12:00.
    for (const char* p = text; *p; ++p) {
        if (*p == ':')
            ++k;
        else
            part[k] = part[k] * 10 + (*p - '0');
    }
    if (part[0] > 23 || part[1] > 59 || part[2] > 59) return -1.0;
    return hmstodayfrac(part[0], part[1], part[2]);
}

namespace {

bool inrange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The field lengths choose the order: a first field of four is the year, otherwise the last must
// be, with the day first. So "03/04/2023" is 3 April. A middle field of three letters is read as a
// month name.
oledate parsefields(char** f) {
    size_t L0 = std::strlen(f[0] ? f[0] : ""), L1 = std::strlen(f[1] ? f[1] : ""),
           L2 = std::strlen(f[2] ? f[2] : "");
    bool num0 = isnumchars(f[0]) != 0, num1 = isnumchars(f[1]) != 0, num2 = isnumchars(f[2]) != 0;
    int32_t year = 0, month = 0, day = 0;
    if (L0 == 4 && inrange(static_cast<int32_t>(L1), 1, 2) && inrange(static_cast<int32_t>(L2), 1, 2)) {
        if (!num0 || !num1 || !num2) return kNoDate;
        year = readint32(f[0]);
        month = readint32(f[1]);
        day = readint32(f[2]);
        if (!inrange(month, 1, 12) || !inrange(day, 1, 31)) return kNoDate;
    } else if (L0 == 4 && L1 == 3 && inrange(static_cast<int32_t>(L2), 1, 2)) {
        if (!num0 || !num2) return kNoDate;
        year = readint32(f[0]);
        month = monthnumber(f[1]);
        day = readint32(f[2]);
        if (!inrange(day, 1, 31)) return kNoDate;
    } else if (inrange(static_cast<int32_t>(L0), 1, 2) && inrange(static_cast<int32_t>(L1), 1, 2) && L2 == 4) {
        if (!num0 || !num1 || !num2) return kNoDate;
        day = readint32(f[0]);
        month = readint32(f[1]);
        year = readint32(f[2]);
        if (!inrange(month, 1, 12)) return kNoDate;
    } else if (inrange(static_cast<int32_t>(L0), 1, 2) && L1 == 3 && L2 == 4) {
        day = readint32(f[0]);
        month = monthnumber(f[1]);
        year = readint32(f[2]);
    } else {
        return kNoDate;
    }
    // Out-of-range parts (a day of 0, a month name not known) give no serial.
    if (year < 0 || year > 9999 || month < 0 || day < 0 || day > 99) return kNoDate;
    dayserial serial = datetoserial(year * 10000 + month * 100 + day);
    // 1899-12-30 gives 0.0 and earlier dates are negative, so failure needs a value of its own.
    // 2023-03-15 gives 738959 - 693959 = 45000.
    return serial ? serial - kOleEpochSerial : kNoDate;
}

}  // namespace

oledate parsedate(const char* text) {
    if (!text) return kNoDate;
    if (!std::strchr(text, '/') && !std::strchr(text, '-') && std::strlen(text) == 8) {
        // The dashes put in here keep the recursive call out of this branch, so it recurses once.
        std::string iso = std::string(text, 4) + "-" + std::string(text + 4, 2) + "-" + std::string(text + 6, 2);
        return parsedate(iso.c_str());
    }
    char** fields = nullptr;
    int32_t n = splitstr(text, &fields, "-", 0);
    // Fewer than two pieces means there was no dash to split at; that array is released before the
    // slash is tried.
    if (n < 2) {
        freestrarray(&fields, n);
        fields = nullptr;
        n = splitstr(text, &fields, "/", 0);
    }
    oledate result = n >= 3 && fields ? parsefields(fields) : kNoDate;
    freestrarray(&fields, n);
    return result;
}
