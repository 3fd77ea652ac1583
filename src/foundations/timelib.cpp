/*
 * Converts between yyyymmdd dates and Julian day numbers in whole-number arithmetic, reads the
 * clocks, counts interrupts and prints job timings. Dates arrive as doubles and are rounded to
 * integers first; year fractions and epoch seconds are differences of the resulting day numbers.
 * The interrupt counter is shared with loops elsewhere, which see an interrupt only by polling it.
 */
#include "foundations/timelib.hpp"

#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <unistd.h>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"

namespace timelib {

const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {
std::int64_t nearest(double x) { return static_cast<std::int64_t>(std::llround(x)); }

// Relies on division cutting toward zero: q is -1 for January and February and 0 otherwise, which
// counts those months with the year before, so that a leap day falls at a year's end. For 19700101
// the terms are 2472377 + 336 - 51 + 1 - 32075 = 2440588.
std::int64_t jd_of(std::int64_t d) {
  std::int64_t y = d / 10000, m = (d % 10000) / 100, day = d % 100;
  std::int64_t q = (m - 14) / 12;
  return 1461 * (y + 4800 + q) / 4 + 367 * (m - 2 - 12 * q) / 12 -
         3 * ((y + 4900 + q) / 100) / 4 + day - 32075;
}

bool local_now(std::tm& out) {
  std::time_t t = std::time(nullptr);
  return localtime_r(&t, &out) != nullptr;
}
}  // namespace

double tojulian(double date) { return static_cast<double>(jd_of(nearest(date))); }

bool holds_day(double jd) { return jd >= 0.0 && jd <= last_julian_day; }

double togreg(double jdr) {
  // Far beyond any date (or not a number): kept where the integers cannot
  // overflow.
  constexpr double far = 1e15;
  // The negated test also catches NaN, which becomes -far.
  if (!(std::fabs(jdr) <= far)) jdr = jdr > 0.0 ? far : -far;
  std::int64_t j = nearest(jdr);
  // Splits the days into centuries b, years d and day-of-year e, with years starting in March (m =
  // 0); m / 10 then moves January and February into the next year.
  std::int64_t a = j + 32044;
  std::int64_t b = (4 * a + 3) / 146097;
  std::int64_t c = a - 146097 * b / 4;
  std::int64_t d = (4 * c + 3) / 1461;
  std::int64_t e = c - 1461 * d / 4;
  std::int64_t m = (5 * e + 2) / 153;
  std::int64_t day = e - (153 * m + 2) / 5 + 1;
  std::int64_t month = m + 3 - 12 * (m / 10);
  std::int64_t year = 100 * b + d - 4800 + m / 10;
  // There is no year 0 BC, so negative years shift by one: day 0 gives -47141124.
  if (year < 0) --year;
  std::int64_t r = (year < 0 ? -year : year) * 10000 + month * 100 + day;
  return static_cast<double>(year < 0 ? -r : r);
}

// Divides by the real length of the year: 20000701 is 182 days into 366, about 2000.497.
double getyear(double date) {
  std::int64_t d = nearest(date);
  std::int64_t y = d / 10000;
  double j0 = static_cast<double>(jd_of(y * 10000 + 101));
  double j1 = static_cast<double>(jd_of((y + 1) * 10000 + 101));
  return static_cast<double>(y) + (static_cast<double>(jd_of(d)) - j0) / (j1 - j0);
}

int dayofweek(double jd) {
  std::int64_t j = static_cast<std::int64_t>(jd);
  return static_cast<int>(j % 7) + 1;
}

int isodate() {
  std::tm t{};
  if (!local_now(t)) return 0;
  return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

std::string current_time() {
  std::tm t{};
  // Blanks of the same width as a real time stamp.
  if (!local_now(t)) return std::string(17, ' ');
  return formatter::iw(t.tm_year + 1900, 4) + "-" + months[t.tm_mon] + "-" +
         formatter::iw(t.tm_mday, 2, 2) + " " + formatter::iw(t.tm_hour, 2, 2) + ":" +
         formatter::iw(t.tm_min, 2, 2);
}

std::int64_t time_since_epoch() {
  std::tm t{};
  if (!local_now(t)) return 0;
  std::int64_t day = jd_of((t.tm_year + 1900) * 10000LL + (t.tm_mon + 1) * 100 + t.tm_mday);
  // Local time minus its offset from UTC gives UTC seconds. The day origin is fixed here,
  // independent of julian_epoch::epoch.
  std::int64_t offset_min = t.tm_gmtoff / 60;
  return (day - 2440588) * 86400 + t.tm_hour * 3600LL + t.tm_min * 60LL + t.tm_sec - offset_min * 60;
}

}  // namespace timelib

namespace julian_epoch {
double epoch = 2440588.0;
}

namespace interrupt {

volatile int irupt = 0;

void handler(int) {
  // Only async-signal-safe work here: count, and on the sixth interrupt
  // leave at once with write(2) and _exit.
  irupt = irupt + 1;
  if (irupt > 5) {
    static const char msg[] = "Multiple interrupts received!  Exiting.\n";
    ssize_t r = ::write(1, msg, sizeof msg - 1);
    (void)r;
    _exit(0);
  }
}

void install() {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace interrupt

std::string wrdate(double value, int len, int style) {
  double d = (style == 1) ? timelib::togreg(value) : value;
  std::int64_t v = static_cast<std::int64_t>(std::fabs(d));
  std::string s = formatter::iw(v, 9, 9);
  // Skips the first of nine digits: 020240131 becomes 2024-01-31.
  std::string out = s.substr(1, 4) + "-" + s.substr(5, 2) + "-" + s.substr(7, 2);
  if (len > 10) out.append(static_cast<std::size_t>(len - 10), ' ');
  if (len < 10) out.resize(static_cast<std::size_t>(len > 0 ? len : 0));
  return out;
}

std::int64_t timelib::clock_ms() {
  using namespace std::chrono;
  // Only differences between two counts mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void stamp(std::int64_t start) {
  float t = static_cast<float>(timelib::clock_ms() - start) * 0.001f;
  std::string unit = " seconds";
  // 119 s stays in seconds, 150 s prints as 2.5 minutes, 7200 s as 2.0 hours.
  if (t >= 120.0f) {
    if (t < 7200.0f) {
      t /= 60.0f;
      unit = " minutes";
    } else {
      t /= 3600.0f;
      unit = " hours";
    }
  }
  outstream::line();
  outstream::line("This job has taken " + formatter::fw(t, 5, 1) + unit);
}

void proct(double& mark, int mode) {
  float now = static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC);
  if (mode != 0) {
    std::string s = "[";
    s += formatter::fw(now - mark, 8, 2);
    s += " s]";
    outstream::line(s);
  }
  // Moved in either mode, so successive calls time consecutive stretches.
  mark = now;
}
