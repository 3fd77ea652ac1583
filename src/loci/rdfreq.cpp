#include "foundations/basics.hpp"
#include "loci/rdfreq.hpp"

#include <algorithm>
#include <numeric>

#include "foundations/formatter.hpp"
#include "foundations/numwords.hpp"
#include "foundations/outstream.hpp"
#include "foundations/text.hpp"
#include "dataset/allele_tokens.hpp"

using numwords::is_strict_int;
using numwords::is_strict_real;
using numwords::isint;

namespace {

using basics::ix;

std::string_view word_at(const std::vector<std::string>& words, int i) {
  if (i < 1 || ix(i) >= words.size()) return {};
  return text::trim(words[ix(i)]);
}

// Clears the counts and codes (the capacity stays); gives an unallocated
// record room for 10 alleles and any record room for n.
void clear_for(alleles_class::Allele_data& buf, std::int32_t n) {
  buf.nall = 0;
  buf.xlinked = 0;
  buf.ntyped = 0;
  buf.nuntyped = 0;
  buf.ncopies = 0;
  buf.minall = 0;
  buf.maxall = 0;
  if (alleles_class::capacity(buf) == 0) alleles_class::setup_freq(10, buf);
  std::fill(buf.alleles.begin(), buf.alleles.end(), 0);
  if (alleles_class::capacity(buf) <= n) alleles_class::expand_alleles(buf, n + 1);
}

void refuse(std::string_view why) { outstream::line("ERROR: " + std::string(why)); }

// The names at the name positions of an even list look like frequencies
// when any of them is a real strictly between 0 and 1 that is no integer.
bool all_frequencies(const std::vector<std::string>& words, int first, int last) {
  for (int i = first; i < last; i += 2) {
    const std::string_view w = word_at(words, i);
    if (!is_strict_real(w) || is_strict_int(w)) continue;
    const double v = fval(w);
    if (v > 0.0 && v < 1.0) return true;
  }
  return false;
}

}  // namespace

namespace rdfreq {

int rdfreq(int mode, int first, int last, const std::vector<std::string>& words,
           alleles_class::Allele_data& buf) {
  if (first > last) {
    clear_for(buf, 2);
    buf.nall = 2;
    buf.alleles[1] = 1;
    buf.alleles[2] = 2;
    buf.freqs[1] = buf.freqs[2] = 0.5;
    buf.cumfreqs[1] = 0.5;
    buf.cumfreqs[2] = 1.0;
    buf.ngtp = 3;
    buf.minall = buf.maxall = 1;
    return 0;
  }
  if (first == last && isint(word_at(words, first))) {
    const std::int32_t k = ival(word_at(words, first));
    if (k < 1) {
      refuse("Need at least one allele, not " + std::string(word_at(words, first)) + ".");
      return 1;
    }
    // Alleles 1..k are numbered alleles of the store.
    if (k > allele_tokens::most_numbered) {
      refuse("A marker holds at most " + std::to_string(allele_tokens::most_numbered) + " numbered alleles, not " +
             std::string(word_at(words, first)) + ".");
      return 1;
    }
    clear_for(buf, k);
    buf.nall = k;
    for (std::int32_t i = 1; i <= k; ++i) {
      buf.alleles[ix(i)] = i;
      buf.freqs[ix(i)] = 1.0 / k;
      buf.cumfreqs[ix(i)] = static_cast<double>(i) / k;
    }
    buf.cumfreqs[ix(k)] = 1.0;
    buf.minall = buf.maxall = 1;
    buf.ngtp = k * (k + 1) / 2;
    return 0;
  }

  const int count = last - first + 1;
  const bool named = mode == rdfreq_named && count % 2 == 0 &&
                     !all_frequencies(words, first, last);
  const int step = named ? 2 : 1;
  const int m = named ? count / 2 : count;

  // Read into locals first so that refused input leaves buf as it was.
  std::vector<std::int32_t> codes;
  std::vector<double> freqs;
  codes.reserve(ix(m) + 1);
  freqs.reserve(ix(m) + 1);
  double cum = 0.0;
  for (int i = 1; i <= m; ++i) {
    const int at = first + (i - 1) * step;
    const std::string_view fword = word_at(words, named ? at + 1 : at);
    const std::int32_t code = named ? allele_tokens::aval(word_at(words, at), 1) : (i == 1 ? 0 : i);
    // A name that is no allele has had its message from aval.
    if (code == basics::missing) return 1;
    const double f = fval(fword);
    if (f < 0.0) {
      refuse("Allele frequency " + std::string(fword) + " is negative.");
      return 1;
    }
    if (i == 1 && f > 1.0) {
      refuse("Allele frequency " + std::string(fword) + " is greater than 1.");
      return 1;
    }
    codes.push_back(code);
    freqs.push_back(f);
    cum += f;
    if (cum > 1.0) break;
  }

  if (named) {
    std::vector<std::size_t> order(codes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return codes[a] < codes[b]; });
    std::vector<std::int32_t> c2;
    std::vector<double> f2;
    for (std::size_t o : order) {
      c2.push_back(codes[o]);
      f2.push_back(freqs[o]);
    }
    codes.swap(c2);
    freqs.swap(f2);
    outstream::put("NOTE:  Presuming allele names are specified as:");
    for (int i = 1; i <= m; ++i) outstream::put(" " + std::string(word_at(words, first + (i - 1) * 2)));
    outstream::line();
  }

  auto n = static_cast<std::int32_t>(codes.size());
  clear_for(buf, n + 1);
  double c = 0.0;
  for (std::int32_t i = 1; i <= n; ++i) {
    buf.alleles[ix(i)] = codes[ix(i - 1)];
    buf.freqs[ix(i)] = freqs[ix(i - 1)];
    c += freqs[ix(i - 1)];
    buf.cumfreqs[ix(i)] = c;
  }
  if (c > 0.99) {
    const double before = n > 1 ? buf.cumfreqs[ix(n - 1)] : 0.0;
    buf.freqs[ix(n)] = 1.0 - before;
    buf.cumfreqs[ix(n)] = 1.0;
  } else {
    outstream::line("NOTE:  Adding one extra allele as sum of frequencies = " +
                    formatter::fw(c, 6, 4) + "!");
    ++n;
    buf.alleles[ix(n)] = 0;
    buf.freqs[ix(n)] = 1.0 - c;
    buf.cumfreqs[ix(n)] = 1.0;
  }
  buf.nall = n;
  buf.ngtp = n * (n + 1) / 2;
  // The commonest and rarest alleles of the typed frequencies (the first of
  // equals), which the analyses take as their reference alleles.
  buf.minall = buf.maxall = 1;
  for (std::int32_t i = 2; i <= n; ++i) {
    if (buf.freqs[ix(i)] > buf.freqs[ix(buf.maxall)]) buf.maxall = i;
    if (buf.freqs[ix(i)] < buf.freqs[ix(buf.minall)]) buf.minall = i;
  }
  return 0;
}

}  // namespace rdfreq
