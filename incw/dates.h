// Calendar arithmetic, OLE dates, date and time parsing, the letter-driven
// date formatter and $-macro templates.
//
// A dayserial is a 32-bit day number (366 = 0001-01-01, 719528 = 1970-01-01);
// an oledate is days since 1899-12-30 with the time of day as the fraction and
// carries local clock time without a zone. Dates as integers are yyyymmdd.
// Routines that take a struct tm treat its fields as local clock fields.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

using oledate = double;
using dayserial = int32_t;

constexpr double kNoDate = 9999999.0;   // parsedate's answer for a text that is no date
constexpr int32_t kFormatSize = 512;    // formatdate's output buffer

extern const char* const daynames[8];        // "Sunday".."Saturday", "Error"
extern const char* const shortdaynames[8];   // "Sun".."Sat", "Err"
extern const char* const monthnames[13];     // "January".."December", "Error"
extern const char* const shortmonthnames[12];
extern const int32_t monthdays[12];          // February 28

// Broken-down clock reading as the system clock hands it out (month 1-12,
// day of week 0 = Sunday).
struct SystemTime {
    int32_t year, month, dayofweek, day, hour, minute, second, milliseconds;
};
SystemTime systemtime_local();
SystemTime systemtime_utc();

// ---- calendar (dates.cpp) ----

int32_t isleapyear(int32_t year, int32_t switchyear);
dayserial datetoserial(int32_t yyyymmdd);
int32_t serialtodate(dayserial serial);
// 0 Saturday, 1 Sunday, ... 6 Friday; month 0-11.
int32_t dayofweek(int32_t day, int32_t month0, int32_t year);
int32_t monthnumber(const char* text);
const char* ordinalday(int32_t n);
char* ordinalsuffix(int32_t n, char* buffer);
const char* ordinal(int32_t n);            // static buffer
int32_t isoweek(const struct tm* t);
int32_t weekofyear(const struct tm* t);
int32_t currentyear();
// "May 12 2023" -> new heap text "2023/May/12".
char* builddatetext(const char* text);

// ---- conversions (dates.cpp) ----

struct tm systimetotm(const SystemTime* st, struct tm* t);
// The local clock's fields taken as if they were UTC.
int64_t localnow();
oledate nowoledate();
oledate timettooledate(int64_t t);
int64_t oledatetotimet(oledate date);
double hmstodayfrac(int32_t h, int32_t m, int32_t s);
// mktime with the daylight flag 0 that keeps the record's clock time.
int64_t mktimekeep(struct tm* t);
// Static record, or null outside the 32-bit time range.
struct tm* oledatetotm(oledate date, int32_t use_dst);
int64_t oledatetotimetlocal(oledate date);

// ---- parsing (dates.cpp) ----

int32_t istimestr(const char* text);
double parsetime(const char* text);   // -1.0 when invalid
oledate parsedate(const char* text);  // kNoDate when invalid

// ---- formatting and templates (datefmt.cpp) ----

// output holds kFormatSize bytes; answers output.
char* formatdate(const char* format, char* output, const struct tm* t);
const char* formatdatestatic(const char* format, const struct tm* t);
char* formatutcptr(const char* format, char* output, const int64_t* t);
char* formatutc(const char* format, char* output, int64_t t);
// strftime with the "C" locale texts of the Windows runtime, at any length:
// %c "01/01/70 00:00:00", %x "01/01/70", %X "00:00:00", %p AM or PM, %z and
// %Z the zone's name; a code it does not know is written as it stands.
std::string formatclock(const char* format, const struct tm* t);
// Expand $-macros in a heap text in place; answer the new pointer.
char* expandmacros(char** tmpl, const struct tm* t);
char* expandnowmacros(char** tmpl);
char* replacemacro(char** text, const char* name, const char* value);
