// Individuals and genotypes from the sample columns of a VCF file.
//
// `rea vcf` builds a new dataset whose individuals are the samples (each
// its own pedigree, or pedigree and ID from names "<ped>_<id>"); `mer vcf`
// merges the samples' genotypes into the loaded dataset; `tes vcf` counts
// how often file and dataset agree; `has vcf` only reports which samples
// match individuals.  Records are matched to markers by ID through the
// locus-name hash, else by "<chr>:<bp>" through the position hash; with a
// tabix index each marker is sought directly, otherwise the file is read
// once.  Genotype texts: "0/1" and "0|1" alike (phase not kept), a haploid
// "1" is the homozygote, "./." nothing (the REF homozygote with the
// reference flag).  An observed dataset genotype is never overwritten; a
// filled-in one is.
//
// `rec <mar> ref|maj vcf <fil> [<tra>]` (refvcfgeno) fills the genotypes
// that are not observed with the homozygote of the record's REF allele or
// of its most frequent allele by the INFO allele counts.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/ped_class.hpp"
#include "foundations/basics.hpp"
#include "foundations/fileio.hpp"
#include "foundations/idhash_class.hpp"

// Driver modes of readvcf.
namespace vcf_modes {
inline constexpr std::int32_t read = 1;          // rea vcf
inline constexpr std::int32_t read_ped_id = 2;   // rea vcf ... ped_id
inline constexpr std::int32_t merge = 3;         // mer vcf
inline constexpr std::int32_t merge_ped_id = 4;  // mer vcf ped_id
inline constexpr std::int32_t identity = 5;      // has vcf
inline constexpr std::int32_t compare_ped_id = 6;  // tes vcf ped_id
inline constexpr std::int32_t compare = 7;       // tes vcf
inline constexpr std::int32_t identity_ped_id = 8;  // has vcf ped: identity on "<ped>_<id>"
}  // namespace vcf_modes

namespace readvcf {
struct Vcf_read_options {
  std::int32_t mode = vcf_modes::read;
  bool reference = false;      // a missing VCF genotype is the REF homozygote
  std::string quality;         // quality variable (INFO or FORMAT key), blank none
  std::int32_t comparison = 0;  // 0 none, else an operator code 15..22
  double threshold = basics::missing_real;
  std::int32_t buflen = 0;     // below 101: measured
  std::string file;
};

// The driver of `rea|mer|tes|has vcf`.  numloc: the declared storage
// counts (for a new dataset); red: the data-read flag (set by the read
// modes when a dataset was built).
void readvcf(const Vcf_read_options& o, const std::array<std::int32_t, 5>& numloc,
             idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped, std::int32_t& red,
             std::int32_t plevel);
}  // namespace readvcf

// `rea vcf` of several files: one line per file with its sample count (on
// the screen); no data change.
void readmultvcf(const std::vector<std::string>& files, std::int32_t plevel);

// The genotype reader behind readvcf (operations 1 merge, 2 merge
// ped_id, 3/4 identity, 5 compare, 6 compare ped_id), on a port open at
// the start of the file.
void rdvcfgeno(std::int32_t op, const readvcf::Vcf_read_options& o, std::size_t buflen,
               fileio::Ioport& port, idhash_class::Hash_table& hashtab, ped_class::Ped_data& ped,
               std::int32_t& matched, std::int64_t& ngeno, std::int32_t plevel);

namespace readvcf {
// Reference-population genotypes: mode 1 the REF homozygote, 2 the major
// allele's.  The port is open at the start of the file; the untyped flags
// select who may change (false: may).
struct Vcf_count_fields {
  std::string ac = "AC";
  std::string an = "AN";
};
void refvcfgeno(std::int32_t mode, const Vcf_count_fields& names, fileio::Ioport& port,
                ped_class::Ped_data& ped, std::int32_t plevel);
}  // namespace readvcf
