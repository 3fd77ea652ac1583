// A small locus table and helpers to read pedigree and case files through
// the readers, shared by the reader, scratch-store and writer tests.
//
// Loci after the 16 automatic variables:
//   17 qt    quantitative    phenotype column 1
//   18 aff   affection       phenotype column 2
//   19 m1    marker          allele columns 1-2
//   20 snp1  SNP-store       SNP byte columns 1-2
//   21 twin  quantitative    phenotype column 3 (MZ / DZ words)
// so a line of the own format has 5 + 7 fields.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "checks/pedout.hpp"
#include "common/kvtest.hpp"
#include "dataset/locus_data.hpp"
#include "dataset/ped_class.hpp"
#include "foundations/fileio.hpp"
#include "foundations/filesys.hpp"
#include "foundations/text.hpp"
#include "foundations/units.hpp"
#include "input/readcases.hpp"
#include "input/readpeds.hpp"
#include "foundations/basics.hpp"

namespace pedfix {

namespace ld = locus_data;
constexpr double X = basics::missing_real;
constexpr std::int32_t M = basics::missing;

struct Locus {
  const char* name;
  std::int32_t type;
  std::int32_t pos;
};

// The data reset, then the given loci; returns the storage counts.
inline std::array<std::int32_t, 5> declare(const std::vector<Locus>& loci) {
  ld::cleanup_loci();
  ld::setup_loci(100);
  ld::nloci = 0;
  ld::setup_auto();
  std::array<std::int32_t, 5> numloc{};
  for (const Locus& l : loci) {
    const std::int32_t k = ++ld::nloci;
    ld::loc[static_cast<std::size_t>(k)] = text::pad(l.name, ld::name_length);
    ld::loctyp[static_cast<std::size_t>(k)] = l.type;
    ld::locpos[static_cast<std::size_t>(k)] = l.pos;
    ld::locnotes[static_cast<std::size_t>(k)] = std::string(ld::notes_length, ' ');
    if ((l.type & 8) != 0) {
      numloc[3] += 1;
    } else if (l.type >= 32) {
      numloc[1] += 2;
    } else {
      numloc[2] += 2;
    }
  }
  numloc[4] = numloc[1] + numloc[2] + numloc[3];
  return numloc;
}

inline std::array<std::int32_t, 5> standard_loci() {
  return declare({{"qt", 9, 1}, {"aff", 10, 2}, {"m1", 1, 1}, {"snp1", 33, -1}, {"twin", 9, 3}});
}

inline std::vector<std::int32_t> coltyp_of(const std::array<std::int32_t, 5>& numloc) {
  std::vector<std::int32_t> coltyp;
  reader_common::asstyp(ld::nloci, ld::loctyp, ld::locpos, numloc[4], coltyp);
  return coltyp;
}

struct Options {
  std::int32_t format = 0;
  std::int32_t skip = 0;
  std::int32_t hassex = 1;
  std::int32_t sexchek = 1;
  std::int32_t twincol = -1;
  std::int32_t twincode = 16;
  double twinval = 0.0;
  std::int32_t plevel = 0;
  std::int32_t hasid = 1;  // case files
};

struct Result {
  int status = -1;
  std::int32_t longnam = 0;
  std::int32_t nwarn = 0;
};

// Reads the pedigree file at path into ped as `run` does.
inline Result read_peds(const std::string& path, const std::array<std::int32_t, 5>& numloc,
                        ped_class::Ped_data& ped, const Options& o = {}) {
  Result r;
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(path, port, "r", ios);
  EXPECT_EQ(ios, 0);
  std::string line;
  int maxlen = 0;
  filesys::reclen(port, line, maxlen, -1, false);
  const std::vector<std::int32_t> coltyp = coltyp_of(numloc);
  const Readpeds_options opts{o.skip,    o.format, "ZZ",    o.twincol, o.twincode,
                              o.twinval, o.sexchek, o.hassex, o.format == 4 ? reader_common::nonextped : reader_common::nextped,
                              maxlen};
  r.status = readpeds(port, 1, 2, opts, numloc, coltyp, ped, r.longnam, r.nwarn, o.plevel);
  fileio::close_port(port, ios);
  return r;
}

inline Result read_cases(const std::string& path, const std::array<std::int32_t, 5>& numloc,
                         ped_class::Ped_data& ped, const Options& o = {}) {
  Result r;
  fileio::Ioport port;
  int ios = 0;
  fileio::open_port(path, port, "r", ios);
  EXPECT_EQ(ios, 0);
  std::string line;
  int maxlen = 0;
  filesys::reclen(port, line, maxlen, -1, false);
  const std::vector<std::int32_t> coltyp = coltyp_of(numloc);
  r.status = readcases(port, o.hasid, o.hassex, o.skip, numloc,
                       coltyp, ld::locnotes, ped, r.longnam, maxlen, r.nwarn, o.plevel);
  fileio::close_port(port, ios);
  return r;
}

// The records of ped as `wri ped` writes them (default settings), through
// the file `path`.
inline std::string written(ped_class::Ped_data& ped, const std::string& path = "written.txt") {
  EXPECT_EQ(units::open(7, path, units::Status::replace), 0);
  pedout::pedout(7, {}, ld::view(), ped);
  units::close(7);
  return kvtest::read_file(path);
}

inline std::string id_of(const ped_class::Ped_data& ped, std::int32_t i) {
  return std::string(text::rtrim(ped.id[static_cast<std::size_t>(i)]));
}
inline std::string ped_of(const ped_class::Ped_data& ped, std::int32_t p) {
  return std::string(text::rtrim(ped.pedigree[static_cast<std::size_t>(p)]));
}
// The individual with this ID in pedigree p (0 when absent).
inline std::int32_t find(const ped_class::Ped_data& ped, std::int32_t p, const std::string& id) {
  for (std::int32_t i = ped.num[static_cast<std::size_t>(p - 1)] + 1; i <= ped.num[static_cast<std::size_t>(p)]; ++i)
    if (id_of(ped, i) == id) return i;
  return 0;
}
inline std::string father_of(const ped_class::Ped_data& ped, std::int32_t i) {
  const std::int32_t f = ped.fa[static_cast<std::size_t>(i)];
  return f == M ? "x" : id_of(ped, f);
}
inline std::string mother_of(const ped_class::Ped_data& ped, std::int32_t i) {
  const std::int32_t m = ped.mo[static_cast<std::size_t>(i)];
  return m == M ? "x" : id_of(ped, m);
}
inline std::array<std::int32_t, 2> geno(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  std::int32_t a1 = 0, a2 = 0;
  ped_class::get_geno(i, q, q + 1, ped, a1, a2);
  return {a1, a2};
}
inline double pheno(const ped_class::Ped_data& ped, std::int32_t i, std::int32_t q) {
  return ped_class::plocus_el(ped, i, q);
}

}  // namespace pedfix
