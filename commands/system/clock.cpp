// The clock command: the clocks in several units, strftime formatting with
// three codes of its own, free-form date texts read into seconds, and
// seconds split into days, hours, minutes and seconds.
#include "commands/system/clock.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/command.h"
#include "incw/dates.h"
#include "incw/numtext.h"

namespace {

// Answers clock readings and converts between seconds and text in both directions. The command
// handler picks a subcommand by its second word: format goes through vormaFormatTime in local
// time, scan through vormaScanTime, and split through clocksplit, which creates its variables with
// vormaNewIntVar. Scanning first rewrites a loose date as year/month/day text, lets parsedate turn
// that into a day number, and then adds the time of day. The steady time point here is taken while
// the program starts and is the zero of the clicks subcommand, so changes to the system clock do
// not move it.
const std::chrono::steady_clock::time_point kProcessStart = std::chrono::steady_clock::now();

int answer(vormaInterp* interp, const std::string& text) {
  vormaSetResultStr(interp, text);
  return VORMA_OK;
}

// ---- scan ----

std::vector<std::string> splitat(const std::string& text, const char* set) {
  std::vector<std::string> out;
  char** parts = nullptr;
  int32_t n = splitchars(text.c_str(), &parts, set, 0);
  // A leading separator gives an empty first field (a null item).
  for (int32_t i = 0; i < n; ++i) out.emplace_back(parts[i] ? parts[i] : "");
  freestrarray(&parts, n);
  return out;
}

// Takes off a whole run of trailing dots and commas, so "Jan." and "5," read as "Jan" and "5".
void trimpunct(std::string& s) {
  while (!s.empty() && (s.back() == '.' || s.back() == ',')) s.pop_back();
}

// 49 becomes 2049 and 50 becomes 1950; negative years and those from 100 up stay as they are.
int32_t twodigityear(int32_t year) {
  if (year >= 0 && year < 50) return year + 2000;
  if (year >= 50 && year <= 99) return year + 1900;
  return year;
}

// Checks the range only, not the length of the month, so 31 passes for February and 0 passes too.
// The day is written even when the answer is false.
bool dayinrange(const std::string& s, int32_t* day) {
  *day = readint32(s.c_str());
  return *day >= 0 && *day <= 31;
}

// The date text "year/month/day" of the fields; 0 or an error code.
int32_t slashdate(const std::vector<std::string>& fields, int32_t slashes, std::string* date) {
  int32_t year = currentyear();
  // Only two slashes bring a year of their own; with one slash the current year is used. "3/15/24"
  // becomes "2024/3/15".
  if (slashes == 2) {
    if (fields.size() < 3) return 4;
    year = twodigityear(readint32(fields[2].c_str()));
  }
  *date = strprintf("%i/", year);
  // With a single field the date text stays as the year and a slash, and parsedate decides what
  // that means.
  if (fields.size() < 2) return 0;
  std::string first = fields[0], second = fields[1];
  trimpunct(first);
  trimpunct(second);
  int32_t day = 0;
  // A month name in second place means the day came first: "15/Mar/24" becomes "2024/Mar/15".
  // monthnumber counts from 1 with 0 for no match, hence the minus one in the index.
  if (int32_t named = monthnumber(second.c_str())) {
    if (!dayinrange(first, &day)) return 2;
    *date = strprintf("%i/%s/%i", year, shortmonthnames[named - 1], day);
    return 0;
  }
  // Without a month name the order is month, then day.
  int32_t month = readint32(first.c_str());
  if (month < 0 || month > 12) return 3;
  if (!dayinrange(second, &day)) return 2;
  *date = strprintf("%i/%i/%i", year, month, day);
  return 0;
}

// Day or month name first, the year third.
int32_t nameddate(const std::vector<std::string>& fields, std::string* date) {
  int32_t year = currentyear();
  if (fields.size() >= 3) {
    std::string y = fields[2];
    trimpunct(y);
    year = twodigityear(readint32(y.c_str()));
    // This limit applies only to a year that was written out; it is checked after two-digit years
    // are widened.
    if (year < 1970 || year > 2038) return 1;
  }
  *date = strprintf("%i/", year);
  if (fields.size() < 2) return 0;
  std::string first = fields[0], second = fields[1];
  trimpunct(first);
  trimpunct(second);
  int32_t day = 0, month = monthnumber(first.c_str());
  // Either order works: "Jan 5, 2024" and "5 Jan 2024" both become "2024/Jan/5". A first field
  // that is no month name must be the day, and then the second has to be the month.
  if (month) {
    if (!dayinrange(second, &day)) return 2;
  } else {
    if (!dayinrange(first, &day)) return 2;
    month = monthnumber(second.c_str());
    if (!month) return 3;
  }
  *date = strprintf("%i/%s/%i", year, shortmonthnames[month - 1], day);
  return 0;
}

// ---- split ----

int spliterror(vormaInterp* interp, int, char** argv) { return queltError(interp, "%s %s: Error", argv[0], argv[1]); }

int clocksplit(vormaInterp* interp, int argc, char** argv) {
  int64_t n = readint64(argv[2]);
  // Seconds beyond the 32-bit range are refused, not cut.
  if (n < 0 || n > 2147483647) return spliterror(interp, argc, argv);
  int64_t parts[4] = {n / 86400, n % 86400 / 3600, n % 3600 / 60, n % 60};
  int32_t made = 0;
  // Words 4 to 7 name the four parts; any after them are passed over.
  int last = argc < 7 ? argc : 7;
  for (int i = 3; i < last; ++i) {
    int32_t code = vormaNewIntVar(interp, argv[i], parts[i - 3]);
    if (code == 2) continue;
    if (code != 0) return code;
    ++made;
  }
  if (argv[last - 1][0] == '-') return spliterror(interp, argc, argv);
  return answer(interp, int64text(made));
}

// ---- the subcommands ----

int clockclicks(vormaInterp* interp, int, char**) {
  auto since = std::chrono::steady_clock::now() - kProcessStart;
  return answer(interp, int64text(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()));
}

int clockseconds(vormaInterp* interp, int, char**) { return answer(interp, int64text(std::time(nullptr))); }

int clockmilliseconds(vormaInterp* interp, int, char**) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return answer(interp, int64text(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000));
}

int formatusage(vormaInterp* interp, int, char**) {
  return queltError(interp, "clock: clock format <seconds|now> -format \"%%Y-%%m-%%dT%%H:%%M:%%S\"");
}

// format seconds|now ?-format pattern?
int clockformat(vormaInterp* interp, int argc, char** argv) {
  int64_t value = strsamei(argv[2], "now") ? static_cast<int64_t>(std::time(nullptr)) : readint64(argv[2]);
  bool shape = argc == 3 || (argc == 5 && strsamei(argv[3], "-format"));
  if (value < 0 || value > 2147483647 || !shape) return formatusage(interp, argc, argv);
  char* text = vormaFormatTime(value, argc == 5 ? argv[4] : nullptr);
  vormaSetResult(interp, text ? text : "", 0);
  freestr(&text);
  return VORMA_OK;
}

int scanusage(vormaInterp* interp, int, char**) { return queltError(interp, "clock scan: <date-string>"); }

int clockscan(vormaInterp* interp, int argc, char** argv) {
  std::string text = argv[2];
  for (int i = 3; i < argc; ++i) (text += ' ') += argv[i];
  int32_t error = 6;
  int32_t value = vormaScanTime(text.c_str(), nullptr, &error);
  if (error) return queltError(interp, "clock scan: Error %i in date %s'", error, argv[2]);
  return answer(interp, int64text(value));
}

int clockusage(vormaInterp* interp, int, char**) {
  return queltError(interp, "clock: clock clicks|seconds|milliseconds|format seconds");
}

// Names compared case-blind; each count has the subcommand's own answer.
const queltSubcommand kSubcommands[] = {
    {"clicks", queltCaseBlind, 0, 0, clockclicks},
    {"seconds", queltCaseBlind, 0, 0, clockseconds},
    {"milliseconds", queltCaseBlind, 0, 0, clockmilliseconds},
    {"format", queltCaseBlind, 3, 5, clockformat, formatusage},
    {"scan", queltCaseBlind, 3, 0, clockscan, scanusage},
    {"split", queltCaseBlind, 4, 0, clocksplit, spliterror},
};

// ---- the command ----

int vormaCommandClock(vormaInterp* interp, int argc, char** argv, void*) {
  return queltDispatch(interp, argc, argv, kSubcommands, {clockusage, nullptr});
}

const vormaCommandEntry kCommands[] = {
    {"clock", vormaCommandClock, 2},
};

}  // namespace

char* vormaFormatTime(int64_t value, const char* format) {
  time_t when = static_cast<time_t>(value);
  struct tm t;
  // localtime_r need not read the time zone setting itself, so it is loaded explicitly before the
  // conversion.
  tzset();
  if (!localtime_r(&when, &t)) return nullptr;
  if (!format || !*format) format = "%a %b %d %H:%M:%S %Y";
  // The codes of our own, only where they are codes: "%%" stays a percent sign.
  std::string f;
  for (const char* p = format; *p; ++p) {
    // A percent sign at the very end has no code letter and is kept as it stands.
    if (*p != '%' || !p[1]) {
      f += *p;
      continue;
    }
    // Taking the letter here consumes the pair as a unit: in "%%D" the two percent signs are
    // copied together and the D is plain text.
    char c = *++p;
    if (c == 'o' || c == 'O') {
      char suffix[3] = "th";
      f += ordinalsuffix(t.tm_mday, suffix);
    } else if (c == 'D') {
      // Takes the place of strftime's own %D, which would print month/day/year.
      f += int64text(t.tm_mday);
    } else if (c == 'N') {
      // tm_mon counts from 0, so January needs the plus one.
      f += int64text(t.tm_mon + 1);
    } else {
      (f += '%') += c;
    }
  }
  // The codes handled above are already digits or letters by now, so formatclock sees only the
  // remaining ones.
  std::string out = formatclock(f.c_str(), &t);
  char* result = nullptr;
  makestr(&result, static_cast<int32_t>(out.size()), 0);
  if (result) std::memcpy(result, out.data(), out.size() + 1);
  return result;
}

// The text is tidied, its time cut off, the date rebuilt and both turned into a day number with a
// fraction. "Jan 5, 2024 10:30" is split into "Jan 5, 2024" and "10:30", and the date becomes
// "2024/Jan/5". The error holds 6 until a more exact reason or success replaces it.
int32_t vormaScanTime(const char* text, const char*, int32_t* error) {
  int32_t ignored = 0;
  if (!error) error = &ignored;
  if (!text || !*text) return 0;
  *error = 6;
  int32_t slashes = 0;
  for (const char* p = text; *p; ++p) slashes += *p == '/';
  std::string copy;
  // Tabs become blanks and runs shrink to one, so wide spacing does not produce empty fields
  // between the parts.
  for (const char* p = text; *p; ++p) {
    char c = *p == '\t' ? ' ' : *p;
    if (c == ' ' && !copy.empty() && copy.back() == ' ') continue;
    copy += c;
  }
  std::string timepart;
  size_t colon = copy.find(':');
  if (colon != std::string::npos) {
    // The time starts after the last blank before the first colon and runs to the end, so a
    // trailing "pm" stays with it. Without such a blank, or with one only at the very start,
    // nothing is cut off and the colon separates fields.
    size_t blank = copy.rfind(' ', colon);
    if (blank != std::string::npos && blank > 0) {
      timepart = copy.substr(blank + 1);
      copy.resize(blank);
    }
  }
  if (slashes >= 3) {
    *error = 1;
    return 0;
  }
  std::vector<std::string> fields = splitat(copy, slashes ? "/: \t" : " \t:");
  if (fields.empty()) return 0;
  std::string date;
  int32_t code = slashes ? slashdate(fields, slashes, &date) : nameddate(fields, &date);
  if (code) {
    *error = code;
    return 0;
  }
  double day = std::trunc(parsedate(date.c_str()));
  if (day == kNoDate) {
    *error = 5;
    return 0;
  }
  double value = day;
  if (!timepart.empty()) {
    double f = parsetime(timepart.c_str());
    // A time that parsetime rejects with a negative value is ignored, leaving midnight. For
    // negative day numbers the fraction is subtracted, so it grows away from zero as the day
    // number does.
    if (f >= 0) value = day < 0 ? day - f : day + f;
  }
  // Day 25569 is 1970-01-01, so day 25570.25 gives 1.25 * 86400 = 108000 seconds. The tiny
  // addition, under a thousandth of a second, keeps a rounding error from making trunc drop a
  // whole second.
  double secs = std::trunc((value + 0.000000002 - 25569) * 86400);
  // Beyond 2038-01-19 the 32-bit time value holds nothing.
  if (secs > 2147483647) {
    *error = 1;
    return 0;
  }
  *error = 0;
  // Dates before 1970 answer 0 and still count as success.
  return secs < 0 ? 0 : static_cast<int32_t>(secs);
}

int32_t vormaNewIntVar(vormaInterp* interp, const char* name, int64_t value) {
  if (!name || name[0] == '-') return 2;
  // An existing variable is never overwritten; the caller gets 1 with the error text already set.
  if (queltGetVar(interp, name, -1)) {
    queltError(interp, "%s: Variable '%s' already exists", "clock split", name);
    return 1;
  }
  return vormaSetVar(interp, name, int64text(value).c_str(), 0);
}

VORMA_STARTUP void vormaRegisterClockCommands(vormaInterp* interp) { vormaRegisterTable(interp, kCommands); }
