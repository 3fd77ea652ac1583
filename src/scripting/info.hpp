// The program information block of `inf` (and of `run` at verbosity 1 or
// more): the build, its libraries, the command buffer's size and the
// settings that shape the analyses, on the output unit.
#pragma once
#include <string>

// lin is the command buffer (its size is reported).  mapfun 1 Haldane, 2
// Kosambi; model 1 allelic, 2 genotypic; tdtpar below 3 means several TDTs
// per family; chek, prompt and gui are flags (non-zero true).  twintrait
// and sexmarker are locus names, datadir and workdir directories (all
// blank-padded).
void info(const std::string& lin, const int& burnin, const int& imp, const int& iter,
          const int& mapfun, const int& minexc, const int& plevel, const int& model,
          const int& haplevel, const int& chek, const int& errdrop, const int& prompt,
          const int& tdtpar, const int& gui, const std::string& twintrait,
          const std::string& sexmarker, const std::string& datadir, const std::string& workdir);
