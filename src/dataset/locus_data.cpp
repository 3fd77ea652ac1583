#include "dataset/locus_data.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "dataset/automatic_data.hpp"
#include "dataset/locus_types.hpp"
#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/pages.hpp"
#include "foundations/scanner.hpp"
#include "foundations/status.hpp"
#include "foundations/showcomponent.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"

namespace locus_data {

std::int32_t nloci = 0;
std::vector<std::string> loc;
std::vector<std::int32_t> loctyp;
std::vector<std::int32_t> locpos;
std::vector<std::int32_t> outpos;
std::vector<std::string> locnotes;
std::vector<std::string> group;
std::vector<double> map;
std::vector<double> locstat;
std::vector<std::int32_t> locord;
std::vector<std::int32_t> wloc;

std::int32_t locstat_typ = 0;
std::string whichstat(whichstat_length, ' ');
idhash_class::Hash_table lochash;

std::string sexmarker(name_length, ' ');
std::int32_t twinning = 0;
std::string twintrait(name_length, ' ');
std::int32_t twintype = 0;
bool twin_from_file = false;

namespace {

using units::out_of_memory;

// Sizes every array to slots 0..n with its start value in the new slots;
// slots already present keep their contents.
void size_arrays(std::int32_t n) {
  const std::size_t sz = static_cast<std::size_t>(n) + 1;
  // The table grows in steps of a thousand loci while a script declares
  // them one by one; the slots are reserved geometrically (doubling, so
  // that each is moved about once, and its pages are touched once) so that
  // the descriptions are not moved at every step.
  if (sz > loc.capacity()) {
    const std::size_t room = std::max(sz, 2 * loc.capacity());
    loc.reserve(room);
    loctyp.reserve(room);
    locpos.reserve(room);
    outpos.reserve(room);
    locnotes.reserve(room);
    group.reserve(room);
    map.reserve(room);
    locstat.reserve(room);
    locord.reserve(room);
    wloc.reserve(room);
  }
  // A large growth asks for the new slots' pages in one request each
  // rather than a fault per page as they are filled.
  const auto ahead = [sz](auto& v) {
    if (sz <= v.size()) return;
    const std::size_t bytes = (sz - v.size()) * sizeof(v[0]);
    if (bytes >= (std::size_t{1} << 16)) pages::populate(v.data() + v.size(), bytes);
  };
  ahead(loc);
  ahead(loctyp);
  ahead(locpos);
  ahead(outpos);
  ahead(locnotes);
  ahead(group);
  ahead(map);
  ahead(locstat);
  ahead(locord);
  ahead(wloc);
  loc.resize(sz, std::string(name_length, ' '));
  loctyp.resize(sz, 0);
  locpos.resize(sz, 0);
  outpos.resize(sz, 0);
  locnotes.resize(sz, std::string(notes_length, ' '));
  group.resize(sz, std::string(group_length, ' '));
  map.resize(sz, missing_value);
  locstat.resize(sz, missing_value);
  locord.resize(sz, 0);
  wloc.resize(sz, 0);
}

void free_arrays() {
  std::vector<std::string>().swap(loc);
  std::vector<std::int32_t>().swap(loctyp);
  std::vector<std::int32_t>().swap(locpos);
  std::vector<std::int32_t>().swap(outpos);
  std::vector<std::string>().swap(locnotes);
  std::vector<std::string>().swap(group);
  std::vector<double>().swap(map);
  std::vector<double>().swap(locstat);
  std::vector<std::int32_t>().swap(locord);
  std::vector<std::int32_t>().swap(wloc);
}

// Grows the table to capacity n (above the present one), or stops the
// program when that cannot be had.
void grow_to(std::int64_t n) {
  if (n > std::numeric_limits<std::int32_t>::max() - 1) out_of_memory();
  try {
    size_arrays(static_cast<std::int32_t>(n));
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const std::length_error&) {
    out_of_memory();
  }
}

// Lines of the port (read into a 100-character buffer) until end of file or
// a read error; rewinds it afterwards.  counts(line) says whether a line
// counts.
template <typename Counts>
std::int32_t count_lines(fileio::Ioport& port, Counts counts) {
  std::string line(100, ' ');
  std::int32_t n = 0;
  int ios = 0;
  for (;;) {
    fileio::readline(port, line, ios);
    if (ios != 0) break;
    if (counts(line)) ++n;
  }
  fileio::rewind_port(port, ios);
  return n;
}

// The next multiple of 5 strictly above n.
std::int64_t above_by_five(std::int64_t n) { return (n / 5) * 5 + 5; }

}  // namespace

void setup_loci(std::int32_t cap) {
  if (cap < 0) cap = 0;
  free_arrays();
  grow_to(cap);
}

void setup_auto() {
  if (capacity() - nloci <= 15) {
    units::fatal(" FATAL ERROR!  Inadequate allocation for locus data in setup_auto!");
  }
  if (nloci == 0 && twin_from_file) {
    // A new table: the indicator its predecessor's file declared goes.
    twinning = missing_value;
    twintype = missing_value;
    twintrait.assign(name_length, ' ');
    twin_from_file = false;
  }
  for (std::int32_t i = 1; i <= automatic_data::nauto; ++i) {
    const auto s = static_cast<std::size_t>(i);
    loctyp[s] = locus_types::computed;
    text::assign(loc[s], automatic_data::env[s]);
    locpos[s] = i;
    group[s] = std::string(group_length, ' ');
    map[s] = missing_value;
    text::assign(locnotes[s], automatic_data::envnotes[s]);
  }
  nloci += automatic_data::nauto;
}

void count_specials(std::int32_t& n) {
  n = 0;
  const std::int32_t cap = capacity();
  while (n < cap && loctyp[static_cast<std::size_t>(n) + 1] == locus_types::computed) ++n;
}

std::int32_t count_specials() {
  std::int32_t n = 0;
  count_specials(n);
  return n;
}

void expand_loci(std::int32_t increment, std::int32_t plevel) {
  expand_loci(increment, plevel, Work_columns::unknown);
}

void expand_loci(std::int32_t increment, std::int32_t plevel, Work_columns columns) {
  const std::int32_t cap = capacity();
  if (increment < 1) {
    if (plevel >= 1) outstream::line("NOTE: maximum number of loci already " + formatter::iw(cap, 0));
    return;
  }
  const std::int64_t n = static_cast<std::int64_t>(cap) + increment;
  if (plevel >= 1) outstream::line("NOTE: expanding maximum number of loci to " + formatter::iw(n, 0));
  // The descriptions stay in place; the working columns and the statistic
  // store start afresh, and the name hash must be rebuilt by its next user.
  grow_to(n);
  if (columns == Work_columns::unknown) {
    std::fill(locstat.begin(), locstat.end(), missing_value);
    std::fill(locord.begin(), locord.end(), 0);
    std::fill(wloc.begin(), wloc.end(), 0);
  }
  idhash_class::cleanup_hash(lochash);
}

void insloc(std::int32_t k) {
  if (k < 1) k = 1;
  const std::int32_t last = std::min(nloci, capacity());
  for (std::int32_t i = last - 1; i >= k; --i) {
    const auto s = static_cast<std::size_t>(i);
    loc[s + 1] = loc[s];
    loctyp[s + 1] = loctyp[s];
    locpos[s + 1] = locpos[s];
    outpos[s + 1] = outpos[s];
    map[s + 1] = map[s];
    group[s + 1] = group[s];
    locnotes[s + 1] = locnotes[s];
  }
}

void cleanup_loci() {
  free_arrays();
  idhash_class::cleanup_hash(lochash);
}

void setup_plink(fileio::Ioport& port, std::int32_t& count, std::int32_t& needed,
                 std::int32_t mode) {
  count = count_lines(port, [](const std::string& line) { return text::len_trim(line) > 0; });
  setup_plink(count, needed, mode);
}

void setup_plink(std::int32_t count, std::int32_t& needed, std::int32_t mode) {
  std::int64_t need = static_cast<std::int64_t>(nloci) + count + 1;
  if (capacity() < need && mode > 1) {
    need = above_by_five(need);
    grow_to(need);
  }
  needed = static_cast<std::int32_t>(need);
}

void setupmer(fileio::Ioport& port, std::int32_t plevel) {
  std::string word(40, ' ');
  const std::int32_t count = count_lines(port, [&](const std::string& line) {
    // A code too long for word is no "E" line: it is counted, so that room
    // is never short for what the reader declares.
    if (scanner::getword(line, 1, word) != status::ok) return true;
    return word[0] != 'E';
  });
  if (plevel > 0)
    outstream::line("Merlin locus file contains " + formatter::iw(count, 0) + " markers.");
  const std::int64_t need = static_cast<std::int64_t>(nloci) + count;
  if (capacity() < need) grow_to(above_by_five(need));
}

void setup_stat(std::string_view description) { setup_stat(description, 0); }

void setup_stat(std::string_view description, std::int32_t kind) {
  whichstat = text::pad(description, whichstat_length);
  locstat_typ = kind;
  std::fill(locstat.begin(), locstat.end(), missing_value);
}

void show_locus_allocation(std::int32_t first, std::int32_t last) {
  const std::int32_t cap = capacity();
  std::int32_t lo = 1, hi = std::min(cap, 5);
  if (first > 0) lo = std::min(cap, first);
  if (last > 0) hi = std::min(cap, last);
  outstream::screen_line("Array     Alloc? N : Values");
  outstream::screen_line("--------  --------------------");
  const bool a = allocated();
  using namespace showcomponent;
  show_one_carray("loc", ":", lo, hi, a, loc);
  show_one_iarray("loctyp", ":", lo, hi, a, loctyp);
  show_one_iarray("locpos", ":", lo, hi, a, locpos);
  show_one_iarray("outpos", ":", lo, hi, a, outpos);
  show_one_carray("locnotes", ":", lo, hi, a, locnotes);
  show_one_carray("group", ":", lo, hi, a, group);
  show_one_farray("map", ":", lo, hi, a, map);
  show_one_farray("locstat", ":", lo, hi, a, locstat);
  show_one_iarray("locord", ":", lo, hi, a, locord);
  show_one_iarray("wloc", ":", lo, hi, a, wloc);
  outstream::screen_line();
}

std::int32_t newloctyp(std::int32_t t) {
  if (t % 10 == 3 || t % 10 == 4) t += 6;
  if (t % 10 == 5) t -= 1;
  if (t > 10) t += 6;
  return t;
}

void newloctyp() {
  const std::int32_t last = std::min(nloci, capacity());
  for (std::int32_t i = 1; i <= last; ++i) {
    std::int32_t& t = loctyp[static_cast<std::size_t>(i)];
    t = newloctyp(t);
  }
}

}  // namespace locus_data
