// Time and date commands: the clock text and its conversions, timing of a
// script, dates as text, OLE dates and seconds since 1970, the calendar
// predicates and the zone's daylight settings. Local time follows TZ.
#include "commands/system/timedate.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/command.h"
#include "core/vars/options.h"
#include "incw/console.h"
#include "incw/dates.h"
#include "incw/numtext.h"

namespace {

// Turns script words into clock times, calendar dates and OLE day numbers, and answers each
// command with text set as the interpreter's result. An OLE date is a double whose whole part
// counts days and whose fraction is the time of day. Commands first decide whether a word is a
// number, a time or a date, then go through the shared helpers for splitting, range checks and
// layout. The dayserial is a second count, kept apart by kOleEpochSerial, and must be shifted
// whenever a value crosses between the two. Nothing is kept between calls except the C library's
// zone data, which tzset refreshes.
constexpr double kOle1970 = 25569;            // the oledate of 1970-01-01
constexpr int32_t kOleEpochSerial = 693959;   // the dayserial of oledate 0
constexpr double kFirstOleDay = -693593;      // 0001-01-01
constexpr double kLastOleDay = 2958465;       // 9999-12-31

// Every successful answer in this file goes through here, so a command can end with one return.
// The text is taken as a std::string, so a local format buffer may be passed in the return
// statement.
int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

struct tm localtm(time_t when) {
  struct tm t{};
  // POSIX does not require localtime_r to read TZ itself, so without this call a changed TZ could
  // go unnoticed.
  tzset();
  localtime_r(&when, &t);
  return t;
}

// Gives int64text a std::string return, ready for answer.
std::string int64str(int64_t v) { return int64text(v); }

// "hh?mm?ss" or "hh?mm" with the separator put in by number formatting,
// none when sep is 0.
std::string clocktext(int32_t h, int32_t m, int32_t s, char sep, bool seconds) {
  std::string out = strprintf("%2.2i", h);
  if (sep) out += sep;
  out += strprintf("%2.2i", m);
  if (seconds) {
    if (sep) out += sep;
    out += strprintf("%2.2i", s);
  }
  return out;
}

struct TimeOfDay {
  int32_t h, m, s;
};

// The time of day of an OLE date; false when the hours come out above 23.
bool timeofday(double v, TimeOfDay* tod) {
  // The factor lies slightly above 86400 so that a fraction stored a hair too low still reaches
  // its second: 0.75 gives 64800.075, cut to 64800, which is 18:00:00. Very close to midnight it
  // can reach 86400, hence hour 24 and a false return. fabs makes the fraction of a negative date
  // count forward as well.
  double scaled = std::fabs(fracpart(v) * 86400.1);
  // The bound keeps the cast to an integer defined; a NaN fails the comparison too and becomes 0.
  int64_t s = scaled < 1e15 ? static_cast<int64_t>(scaled) : 0;
  tod->h = static_cast<int32_t>(s / 3600);
  tod->m = static_cast<int32_t>(s / 60 % 60);
  tod->s = static_cast<int32_t>(s % 60);
  return tod->h <= 23;
}

// The fields in tod are printed although they were refused, so timeofday must fill them before it
// returns false. The result becomes "0.0" after the error has been reported.
int timeoutofrange(vormaInterp* interp, const char* command, double v, const TimeOfDay& tod) {
  queltError(interp, "%s: Time value in '%f' -> %2.2i:%2.2i:%2.2i is out of range", command, v, tod.h, tod.m,
             tod.s);
  vormaSetResult(interp, "0.0", 0);
  return VORMA_ERROR;
}

// Only the whole day is compared, so 2958465.99, late on the last day, still passes. A NaN fails
// both comparisons and is refused.
bool inoledays(double v) { return std::trunc(v) >= kFirstOleDay && std::trunc(v) <= kLastOleDay; }

int outsiderange(vormaInterp* interp, const char* command, double v) {
  vormaSetErrorMsg(interp, "%s: Value '%f' is outside range for 0001/01/01 to 9999/12/31\r\n", command, v);
  return VORMA_ERROR;
}

// Seconds since 1970 of an OLE date counted as UTC, to the nearest second.
int64_t olesecondsrounded(double v) {
  // Rounding takes up the error of the binary fraction: 25569.5 gives 43200. The two tests below
  // clamp the value first, because casting a double beyond the int64 range is undefined.
  double secs = std::round((v - kOle1970) * 86400);
  if (secs >= 9223372036854775807.0) return INT64_MAX;
  if (secs <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(secs);
}

// ---- the date-and-time split of date and is_date ----

struct DateTimeParts {
  // The has_ flags, not the strings, tell callers which halves were given; take sets both
  // together.
  std::string date, time;
  bool has_date = false, has_time = false;
};

// Cuts at the first space, or at the first tab when there is no space, and takes the piece with a
// colon as the time. So "10:30 2024-01-02" and "2024-01-02 10:30" give the same parts. Whatever
// follows the first cut stays in one piece, further blanks included.
DateTimeParts splitdatetime(const char* text, const char* next) {
  DateTimeParts parts;
  std::string t(text);
  size_t cut = t.find(' ');
  if (cut == std::string::npos) cut = t.find('\t');
  auto take = [&](std::string& into, bool& has, std::string value) {
    // An empty piece (a trailing blank) is no part.
    if (value.empty()) return;
    into = std::move(value);
    has = true;
  };
  if (cut != std::string::npos) {
    std::string p = t.substr(0, cut), q = t.substr(cut + 1);
    if (p.find(':') != std::string::npos) {
      take(parts.time, parts.has_time, p);
      take(parts.date, parts.has_date, q);
    } else {
      take(parts.date, parts.has_date, p);
      take(parts.time, parts.has_time, q);
    }
  } else if (t.find(':') != std::string::npos) {
    take(parts.time, parts.has_time, t);
  } else {
    take(parts.date, parts.has_date, t);
  }
  // The following argument may supply the missing half, as when date and time come as two words.
  // One that starts with '-' is an option and is left alone. It needs a colon to be a time, or '-'
  // or '/' to be a date.
  if ((!parts.has_time || !parts.has_date) && next && *next != '-') {
    if (!parts.has_time && std::strchr(next, ':'))
      take(parts.time, parts.has_time, next);
    else if (!parts.has_date && (std::strchr(next, '-') || std::strchr(next, '/')))
      take(parts.date, parts.has_date, next);
  }
  return parts;
}

// In a negative OLE date the fraction still counts forward from midnight but is written away from
// zero: day -2 at 06:00 is -2.25, not -1.75.
double combine(double day, double fraction) { return day < 0 ? day - fraction : day + fraction; }

// ---- time ----

int runtiming(vormaInterp* interp, int argc, char** argv) {
  int32_t count = queltIntOrZero(argc, argv, 2, 1);
  bool info = argc > 3 && !std::strcmp(argv[3], "-info");
  bool quiet = argc > 3 && !std::strcmp(argv[3], "-quiet");
  if (count < 1) return VORMA_OK;
  uint32_t start = static_cast<uint32_t>(vormaTickCount());
  int code = VORMA_OK;
  for (int32_t i = 0; i < count; ++i) {
    code = queltEval(interp, argv[1]);
    if (code != VORMA_OK) break;
  }
  uint32_t end = static_cast<uint32_t>(vormaTickCount());
  uint32_t diff = end - start;  // one wrap of the timer is harmless
  double permillis = static_cast<double>(diff) / count;
  int64_t micros = static_cast<int64_t>(std::ceil(permillis * 1000));
  if (info) {
    const char* name = vormaResultCodeName(code);
    ConsolePrintf("Exit code:%i (%s) start:%u ms end:%u ms diff:%i ms iters:%i\r\n", code, name ? name : "?", start,
                  end, static_cast<int32_t>(diff), count);
  }
  if (!quiet || vormaConsoleEcho) ConsolePrintf("%lld microsecond(s) per iteration\r\n", static_cast<long long>(micros));
  vormaSetResultStr(interp, int64str(micros));
  return code;
}

int vormaCommandTime(vormaInterp* interp, int argc, char** argv, void*) {
  char sep = ':';
  bool noseconds = false, ctime = false;
  int counted = 0;
  // The scan starts at argv[0], so the command name is counted as well; a count of 1 therefore
  // means that no value was given.
  for (int i = 0; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-hyphen")) {
      sep = '-';
    } else if (!std::strcmp(w, "-separator") && i + 1 < argc) {
      // An empty separator word yields the NUL character, which clocktext takes as no separator.
      sep = argv[++i][0];
    } else if (!std::strcmp(w, "-noseconds")) {
      noseconds = true;
    } else if (!std::strcmp(w, "-ctime")) {
      ctime = true;
    } else {
      ++counted;
    }
  }
  if (counted <= 1) {
    time_t now = std::time(nullptr);
    if (ctime) return answer(interp, int64str(now));
    struct tm t = localtm(now);
    return answer(interp, clocktext(t.tm_hour, t.tm_min, t.tm_sec, sep, !noseconds));
  }
  const char* word = argv[1];
  // The order of the tests decides the meaning: a time text becomes a day fraction, then a number
  // becomes a clock time or epoch seconds, and only what is neither is run as a script.
  if (istimestr(word)) {
    double f = parsetime(word);
    if (f < 0) {
      queltError(interp, "%s: Invalid time value '%s'", argv[0], word);
      vormaSetResult(interp, "0", 0);
      return VORMA_ERROR;
    }
    return answer(interp, strprintf("%.6f", f));
  }
  if (isnumstr(word)) {
    double v = readreal(word);
    if (ctime) {
      if (v < kOle1970) return queltError(interp, "time: Invalid C epoch time: %f < 25569", v);
      // The small addition is about 0.17 ms, enough to lift a value stored just under a second
      // before the cast cuts it: 25570 gives 86400.00017 and so 86400.
      double secs = (v + 0.000000002 - kOle1970) * 86400;
      return answer(interp, int64str(secs >= 9223372036854775807.0 ? INT64_MAX : static_cast<int64_t>(secs)));
    }
    TimeOfDay tod;
    if (!timeofday(v, &tod)) return timeoutofrange(interp, argv[0], v, tod);
    return answer(interp, strprintf("%2.2i:%2.2i:%2.2i", tod.h, tod.m, tod.s));
  }
  return runtiming(interp, argc, argv);
}

// ---- date ----

struct DateOptions {
  bool list = false, notime = false, longmonth = false;
  bool has_sep = true;
  char sep = '/';
  const char* format = nullptr;
  int values = 0;
};

// Counts the words that are not options in values, which vormaCommandDate uses to tell a request
// for today from a conversion. An option that takes a value but stands last is counted as a value
// itself.
DateOptions dateoptions(int argc, char** argv) {
  DateOptions o;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (!std::strcmp(w, "-list")) {
      o.list = true;
    } else if (!std::strcmp(w, "-notime")) {
      o.notime = true;
    } else if (!std::strcmp(w, "-longmonth")) {
      o.longmonth = true;
    } else if (!std::strcmp(w, "-separator") && i + 1 < argc) {
      const char* s = argv[++i];
      // An empty word, "{}" or anything starting with '0' asks for no separator, so the date runs
      // together as 20240102.
      o.has_sep = *s && *s != '0' && std::strcmp(s, "{}") != 0;
      o.sep = *s;
    } else if (!std::strcmp(w, "-format") && i + 1 < argc) {
      o.format = argv[++i];
    } else {
      ++o.values;
    }
  }
  return o;
}

// A record of an OLE date's own fields (no time value between), so that
// dates before 1970 format as well.
struct tm oletm(int32_t yyyymmdd, dayserial serial, const TimeOfDay& tod) {
  struct tm t{};
  int32_t year = yyyymmdd / 10000;
  t.tm_year = year - 1900;
  t.tm_mon = yyyymmdd / 100 % 100 - 1;
  t.tm_mday = yyyymmdd % 100;
  t.tm_hour = tod.h;
  t.tm_min = tod.m;
  t.tm_sec = tod.s;
  // Adding 7 brings a negative remainder back into range before the shift by 6. Day 0 gives 6,
  // Saturday; day 1 gives 0, Sunday; day -1 gives 12 % 7 = 5, Friday.
  t.tm_wday = ((serial - kOleEpochSerial) % 7 + 7 + 6) % 7;  // oledate 0 was a Saturday
  // year * 10000 + 101 is January 1 as yyyymmdd, so that day gets 0 as struct tm expects.
  t.tm_yday = serial - datetoserial(year * 10000 + 101);
  t.tm_isdst = -1;
  return t;
}

// Takes yyyymmdd apart by division: 20240102 gives 2024, 1 and 2. The list form always uses blanks
// and ignores the separator.
std::string datelayout(const DateOptions& o, int32_t yyyymmdd, const TimeOfDay& tod) {
  int32_t year = yyyymmdd / 10000, month = yyyymmdd / 100 % 100, day = yyyymmdd % 100;
  std::string m = o.longmonth ? std::string(month >= 1 && month <= 12 ? shortmonthnames[month - 1] : "Err")
                              : strprintf("%2.2i", month);
  std::string out = strprintf("%4.4i", year);
  if (o.list) {
    out += " " + m + strprintf(" %2.2i", day);
    if (!o.notime) out += strprintf(" %2.2i %2.2i %2.2i", tod.h, tod.m, tod.s);
    return out;
  }
  if (o.has_sep) out += o.sep;
  out += m;
  if (o.has_sep) out += o.sep;
  out += strprintf("%2.2i", day);
  if (!o.notime) out += strprintf(" %2.2i:%2.2i:%2.2i", tod.h, tod.m, tod.s);
  return out;
}

int datefromnumber(vormaInterp* interp, char** argv, const DateOptions& o) {
  double v = readreal(argv[1]);
  if (!inoledays(v)) return outsiderange(interp, argv[0], v);
  // The range was checked first, so the cast cannot overflow. trunc cuts toward zero, which keeps
  // -1.25 on day -1; floor would move it to day -2. For 1.5 the serial is 693960 and the time
  // 12:00:00.
  dayserial serial = static_cast<dayserial>(std::trunc(v)) + kOleEpochSerial;
  int32_t yyyymmdd = serialtodate(serial);
  TimeOfDay tod;
  if (!timeofday(v, &tod)) return timeoutofrange(interp, argv[0], v, tod);
  if (o.format) {
    struct tm t = oletm(yyyymmdd, serial, tod);
    char out[kFormatSize];
    return answer(interp, formatdate(o.format, out, &t));
  }
  return answer(interp, datelayout(o, yyyymmdd, tod));
}

// Stops before the last character, so "007" becomes "7" and "000" stays "0".
std::string withoutleadingzeros(const std::string& s) {
  size_t i = 0;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  return s.substr(i);
}

// Without a value it answers today's local date. Otherwise the first word decides: a number is
// laid out as a date, "now" gives the current moment, and other text is parsed into an OLE date
// or, with -ctime, into epoch seconds. Numbers are tested first and never reach the text parser.
int vormaCommandDate(vormaInterp* interp, int argc, char** argv, void*) {
  DateOptions o = dateoptions(argc, argv);
  if (o.values == 0) {
    struct tm t = localtm(std::time(nullptr));
    std::string out = strprintf("%4.4i", t.tm_year + 1900);
    if (o.has_sep) out += o.sep;
    out += strprintf("%2.2i", t.tm_mon + 1);
    if (o.has_sep) out += o.sep;
    out += strprintf("%2.2i", t.tm_mday);
    return answer(interp, out);
  }
  const char* word = argv[1];
  if (isnumstr(word)) return datefromnumber(interp, argv, o);
  if (strsamei(word, "now")) {
    if (o.format) {
      struct tm t = localtm(std::time(nullptr));
      char out[kFormatSize];
      return answer(interp, formatdate(o.format, out, &t));
    }
    return answer(interp, strprintf("%15.10f", nowoledate()));
  }
  // The order is tied to the parts array below, where -year is index 1 and -yday index 4; index 0
  // is -ctime, which only sets a flag.
  static const char* const kSecond[] = {"-ctime", "-year", "-month", "-day", "-yday", nullptr};
  bool ctime = false;
  int today = 0;
  for (int i = 1; i < argc; ++i) {
    int k = queltWordIndex(argv[i], kSecond);
    if (k == 0) ctime = true;
    // When several are given, the lowest index wins whatever their order on the line: -day -year
    // answers the year.
    if (k > 0 && (!today || k < today)) today = k;
  }
  if (today) {
    struct tm t = localtm(std::time(nullptr));
    int32_t parts[] = {0, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_yday + 1};
    return answer(interp, withoutleadingzeros(int64str(parts[today])));
  }
  DateTimeParts parts = splitdatetime(word, argc > 2 ? argv[2] : nullptr);
  // A time without a date stays on day 0, so the value is just the fraction.
  double day = 0;
  if (parts.has_date) {
    day = std::trunc(parsedate(parts.date.c_str()));
    if (!inoledays(day)) return outsiderange(interp, argv[0], day);
  }
  double value = day;
  if (parts.has_time) {
    double f = parsetime(parts.time.c_str());
    if (f < 0) return queltError(interp, "%s: %s time value in '%s'", argv[0], "Invalid", parts.time.c_str());
    value = combine(day, f);
  }
  if (ctime) return answer(interp, int64str(olesecondsrounded(value)));
  // Without a time part the answer is a plain integer; otherwise it has ten decimals, fine enough
  // for well under a millisecond.
  if (value == std::trunc(value)) return answer(interp, int64str(static_cast<int64_t>(value)));
  return answer(interp, strprintf("%.10f", value));
}

// ---- the clocks ----

int vormaCommandNow(vormaInterp* interp, int argc, char** argv, void*) {
  if (argc > 1 && !std::strcmp(argv[1], "-ctime")) return answer(interp, int64str(std::time(nullptr)));
  return answer(interp, strprintf("%.15f", nowoledate()));
}

int vormaCommandTicks(vormaInterp* interp, int, char**, void*) { return answer(interp, int64str(vormaTickCount())); }

int vormaCommandTimer(vormaInterp* interp, int, char**, void*) {
  // The cast keeps the low 32 bits, so this value starts again from 0 after 4294967296 ms, about
  // 49.7 days.
  return answer(interp, strprintf("%u", static_cast<uint32_t>(vormaTickCount())));
}

// ---- calendar ----

int vormaCommandDateserial(vormaInterp* interp, int argc, char** argv, void*) {
  std::vector<std::string> fields;
  // A first argument holding a space is taken as the whole list of fields, and later arguments are
  // then ignored.
  if (argc > 1 && std::strchr(argv[1], ' ')) {
    char** parts = nullptr;
    int32_t n = splitstr(argv[1], &parts, " ", 0);
    for (int32_t i = 0; i < n; ++i) fields.emplace_back(parts[i]);
    // The fields were copied into strings above, so the split array can go at once.
    freestrarray(&parts, n);
  } else {
    for (int i = 1; i < argc; ++i) fields.emplace_back(argv[i]);
  }
  static const int32_t kDefault[6] = {1, 1, 1, 0, 0, 0};
  // Year 0 is let through here so that it gets its own message after the loop.
  static const int32_t kLow[6] = {0, 1, 1, 0, 0, 0};
  static const int32_t kHigh[6] = {9999, 12, 31, 23, 59, 59};
  int32_t v[6];
  for (int k = 0; k < 6; ++k) {
    v[k] = kDefault[k];
    // A field that is missing, empty or starts with '-' keeps its default, so the fields 2024, -,
    // 5 mean 2024-01-05 at midnight.
    if (k >= static_cast<int>(fields.size()) || fields[k].empty() || fields[k][0] == '-') continue;
    v[k] = readint32(fields[k].c_str());
    if (v[k] < kLow[k] || v[k] > kHigh[k]) {
      vormaInvalidArgError(interp, argv[0], fields[k].c_str());
      return VORMA_ERROR;
    }
  }
  if (v[0] == 0) {
    vormaInvalidArgError(interp, argv[0], "Year 0");
    return VORMA_ERROR;
  }
  // Packs the date as yyyymmdd, for example 20240229, and shifts the serial to the OLE count;
  // combine then puts the time on the correct side for days before 0.
  double day = datetoserial(v[0] * 10000 + v[1] * 100 + v[2]) - kOleEpochSerial;
  return answer(interp, strprintf("%.10f", combine(day, hmstodayfrac(v[3], v[4], v[5]))));
}

int vormaCommandDateToCtime(vormaInterp* interp, int argc, char** argv, void*) {
  struct tm t{};
  // Whether daylight time is in force is mktime's to decide.
  t.tm_isdst = -1;
  int32_t year = readint32(argv[1]);
  if (year > 0) t.tm_year = year - 1900;
  if (argc > 2) {
    int32_t month = readint32(argv[2]);
    if (month >= 1 && month <= 12)
      t.tm_mon = month - 1;
    else if (int32_t named = monthnumber(argv[2]))
      t.tm_mon = named - 1;
  }
  auto field = [&](int i, int32_t lo, int32_t hi, int* into) {
    if (argc <= i) return;
    int32_t v = readint32(argv[i]);
    if (v >= lo && v <= hi) *into = v;
  };
  field(3, 1, 31, &t.tm_mday);
  field(4, 0, 24, &t.tm_hour);
  field(5, 0, 60, &t.tm_min);
  field(6, 0, 60, &t.tm_sec);
  tzset();
  time_t value = mktime(&t);
  // The 32-bit time value of the Windows build holds nothing outside this range.
  if (value < 0 || value > 2147483647) {
    queltError(interp, "%s: Error in date conversion", argv[0]);
    vormaSetResult(interp, "0", 0);
    return VORMA_ERROR;
  }
  return answer(interp, int64str(value));
}

int vormaCommandDayOfWeek(vormaInterp* interp, int argc, char** argv, void*) {
  int32_t day = readint32(argv[1]), month = readint32(argv[2]), year = readint32(argv[3]);
  // The weekday rule has a code for twelve months only.
  if (day < 1 || month < 1 || month > 12 || year < 1000 || year > 4099)
    return queltError(interp, "%s: Invalid argument", argv[0]);
  return answer(interp, int64str(dayofweek(day - 1, month - 1, year)));
}

int vormaCommandIsLeapyear(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, isleapyear(readint32(argv[1]), 1582) ? "1" : "0");
}

// Never reports an error: whatever cannot be read as a date or time is simply false. A time alone
// counts as true, and a number need only lie within the OLE days.
bool isdate(int argc, char** argv) {
  if (argc < 2 || !*argv[1]) return false;
  if (isnumstr(argv[1])) return inoledays(readreal(argv[1]));
  DateTimeParts parts = splitdatetime(argv[1], argc > 2 ? argv[2] : nullptr);
  double f = parts.has_time ? parsetime(parts.time.c_str()) : 0;
  if (parts.has_time && f < 0) return false;
  if (!parts.has_date) return parts.has_time;
  double day = parsedate(parts.date.c_str());
  if (day == kNoDate) return false;
  // A text date alone need only parse; joined with a time, the combined value must also lie in the
  // OLE range.
  return !parts.has_time || inoledays(combine(std::trunc(day), f));
}

int vormaCommandIsDate(vormaInterp* interp, int argc, char** argv, void*) {
  return answer(interp, isdate(argc, argv) ? "1" : "0");
}

// The zone's offsets in minutes east of UTC this year: standard time, and
// daylight time's shift from it (0 without daylight time).
struct ZoneOffsets {
  int64_t standard = 0, shift = 0;
};

// Probes noon on the first of each month of this year and lets mktime say whether daylight time
// applies. Shift first holds the full daylight offset and is reduced by the standard one at the
// end: with standard 60 and daylight 120 it becomes 60.
ZoneOffsets zoneoffsets() {
  tzset();
  ZoneOffsets z;
  // The C library's timezone counts seconds west of UTC, hence the sign. It serves only if no
  // month turns out to be standard time.
  z.standard = -static_cast<int64_t>(timezone) / 60;
  struct tm now = localtm(std::time(nullptr));
  bool found_standard = false;
  for (int month = 0; month < 12; ++month) {
    struct tm t{};
    t.tm_year = now.tm_year;
    t.tm_mon = month;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    if (mktime(&t) == static_cast<time_t>(-1)) continue;
    if (t.tm_isdst > 0)
      z.shift = t.tm_gmtoff / 60;
    else if (!found_standard) {
      z.standard = t.tm_gmtoff / 60;
      found_standard = true;
    }
  }
  if (z.shift) z.shift -= z.standard;
  return z;
}

int dstbias(vormaInterp* interp, int, char**) { return answer(interp, int64str(zoneoffsets().standard)); }
int dstoffset(vormaInterp* interp, int, char**) { return answer(interp, int64str(zoneoffsets().shift)); }
template <int Which>
int zonename(vormaInterp* interp, int, char**) {
  return answer(interp, tzname[Which] ? tzname[Which] : "");
}

// Names compared exactly; further words are not read.
const queltSubcommand kDstWords[] = {
    {"-bias", queltExact, 0, 0, dstbias},
    {"-offset", queltExact, 0, 0, dstoffset},
    {"-standardname", queltExact, 0, 0, zonename<0>},
    {"-daylightname", queltExact, 0, 0, zonename<1>},
};

int vormaCommandIsDst(vormaInterp* interp, int argc, char** argv, void*) {
  tzset();
  if (argc < 2) return answer(interp, localtm(std::time(nullptr)).tm_isdst > 0 ? "1" : "0");
  return queltDispatch(interp, argc, argv, kDstWords, {vormaWrongArgs, nullptr});
}

const vormaCommandEntry kCommands[] = {
    {"date", vormaCommandDate},
    {"date_to_ctime", vormaCommandDateToCtime, 2},
    {"dateserial", vormaCommandDateserial},
    {"day_of_week", vormaCommandDayOfWeek, 4},
    {"is_date", vormaCommandIsDate},
    {"is_dst", vormaCommandIsDst},
    {"is_leapyear", vormaCommandIsLeapyear, 2},
    {"now", vormaCommandNow},
    {"ticks", vormaCommandTicks},
    {"time", vormaCommandTime},
    {"timer", vormaCommandTimer},
};

}  // namespace

// Only reports; the caller must still return VORMA_ERROR itself.
void vormaInvalidArgError(vormaInterp* interp, const char* command, const char* text) {
  queltError(interp, "%s: %s argument '%s'", command, "Invalid", text);
}

int64_t vormaTickCount() {
  struct timespec ts;
  // The boot clock also runs while the machine is suspended. The monotonic clock is the fallback
  // where it is not available, and on Linux that one stops during suspend.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  // Widened before multiplying, so the product is computed in 64 bits. 12 s and 345678901 ns give
  // 12345.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

VORMA_STARTUP void vormaRegisterTimeDateCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
