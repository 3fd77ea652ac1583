// Calendar dates (yyyymmdd) and Julian day numbers, the local date and time,
// and seconds since 1970.
#pragma once
#include <cstdint>
#include <string>

namespace timelib {

extern const char* const months[12];

double tojulian(double date);   // yyyymmdd -> Julian day number
double togreg(double jd);       // Julian day number -> yyyymmdd (negated before year 0)

// The Julian day numbers whose dates the calendar routines give and a date
// field writes: 0 (24 November 4714 BC) to 5373484 (9999-12-31).  togreg of
// a day outside keeps to safe arithmetic, but its date means nothing.
inline constexpr double last_julian_day = 5373484.0;
bool holds_day(double jd);
double getyear(double date);    // yyyymmdd -> decimal year
int dayofweek(double jd);       // 1 Monday .. 7 Sunday
int isodate();                  // today's local date as yyyymmdd
std::string current_time();     // "yyyy-Mon-dd hh:mm", local time
std::int64_t time_since_epoch();

}  // namespace timelib

namespace julian_epoch {
extern double epoch;  // origin of stored date values; 2440588 = 1970-01-01
}

namespace interrupt {
// Interrupts received since the last reset.  Only the signal handler raises
// it; the command loop resets it before each command and long loops poll it.
extern volatile int irupt;
void handler(int sig);
void install();
}  // namespace interrupt

// Writes a date as yyyy-mm-dd into the first `len` characters of a text
// (blank-padded when longer than 10).  style 1: value is a Julian day number;
// style 2: value is already yyyymmdd.
std::string wrdate(double value, int len, int style);

namespace timelib {
// Milliseconds of a steady clock, for job timing.
std::int64_t clock_ms();
}  // namespace timelib
// Prints the elapsed job time since `start` (a clock_ms() count) after an
// empty line: "This job has taken  90.0 seconds".
void stamp(std::int64_t start);
// mode 0 stores the processor time in mark; otherwise prints
// "[    1.50 s]" for the time since mark and moves the mark.
void proct(double& mark, int mode);
