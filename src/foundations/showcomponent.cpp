/*
 * Prints a vector of ints, strings or doubles to the screen as name, T or F for allocated, element
 * count, label and a chosen range of elements. The three public functions differ only in the
 * element formatter they hand to one shared template, which clips the range, wraps the lines and
 * prints them.
 */
#include "foundations/showcomponent.hpp"

#include <algorithm>
#include <cstdint>

#include "foundations/formatter.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"

namespace showcomponent {
namespace {

constexpr int per_line = 5;

// Prints one entry; item(i) gives the text of element i, leading blank
// included.
template <typename Item>
void show_entry(std::string_view name, std::string_view label, int first, int last,
                bool allocated, std::size_t size, int lbound, Item item) {
  if (lbound < 0) lbound = 0;
  std::string out = formatter::aw(name, 8);
  out += "  ";
  out += allocated ? 'T' : 'F';
  if (!allocated) {
    outstream::screen_line(out);
    return;
  }
  // Slots below lbound are not counted: size 11 with lbound 1 shows 10, while size 0 with lbound 1
  // gives -1, shown as 0.
  std::int64_t count = static_cast<std::int64_t>(size) - lbound;
  if (count < 0) count = 0;
  out += formatter::iw(count, 12);
  out += ' ';
  out += text::rtrim(label);
  const std::size_t indent = out.size();

  // Only elements that exist are shown.
  std::int64_t lo = std::max<std::int64_t>(first, lbound);
  // Cast before subtracting, so an empty array gives hi = -1 and the loop never runs; an unsigned
  // 0 - 1 would wrap.
  std::int64_t hi = std::min<std::int64_t>(last, static_cast<std::int64_t>(size) - 1);
  int on_line = 0;
  for (std::int64_t i = lo; i <= hi; ++i) {
    // Tested before appending, so exactly five elements leave no blank continuation line.
    if (on_line == per_line) {
      outstream::screen_line(out);
      out.assign(indent, ' ');
      on_line = 0;
    }
    out += item(static_cast<std::size_t>(i));
    ++on_line;
  }
  outstream::screen_line(out);
}

}  // namespace

void show_one_iarray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<int>& array, int lbound) {
  show_entry(name, label, first, last, allocated, array.size(), lbound,
             [&](std::size_t i) { return formatter::free_int(array[i]); });
}

// The formatter adds the blank itself, since show_entry puts nothing between elements.
void show_one_carray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<std::string>& array, int lbound) {
  show_entry(name, label, first, last, allocated, array.size(), lbound,
             [&](std::size_t i) { return " " + text::quoted(array[i]); });
}

void show_one_farray(std::string_view name, std::string_view label, int first, int last,
                     bool allocated, const std::vector<double>& array, int lbound) {
  show_entry(name, label, first, last, allocated, array.size(), lbound,
             [&](std::size_t i) { return formatter::free_real(array[i]); });
}

}  // namespace showcomponent
