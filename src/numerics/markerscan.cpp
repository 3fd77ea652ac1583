#include "numerics/markerscan.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "numerics/statistic_store.hpp"
#include "numerics/teststats.hpp"

namespace markerscan {

std::uint64_t current_scan = 0;

namespace {

// The number of the last scan started.
std::uint64_t scans_started = 0;

// The line being built: kept between lines (module workspace) so that a
// table of many thousand rows allocates only for its first.
std::string work;

// The name in 20 characters (longer names cut) and the separator.
void put_name(std::string& out, std::string_view name, char sep) {
  const std::size_t n = name.size() < 20 ? name.size() : 20;
  out.append(name.substr(0, n));
  out.append(20 - n, ' ');
  out += sep;
}

void start(std::string_view name, char sep) {
  work.clear();
  put_name(work, name, sep);
}

void field(const std::string& f, char sep) {
  work += f;
  work += sep;
}

}  // namespace

Scan_guard::Scan_guard() { current_scan = ++scans_started; }
Scan_guard::~Scan_guard() { current_scan = 0; }

void open_scan(std::string_view description, const Scan_options& o) {
  if (!o.keep_store) locus_data::setup_stat(description, o.kind);
}

void note_interrupted() {
  if (interrupt::irupt == 0) return;
  outstream::line();
  outstream::line("NOTE:  Scan interrupted: the markers after the last one listed were not tested.");
}

void close_scan(const Scan_options& o) {
  if (o.best > 0 && o.plevel < -1 && locus_data::nloci > 0) statistic_store::sumstat(o.best, o.plevel);
}

void head_of(std::span<const Heading> columns) {
  outstream::line();
  std::string h = "Marker              ";
  std::string r(20, '-');
  for (const Heading& c : columns) {
    h += ' ';
    h += c.text;
    r += ' ';
    r.append(static_cast<std::size_t>(std::max(c.dashes, 0)), '-');
  }
  outstream::line(h);
  outstream::line(r);
}

void head(const Columns& c) {
  const Heading all[] = {{c.typed, 6}, {c.nparam, 6}, {c.statistic, 10}, {c.asy, 6},
                         {c.emp, 6},   {"Iters", c.iters}};
  // The columns the table has, in their order.
  Heading kept[std::size(all)];
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::size(all); ++i) {
    if (i == 4 && c.emp.empty()) continue;
    if (i == 5 && c.iters <= 0) continue;
    kept[n++] = all[i];
  }
  head_of(std::span<const Heading>(kept, n));
}

void line(const Columns& c, const Summary& s, int width, std::string_view flag) {
  work.clear();
  format_line(c, s, work, width, flag);
  // The line and its end in one write.
  outstream::put(work);
}

void Ahead_lines::add(std::string_view text) {
  lines_.append(text);
  if (lines_.size() >= 65536) flush();
}

void Ahead_lines::flush() {
  if (lines_.empty()) return;
  outstream::put(lines_);
  lines_.clear();
}

void format_line(const Columns& c, const Summary& s, std::string& out, int width, std::string_view flag) {
  put_name(out, s.name, c.sep);
  formatter::put_iw(out, s.typed, 6);
  out += c.sep;
  if (s.nparam_text.empty()) formatter::put_iw(out, s.nparam, 6);
  else out += s.nparam_text;
  out += c.sep;
  formatter::put_fw(out, s.statistic, 10, 1);
  out += c.sep;
  if (s.asy_text.empty()) put_pstring(out, s.asy);
  else out += s.asy_text;
  out += c.sep;
  if (!c.emp.empty()) {
    put_pstring(out, s.emp);
    out += c.sep;
  }
  if (c.iters > 0) {
    // A count with more digits than the column widens its field rather than
    // turning into asterisks (a million replicates and more).
    int digits = s.iters < 0 ? 2 : 1;
    for (std::int64_t v = s.iters < 0 ? -(s.iters / 10) : s.iters / 10; v > 0; v /= 10) ++digits;
    formatter::put_iw(out, s.iters, std::max(width, digits));
    out += c.sep;
  }
  out += s.tag;
  out += c.sep;
  // Without an empirical P column the flag is that of the asymptotic P.
  if (flag.empty()) out += teststats::phist(s.asy, c.emp.empty() ? s.asy : s.emp);
  else out += flag;
  out += '\n';
}

void untested(const Columns& c, std::string_view name, std::int64_t typed, std::int64_t nparam,
              std::string_view tag) {
  start(name, c.sep);
  field(formatter::iw(typed, 6), c.sep);
  field(formatter::iw(nparam, 6), c.sep);
  field(formatter::aw("-", 10), c.sep);
  field(formatter::aw("-", 6), c.sep);
  if (!c.emp.empty()) field(formatter::aw("-", 6), c.sep);
  if (c.iters > 0) field(formatter::iw(0, 6), c.sep);
  work += tag;
  work += c.sep;
  outstream::line(work);
}

void untested(const Columns& c, std::string_view name, std::int64_t typed, std::int64_t nparam,
              double statistic, std::string_view tag) {
  start(name, c.sep);
  field(formatter::iw(typed, 6), c.sep);
  field(formatter::iw(nparam, 6), c.sep);
  field(formatter::fw(statistic, 10, 1), c.sep);
  field(" -    ", c.sep);
  if (!c.emp.empty()) field(" -    ", c.sep);
  if (c.iters > 0) field(formatter::iw(0, 6), c.sep);
  work += tag;
  work += c.sep;
  outstream::line(work);
}

}  // namespace markerscan
