// Allele frequencies typed on a command line (`set fre`, `sim`): a list of
// frequencies, optionally interleaved with allele names, turned into an
// Allele_data record whose cumulative frequencies end at exactly 1, with its
// commonest and rarest alleles (maxall, minall) marked as freq marks them.
//
// Examples of the value words (mode 2, names allowed):
//   0.2 0.3 0.5    three unnamed alleles, codes 0, 2, 3
//   A 0.3 G 0.7    named alleles 10065 and 10071 (a note names them)
//   0.3 0.5        a third allele of frequency 0.2 and code 0 is added
//   0.6 0.6 0.3    reading stops where the sum passes 1: 0.6 and 0.4
//   4              four alleles of 0.25, codes 1 to 4
//   (none)         two alleles of 0.5, codes 1 and 2
// Allele code 0 marks an allele without a name; an unnamed list leaves the
// first code 0 so that the caller can put the observed codes in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dataset/alleles_class.hpp"

namespace rdfreq {

inline constexpr int rdfreq_numbers = 1;  // frequencies only
inline constexpr int rdfreq_named = 2;    // allele names may precede the frequencies

// Reads words[first..last] into buf.  Refuses (an "ERROR: " line, returns
// nonzero, buf untouched) a single integer below 1, a negative frequency
// and a first frequency above 1, and (after aval's message) a name that
// is no allele; returns 0 otherwise.
[[nodiscard]] int rdfreq(int mode, int first, int last, const std::vector<std::string>& words,
                         alleles_class::Allele_data& buf);

}  // namespace rdfreq
