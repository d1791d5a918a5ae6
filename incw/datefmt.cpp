// The letter-driven date formatter and $-macro templates.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "incw/dates.h"

namespace {

// One byte is kept for the terminator. An output buffer must hold kFormatSize bytes, because
// formatdate() clears that many.
constexpr size_t kMaxText = kFormatSize - 1;

// The format must take exactly one long long, which is what the value is cast to.
std::string fmt(const char* format, int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, static_cast<long long>(v));
    return buf;
}

std::string num(int32_t v) { return fmt("%lli", v); }
// Pads to at least two digits but never cuts: 7 gives "07" and 123 stays "123".
std::string two(int32_t v) { return fmt("%2.2lli", v); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Folds only A to Z. An empty needle answers npos, not a match at every position.
size_t ifind(const std::string& s, const char* needle, size_t from) {
    size_t n = std::strlen(needle);
    if (!n) return std::string::npos;
    for (size_t i = from; i + n <= s.size(); ++i) {
        size_t k = 0;
        while (k < n && lower(s[i + k]) == lower(needle[k])) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

char* store(char** target, const std::string& s) {
    // The new block is made before the old one is freed. *target must be null or come from malloc,
    // and after success other pointers to the old text are dead.
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (!p) return *target;  // out of memory: the old text stays
    std::memcpy(p, s.c_str(), s.size() + 1);
    std::free(*target);
    *target = p;
    return p;
}

// The local clock's offset from UTC (east positive) in force at the record's
// fields, and whether daylight time is in force then.
struct ZoneNow {
    int64_t east;
    bool dst;
};

ZoneNow zoneat(const struct tm* t) {
    // mktime() rewrites the record it is given, so it works on a copy.
    struct tm c = *t;
    // A negative flag makes mktime() work out from the zone rules whether daylight time holds at
    // these fields.
    c.tm_isdst = -1;
    // -1 is also the valid time one second before the epoch, so it counts as failure only while
    // the flag is still negative. timezone counts seconds west of UTC, hence the minus.
    if (mktime(&c) == static_cast<time_t>(-1) && c.tm_isdst < 0) return {-static_cast<int64_t>(timezone), false};
    return {static_cast<int64_t>(c.tm_gmtoff), c.tm_isdst > 0};
}

// "+hhmm", or "+hh:mm" with the separator.
std::string offsettext(int64_t east, const char* sep) {
    // The sign is written apart from the digits, so it survives when the hours are zero: -1800
    // gives "-0030". For -12600 the parts are 3 hours and 210 % 60 = 30 minutes, giving "-0330".
    int64_t a = east < 0 ? -east : east;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%2.2lli%s%2.2lli", east < 0 ? '-' : '+', static_cast<long long>(a / 3600),
                  sep, static_cast<long long>(a / 60 % 60));
    return buf;
}

// Maps 0 and 12 to 12, and 13 to 1.
int32_t hour12(int32_t h) {
    int32_t r = h % 12;
    return r == 0 ? 12 : r;
}

const char* monthname(const struct tm* t, bool full) {
    if (t->tm_mon < 0 || t->tm_mon > 11) return full ? monthnames[12] : "Err";
    return full ? monthnames[t->tm_mon] : shortmonthnames[t->tm_mon];
}

const char* dayname(const struct tm* t, bool full) {
    int32_t w = t->tm_wday >= 0 && t->tm_wday <= 6 ? t->tm_wday : 7;
    return full ? daynames[w] : shortdaynames[w];
}

// 1995 gives 95 and 2024 gives 24.
int32_t shortyear(int32_t year) { return year < 2000 ? year % 1900 : year % 2000; }

// The value of a format letter; false when the letter stays as it is.
bool lettervalue(char c, const struct tm* t, const ZoneNow& zone, std::string& v) {
    int32_t year = t->tm_year + 1900;
    const char* zonename = tzname[0] ? tzname[0] : "";
    switch (c) {
        case 'a': v = t->tm_hour < 12 ? "am" : "pm"; return true;
        case 'A': v = t->tm_hour < 12 ? "AM" : "PM"; return true;
        case 'B': v = "0"; return true;
        case 'd': v = two(t->tm_mday); return true;
        case 'D': v = dayname(t, false); return true;
        case 'e':
            if (!*zonename) return false;
            v = zonename;
            return true;
        case 'F': v = monthname(t, true); return true;
        case 'g': v = num(hour12(t->tm_hour)); return true;
        case 'G':
        case 'H': v = two(t->tm_hour); return true;
        case 'h': v = two(hour12(t->tm_hour)); return true;
        case 'i': v = two(t->tm_min); return true;
        case 'I':
            if (!*zonename) return false;
            v = zone.dst ? "1" : "0";
            return true;
        case 'j': v = num(t->tm_mday); return true;
        case 'l': v = dayname(t, true); return true;
        case 'L': v = fmt("%1.1lli", isleapyear(year, 1582)); return true;
        case 'm': v = two(t->tm_mon + 1); return true;
        case 'M': v = monthname(t, false); return true;
        case 'n': v = num(t->tm_mon + 1); return true;
        // Sunday is 0 in the record but 7 here, so Monday to Sunday run from 1 to 7.
        case 'N': v = num(t->tm_wday == 0 ? 7 : t->tm_wday); return true;
        case 'o':
        case 'y': v = two(shortyear(year)); return true;
        case 'O': v = offsettext(zone.east, ""); return true;
        case 'P': v = offsettext(zone.east, ":"); return true;
        case 's': v = two(t->tm_sec); return true;
        case 'S': v = ordinalday(t->tm_mday); return true;
        case 't': {
            int32_t days = 0;
            // The month is checked before it indexes monthdays; outside the range the answer is 0.
            // Index 1 is February, which gains a day in leap years.
            if (t->tm_mon >= 0 && t->tm_mon <= 11)
                days = monthdays[t->tm_mon] + (t->tm_mon == 1 && isleapyear(year, 1582) ? 1 : 0);
            v = num(days);
            return true;
        }
        case 'T':
            if (!*zonename) return false;
            v = std::string(zonename).substr(0, 3);
            return true;
        case 'U': {
            // mktime() needs a record it may change, and t is const.
            struct tm c = *t;
            c.tm_isdst = 0;
            v = fmt("%lli", static_cast<int64_t>(mktime(&c)));
            return true;
        }
        case 'w': v = num(t->tm_wday); return true;
        case 'W': v = num(isoweek(t)); return true;
        case 'Y': v = fmt("%4.4lli", year); return true;
        case 'z': v = num(t->tm_yday); return true;
        case 'Z': v = fmt("%lli", static_cast<int64_t>(timezone)); return true;
        default: return false;
    }
}

}  // namespace

char* formatdate(const char* format, char* output, const struct tm* t) {
    if (!output) return nullptr;
    // Clears before the format is read, so format must not point into output. The zeros also end
    // the text copied at the bottom.
    std::memset(output, 0, kFormatSize);
    if (!format || !t) return output;
    size_t flen = std::strlen(format);
    // A format that is too long gives an empty text, not a shortened one.
    if (flen == 0 || flen > kMaxText) return output;

    std::string s(format);
    static const struct {
        char letter;
        const char* text;
    } kWhole[] = {{'r', "D, d M Y H:i:s O"}, {'c', "Y-m-d\\TH:i:sO"}, {'C', "D M d H:i:s Y"}};
    // Expands at most one of these letters, once, taking the table's order and not the order in
    // the format. The inserted letters are then formatted by the loop below; "\\T" keeps its T
    // literal.
    for (const auto& w : kWhole) {
        size_t pos = s.find(w.letter);
        if (pos == std::string::npos) continue;
        if (s.size() - 1 + std::strlen(w.text) <= kMaxText) s.replace(pos, 1, w.text);
        break;
    }

    // lettervalue() reads tzname and timezone directly, and both are valid only after tzset().
    tzset();
    ZoneNow zone = zoneat(t);
    std::string v;
    for (size_t i = 0; i < s.size();) {
        if (s[i] == '\\') {
            s.erase(i, 1);
            ++i;  // the escaped character stays as it is
            continue;
        }
        if (!lettervalue(s[i], t, zone, v)) {
            ++i;
            continue;
        }
        // Stops before the text could outgrow the buffer. What is done so far is returned, with
        // the remaining letters unformatted.
        if (s.size() - 1 + v.size() > kMaxText) break;  // no room left
        s.replace(i, 1, v);
        // Steps over the inserted value, or the letters of a name such as "Monday" would be
        // formatted again.
        i += v.size();
    }
    std::memcpy(output, s.data(), s.size());
    return output;
}

const char* formatdatestatic(const char* format, const struct tm* t) {
    // One buffer serves all calls, so the text lasts only until the next call, and threads must
    // not use this at the same time.
    static char buffer[kFormatSize];
    return formatdate(format, buffer, t);
}

char* formatutcptr(const char* format, char* output, const int64_t* t) {
    if (!t) return formatdate(format, output, nullptr);
    time_t v = static_cast<time_t>(*t);
    struct tm g;
    // gmtime_r() answers null when the year does not fit the record; formatdate() then gives an
    // empty text, as for a null t.
    return formatdate(format, output, gmtime_r(&v, &g));
}

char* formatutc(const char* format, char* output, int64_t t) { return formatutcptr(format, output, &t); }

namespace {

void appendtwo(std::string& out, int32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2.2i", v);
    out += buf;
}

void appendclockcode(std::string& out, char c, const struct tm* t) {
    int32_t year = t->tm_year + 1900;
    // Weeks of the year with Sunday (%U) or Monday (%W) as their first day.
    int32_t monday = (t->tm_wday + 6) % 7;
    switch (c) {
        case 'a': out += dayname(t, false); break;
        case 'A': out += dayname(t, true); break;
        case 'b': out += monthname(t, false); break;
        case 'B': out += monthname(t, true); break;
        case 'c':
            // Built from the two codes below, so the layout is fixed and does not follow the
            // locale.
            appendclockcode(out, 'x', t);
            out += ' ';
            appendclockcode(out, 'X', t);
            break;
        case 'd': appendtwo(out, t->tm_mday); break;
        case 'H': appendtwo(out, t->tm_hour); break;
        case 'I': appendtwo(out, hour12(t->tm_hour)); break;
        // tm_yday counts from 0, so 1 January gives "001".
        case 'j': out += fmt("%3.3lli", t->tm_yday + 1); break;
        case 'm': appendtwo(out, t->tm_mon + 1); break;
        case 'M': appendtwo(out, t->tm_min); break;
        case 'p': out += t->tm_hour < 12 ? "AM" : "PM"; break;
        case 'S': appendtwo(out, t->tm_sec); break;
        // Days before the first Sunday fall in week 0. If 1 January is a Wednesday, it gives (0 +
        // 7 - 3) / 7 = 0, and Sunday the 5th gives (4 + 7 - 0) / 7 = 1.
        case 'U': appendtwo(out, (t->tm_yday + 7 - t->tm_wday) / 7); break;
        case 'w': out += num(t->tm_wday); break;
        case 'W': appendtwo(out, (t->tm_yday + 7 - monday) / 7); break;
        case 'x':
            appendtwo(out, t->tm_mon + 1);
            out += '/';
            appendtwo(out, t->tm_mday);
            out += '/';
            // The second remainder keeps negative years within 0 to 99: -1 gives 99.
            appendtwo(out, ((year % 100) + 100) % 100);
            break;
        case 'X':
            appendtwo(out, t->tm_hour);
            out += ':';
            appendtwo(out, t->tm_min);
            out += ':';
            appendtwo(out, t->tm_sec);
            break;
        case 'y': appendtwo(out, ((year % 100) + 100) % 100); break;
        case 'Y': out += num(year); break;
        case 'z':
        case 'Z': {
            tzset();
            // Picks the name by the record's own flag, so the caller must have tm_isdst set; it is
            // not looked up as in zoneat().
            const char* name = tzname[t->tm_isdst > 0 ? 1 : 0];
            if (name) out += name;
            break;
        }
        case '%': out += '%'; break;
        default:
            // An unknown code is copied through with its percent sign.
            out += '%';
            out += c;
    }
}

}  // namespace

std::string formatclock(const char* format, const struct tm* t) {
    std::string out;
    if (!format || !t) return out;
    for (const char* p = format; *p; ++p) {
        // A percent sign at the very end has no code after it and is copied as text.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        // Moves on to the code letter; the loop's own step then passes it.
        appendclockcode(out, *++p, t);
    }
    return out;
}

// ------------------------------------------------------------- templates

namespace {

constexpr int32_t kMaxEnvMacros = 20000;

// Each round searches from the start again, so a variable's value may itself hold $env. macros.
// The round limit ends values that refer to themselves.
void expandenv(std::string& s) {
    static const char kEnd[] = "\t\r\n<>|^&";
    size_t pos = 0;
    for (int32_t n = 0; n < kMaxEnvMacros; ++n) {
        pos = ifind(s, "$env.", 0);
        if (pos == std::string::npos) return;
        size_t start = pos + 5;
        // Only these characters or the end of the text finish a name. A space does not, so
        // "$env.HOME dir" asks for a variable called "HOME dir".
        size_t end = s.find_first_of(kEnd, start);
        if (end == std::string::npos) end = s.size();
        // Beyond 254 characters the rest of the name stays in the text, since only name.size()
        // characters are replaced.
        std::string name = s.substr(start, std::min<size_t>(end - start, 254));
        std::string value;
        if (name.empty()) {
            value = "$env-error";
        } else {
            const char* env = std::getenv(name.c_str());
            // An unset and an empty variable look the same. The marker has no "$env." in it, so it
            // is not expanded again.
            value = env && *env ? env : "$env-missing";
        }
        s.replace(pos, 5 + name.size(), value);
    }
}

// Replaces the macro as long as it occurs; a value that brings the macro
// back cannot loop for ever.
void expandone(std::string& s, const char* macro, const std::string& value, bool exact = false) {
    size_t n = std::strlen(macro);
    for (int32_t guard = 0; guard < kMaxEnvMacros; ++guard) {
        size_t pos = exact ? s.find(macro) : ifind(s, macro, 0);
        if (pos == std::string::npos) return;
        s.replace(pos, n, value);
    }
}

}  // namespace

// *tmpl must be a malloc block: it is freed and replaced by the expanded text, so use the returned
// pointer afterwards. With a null t, or when memory runs out, the old text stays.
char* expandmacros(char** tmpl, const struct tm* t) {
    if (!tmpl || !*tmpl) return tmpl ? *tmpl : nullptr;
    if (!t) return *tmpl;
    std::string s(*tmpl);
    int32_t year = t->tm_year + 1900, month = t->tm_mon + 1, day = t->tm_mday;
    char date[64];

    // Runs first so that values from the environment may use the date macros below.
    expandenv(s);
    expandone(s, "$exename", "Quelt");
    // The order of these calls matters. Macros that stand for other macros come before the ones
    // they use, and longer names before their prefixes: "$year" first would turn "$yearday" into
    // "$yyyyday".
    expandone(s, "$yearday", num(t->tm_yday + 1));
    expandone(s, "$fulldate", "$dddd, $d$ordday $mmmm $yyyy");
    expandone(s, "$r", "$ddd, $d$ordday $mmm $yyyy $hh:$ii:$ss $O");
    expandone(s, "$usdate", "$mm-$dd-$yyyy");
    expandone(s, "$ukdate", "$dd-$mm-$yyyy");
    expandone(s, "$date", "$dd-$mm-$yyyy");
    expandone(s, "$isodate", "$yyyy$mm$dd");
    expandone(s, "$year", "$yyyy");
    expandone(s, "$day", "$dddd");
    expandone(s, "$hhmmss", "$hh:$ii:$ss");
    expandone(s, "$time", "$hh:$ii:$ss");
    // These run-together forms must go before $yyyy, $mm and $dd, or "$yyyymmdd" would lose its
    // first four letters to $yyyy and leave "mmdd" behind.
    std::snprintf(date, sizeof date, "%4.4i-%2.2i-%2.2i", year, month, day);
    expandone(s, "$yyyymmdd", date);
    std::snprintf(date, sizeof date, "%2.2i-%2.2i-%4.4i", month, day, year);
    expandone(s, "$mmddyyyy", date);
    std::snprintf(date, sizeof date, "%2.2i-%2.2i-%4.4i", day, month, year);
    expandone(s, "$ddmmyyyy", date);
    expandone(s, "$ordday", ordinal(day));
    // From four letters down to one: $d first would eat the start of "$dddd" and leave "ddd" after
    // the day number.
    expandone(s, "$dddd", dayname(t, true));
    expandone(s, "$ddd", dayname(t, false));
    expandone(s, "$dd", two(day));
    expandone(s, "$d", num(day));
    expandone(s, "$mmmm", monthname(t, true));
    expandone(s, "$mmm", monthname(t, false));
    expandone(s, "$mm", two(month));
    expandone(s, "$m", num(month));
    expandone(s, "$yyyy", fmt("%4.4lli", year));
    expandone(s, "$yy", two(year % 100));
    expandone(s, "$hh", two(t->tm_hour));
    expandone(s, "$h", num(t->tm_hour));
    expandone(s, "$ii", two(t->tm_min));
    expandone(s, "$i", num(t->tm_min));
    expandone(s, "$ss", two(t->tm_sec));
    expandone(s, "$s", num(t->tm_sec));
    tzset();
    // Matched with its case, because "$ordweek" is still unexpanded here and a caseless "$O" would
    // take its first two characters.
    expandone(s, "$O", offsettext(zoneat(t).east, ""), true);
    int32_t week = weekofyear(t);
    // If no positive week comes back, both week macros stay in the text.
    if (week > 0) {
        expandone(s, "$week", num(week));
        expandone(s, "$ordweek", ordinal(week));
    }
    return store(tmpl, s);
}

char* expandnowmacros(char** tmpl) {
    time_t now = std::time(nullptr);
    struct tm t;
    // A null from localtime_r() leaves the template as it is.
    return expandmacros(tmpl, localtime_r(&now, &t));
}

char* replacemacro(char** text, const char* name, const char* value) {
    if (!text || !*text || !name || !*name || !value) return text ? *text : nullptr;
    size_t n = std::strlen(name);
    std::string v(value);
    if (ifind(v, name, 0) == 0) return *text;  // would replace for ever
    std::string s(*text);
    bool changed = false;
    // Goes on after the inserted value, so a value with the name further inside is not expanded
    // again. The name matches in either case.
    for (size_t pos = ifind(s, name, 0); pos != std::string::npos; pos = ifind(s, name, pos + v.size())) {
        s.replace(pos, n, v);
        changed = true;
    }
    // Without a match nothing is allocated and the caller's pointer stays valid.
    return changed ? store(text, s) : *text;
}
