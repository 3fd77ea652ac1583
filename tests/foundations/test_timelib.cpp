// Dates, clocks, job timing and the interrupt counter.
#include <gtest/gtest.h>

#include "common/kvtest.hpp"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "foundations/outstream.hpp"
#include "foundations/timelib.hpp"
#include "foundations/units.hpp"

using timelib::clock_ms;

namespace {

using kvtest::capture;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : d[m - 1];
}

}  // namespace

TEST(Timelib, KnownJulianDays) {
  struct Case {
    double date, jd;
  } cases[] = {
      {19700101, 2440588},  // the Unix epoch
      {20000101, 2451545},  // j2000
      {18581117, 2400001},  // the day after the MJD origin 1858-11-16 (2400000)
      {20240229, 2460370},  // a leap day
      {10101, 1721426},     // 1 January of year 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timelib::tojulian(c.date), c.jd) << c.date;
    EXPECT_EQ(timelib::togreg(c.jd), c.date) << c.jd;
  }
}

TEST(Timelib, ArgumentsAreRoundedToTheNearestWhole) {
  EXPECT_EQ(timelib::tojulian(19700100.6), 2440588);
  EXPECT_EQ(timelib::togreg(2440587.5), 19700101);  // halves away from zero
  EXPECT_EQ(timelib::togreg(2440588.4), 19700101);
}

TEST(Timelib, MonthAndDayAreNotValidated) {
  // 30 February 2023 is 2 March.
  EXPECT_EQ(timelib::tojulian(20230230), timelib::tojulian(20230302));
}

TEST(Timelib, RoundTripForEveryDateFromYearOne) {
  // Every calendar day from 0001-01-01 to 9999-12-31, in order: consecutive
  // days have consecutive Julian numbers and convert back unchanged.
  double expect = timelib::tojulian(10101);
  int bad = 0;
  for (int y = 1; y <= 9999 && bad < 5; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= days_in(y, m); ++d) {
        double date = y * 10000.0 + m * 100 + d;
        double jd = timelib::tojulian(date);
        if (jd != expect || timelib::togreg(jd) != date) {
          ADD_FAILURE() << "date " << date << " jd " << jd << " expected " << expect;
          ++bad;
        }
        expect = jd + 1;
      }
}

TEST(Timelib, YearsBeforeZeroAreNegated) {
  // Julian day 0 is 24 November 4714 BC: astronomical year -4713, shown as
  // year 4714 with the sign in front.
  EXPECT_EQ(timelib::togreg(0), -47141124);
  // The last day of 1 BC (astronomical year 0) has a non-negative year.
  EXPECT_EQ(timelib::togreg(1721425), 1231);
}

TEST(Timelib, TheDaysTheCalendarHolds) {
  EXPECT_EQ(timelib::tojulian(99991231), timelib::last_julian_day);
  EXPECT_EQ(timelib::togreg(timelib::last_julian_day), 99991231);
  EXPECT_TRUE(timelib::holds_day(0.0));
  EXPECT_TRUE(timelib::holds_day(timelib::last_julian_day));
  EXPECT_FALSE(timelib::holds_day(-1.0));
  EXPECT_FALSE(timelib::holds_day(timelib::last_julian_day + 1.0));
  EXPECT_FALSE(timelib::holds_day(1e308));
  EXPECT_FALSE(timelib::holds_day(std::nan("")));
  // Days far outside give a date that means nothing, in safe arithmetic
  // (the sanitizer build finds no overflow), and print as stars.
  for (const double jd : {1e308, -1e308, std::nan(""), 1e300 * 1e10}) {
    const double d = timelib::togreg(jd);
    EXPECT_TRUE(std::isfinite(d)) << jd;
    EXPECT_EQ(wrdate(jd, 10, 1), "****-**-**") << jd;
  }
}

TEST(Timelib, DecimalYear) {
  EXPECT_DOUBLE_EQ(timelib::getyear(20000101), 2000.0);
  EXPECT_DOUBLE_EQ(timelib::getyear(20000702), 2000.5);  // day 183 of 366
  EXPECT_DOUBLE_EQ(timelib::getyear(20010702), 2001.0 + 182.0 / 365.0);
  EXPECT_DOUBLE_EQ(timelib::getyear(19991231), 1999.0 + 364.0 / 365.0);
}

TEST(Timelib, DayOfWeek) {
  EXPECT_EQ(timelib::dayofweek(2440588), 4);  // 1970-01-01, a Thursday
  EXPECT_EQ(timelib::dayofweek(2451545), 6);  // 2000-01-01, a Saturday
  EXPECT_EQ(timelib::dayofweek(2460377), 4);  // 2024-03-07, a Thursday
  EXPECT_EQ(timelib::dayofweek(2440591.9), 7);  // truncated: 1970-01-04, a Sunday
}

TEST(Timelib, TodayAndNowAgreeWithTheSystemClock) {
  std::time_t before = std::time(nullptr);
  std::int64_t secs = timelib::time_since_epoch();
  int today = timelib::isodate();
  std::string now = timelib::current_time();
  std::time_t after = std::time(nullptr);
  EXPECT_GE(secs, static_cast<std::int64_t>(before));
  EXPECT_LE(secs, static_cast<std::int64_t>(after));

  std::tm t{};
  localtime_r(&after, &t);
  if (before / 60 == after / 60) {  // no minute turned over meanwhile
    EXPECT_EQ(today, (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%s-%02d %02d:%02d", t.tm_year + 1900,
                  timelib::months[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min);
    EXPECT_EQ(now, buf);
  }
  EXPECT_EQ(now.size(), 17u);
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2})"))) << now;
}

TEST(Timelib, SecondsSinceEpochDoNotDependOnTheTimeZone) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "Asia/Kathmandu", 1);  // +05:45, a zone off the hour
  tzset();
  std::time_t before = std::time(nullptr);
  std::int64_t secs = timelib::time_since_epoch();
  std::time_t after = std::time(nullptr);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
  EXPECT_GE(secs, static_cast<std::int64_t>(before));
  EXPECT_LE(secs, static_cast<std::int64_t>(after));
}

TEST(Timelib, DateText) {
  struct Case {
    double value;
    int len, style;
    const char* text;
  } cases[] = {
      {2440588, 12, 1, "1970-01-01  "},
      {2440588, 10, 1, "1970-01-01"},
      {2440588, 8, 1, "1970-01-"},
      {20240229, 10, 2, "2024-02-29"},
      {-20240229, 10, 2, "2024-02-29"},  // the sign is dropped
      {10101, 10, 2, "0001-01-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrdate(c.value, c.len, c.style), c.text) << c.value;
}

TEST(Timelib, JobTimeUnits) {
  struct Case {
    std::int64_t ms;
    const char* text;
  } cases[] = {
      {90000, "This job has taken  90.0 seconds"},
      {119900, "This job has taken 119.9 seconds"},
      {120000, "This job has taken   2.0 minutes"},
      {600000, "This job has taken  10.0 minutes"},
      {7200000, "This job has taken   2.0 hours"},
      {3 * 3600000, "This job has taken   3.0 hours"},
  };
  for (const auto& c : cases) {
    std::string out = capture([&] { stamp(clock_ms() - c.ms); });
    EXPECT_EQ(out, std::string("\n") + c.text + "\n") << c.ms;
  }
}

TEST(Timelib, JobTimeGoesToTheOutputStream) {
  int saved = outstream::outstr;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  units::attach(11, f, "", false);
  outstream::outstr = 11;
  std::string screen = capture([&] { stamp(clock_ms() - 90000); });
  outstream::outstr = saved;
  units::flush(11);
  std::rewind(f);
  char buf[128] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  units::close(11);
  std::fclose(f);
  EXPECT_EQ(screen, "");
  EXPECT_EQ(std::string(buf, n), "\nThis job has taken  90.0 seconds\n");
}

TEST(Timelib, CommandTime) {
  double mark = 0;
  EXPECT_EQ(capture([&] { proct(mark, 0); }), "");  // mode 0 only records
  double now = mark;
  EXPECT_GE(now, 0.0);
  mark = now - 1.5;
  std::string out = capture([&] { proct(mark, 1); });
  EXPECT_EQ(out, "[    1.50 s]\n");
  EXPECT_GE(mark, now);  // the mark moved to the time read
}

TEST(Timelib, EpochStartsAtNineteenSeventy) {
  EXPECT_EQ(julian_epoch::epoch, 2440588.0);
  EXPECT_STREQ(timelib::months[0], "Jan");
  EXPECT_STREQ(timelib::months[11], "Dec");
}

TEST(Timelib, FiveInterruptsLeaveTheProgramRunning) {
  interrupt::install();
  interrupt::irupt = 0;
  for (int i = 0; i < 5; ++i) std::raise(SIGINT);
  EXPECT_EQ(interrupt::irupt, 5);
  interrupt::irupt = 0;
}

TEST(TimelibDeathTest, SixthInterruptEndsTheProgram) {
  // The child is forked in place, so it writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string file = "interrupt_stdout.txt";
  EXPECT_EXIT(
      {
        // Standard output of the child goes to a file, so that the message
        // written by the handler can be read back.
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0) std::abort();
        interrupt::install();
        interrupt::irupt = 0;
        for (int i = 0; i < 6; ++i) std::raise(SIGINT);
        std::abort();  // not reached
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "Multiple interrupts received!  Exiting.\n");
}
