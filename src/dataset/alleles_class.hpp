// Allele frequency records.  An Allele_data holds the alleles of one marker
// with their frequencies: the allele codes in strictly ascending signed order,
// a frequency and a cumulative frequency for each, the counts of typed and
// untyped individuals behind them and, on request, the Hardy-Weinberg
// genotype frequencies and naive standard errors.  freq (allele_frequencies)
// fills it; analyses read it by position, by lookup of an allele code, or
// through the cumulative frequencies when they draw alleles at random.
//
// Allele codes are the genotype codes of the dataset: positive integers for
// numbered alleles, 10000 plus the character code for letter alleles; a
// record only ever lists positive codes.
//
// Representation: alleles, freqs and cumfreqs have capacity+1 elements
// (slot 0 unused) and are allocated, grown and freed together; an empty
// vector means "not allocated".  gtpfreqs has ngtp+1 and freqse nall+1
// elements when allocated on request.
#pragma once
#include <cstdint>
#include <vector>

namespace alleles_class {

struct Allele_data {
  std::int32_t nall = 0;      // alleles listed
  std::int32_t ngtp = 0;      // genotypes, nall(nall+1)/2
  std::int32_t ntyped = 0;    // individuals of active pedigrees with an observed genotype
  std::int32_t nuntyped = 0;  // individuals of active pedigrees without one
  std::int32_t ncopies = 0;   // allele copies observed
  std::int32_t minall = 0;    // position of the least frequent allele
  std::int32_t maxall = 0;    // position of the most frequent allele
  std::int32_t xlinked = 0;   // 1 for an X-linked marker
  std::int32_t packed = 0;    // 1 for a marker of the packed SNP store (alleles 1 and 2)
  std::vector<std::int32_t> alleles;  // [1..capacity] codes, ascending over 1..nall
  std::vector<double> freqs;          // [1..capacity] frequency (accumulated weight while counting)
  std::vector<double> cumfreqs;       // [1..capacity] cumulative frequency, cumfreqs(nall) = 1
  std::vector<double> gtpfreqs;       // [1..ngtp] HW genotype frequencies (1,1),(2,1),(2,2),(3,1)..
  std::vector<double> freqse;         // [1..nall] naive standard errors
};

struct Allele_array {
  std::int32_t n = 0;
  std::vector<std::int32_t> loci;     // [1..n] locus number of each slot
  std::vector<Allele_data> records;   // [1..n] frequency record of each slot
};

// Room for alleles in the record (0 when unallocated).
inline std::int32_t capacity(const Allele_data& buf) {
  return buf.alleles.empty() ? 0 : static_cast<std::int32_t>(buf.alleles.size()) - 1;
}

// The four long-lived records of the interpreter (set up at start for 100,
// 100, 10 and 10 alleles): the working frequencies of the current marker, a
// second marker of two-marker analyses, the frequencies fixed with `set fre`
// and those estimated by Markov chain Monte Carlo.
extern Allele_data allele_buffer;
extern Allele_data allele_buffer2;
extern Allele_data fixfreq_buffer;
extern Allele_data mcmc_buffer;

// Allocates alleles, freqs and cumfreqs of an unallocated record with room
// for n alleles; the counts stay as they are.  A record that is already
// allocated keeps its contents and grows to room for n when smaller.
void setup_freq(std::int32_t n, Allele_data& buf);
// Frees every array and zeroes the nine integer fields.
void cleanup_alleles(Allele_data& buf);
// Grows the capacity to nall + increment keeping alleles and freqs 1..nall;
// cumfreqs is reallocated without its contents; gtpfreqs and freqse are
// untouched.
void expand_alleles(Allele_data& buf, std::int32_t increment);
// Copies alleles, freqs, cumfreqs 1..nall and nall, ngtp, minall, maxall,
// xlinked, packed; dst's three main arrays are reallocated to exactly src's
// nall when dst lists fewer alleles.  ntyped, nuntyped, ncopies, gtpfreqs and
// freqse of dst keep their values.
void copyfreq(const Allele_data& src, Allele_data& dst);
// (Re)allocates gtpfreqs with ngtp entries and fills it with the
// Hardy-Weinberg genotype frequencies: entry i(i-1)/2+j (j <= i) is p(i)^2
// for j = i, 2 p(i) p(j) otherwise.
void calc_gtp_freqs(Allele_data& buf);
// The same frequencies into values[1..ngtp] (values must hold ngtp+1).
void genot(const Allele_data& buf, std::vector<double>& values);
// (Re)allocates freqse: sqrt(0.5 / ntyped * p (1 - p)) for each allele (not
// finite when ntyped is 0).
void calc_naive_freq_ase(Allele_data& buf);
// n slots: loci[1..n] (contents undefined) and n empty records.
void setup_allele_array(std::int32_t n, Allele_array& arr);
void cleanup_allele_array(Allele_array& arr);

}  // namespace alleles_class
