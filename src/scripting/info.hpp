// The program information block of `inf` (and of `run` at verbosity 1 or
// more): the build, its libraries, the command buffer's size and the
// settings that shape the analyses, on the output unit.
#pragma once
#include <string>
#include <string_view>

namespace info {

// The settings the block reports.  mapfun 1 Haldane, 2 Kosambi; model 1
// allelic, 2 genotypic; tdtpar below 3 means several TDTs per family; chek,
// prompt and gui are flags (non-zero true).  twintrait and sexmarker are
// locus names, datadir and workdir directories (all blank-padded).
struct Info_settings {
  int burnin = 0, imp = 0, iter = 0, mapfun = 1, minexc = 0, plevel = 0, model = 1,
      haplevel = 0, chek = 0, errdrop = 0, prompt = 0, tdtpar = 0, gui = 0;
  std::string_view twintrait, sexmarker, datadir, workdir;
};

// lin is the command buffer (its size is reported).
void info(const std::string& lin, const Info_settings& settings);

}  // namespace info
