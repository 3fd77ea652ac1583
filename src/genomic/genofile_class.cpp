/*
 * Keeps an opened VCF port in the caller's record, whose open flag gates the close.
 */
#include "genomic/genofile_class.hpp"

#include <string>

#include "genomic/vcftools.hpp"

namespace genofile_class {

void genofile_create(std::string_view file, Genofile_data& genofile) {
  fileio::Ioport port;
  std::string line(128, ' ');
  if (vcftools::openvcf(file, port, line) != 0) return;
  genofile.port = port;
  genofile.open = 1;
}

bool genofile_active(const Genofile_data& genofile) { return genofile.open == 1; }

void genofile_destroy(Genofile_data& genofile) {
  // A record never opened or already destroyed stops here, so no port is closed twice.
  if (genofile.open != 1) return;
  int ios = 0;
  fileio::close_port(genofile.port, ios);
  genofile.values.clear();
  // clear() alone would keep the capacity.
  genofile.values.shrink_to_fit();
  genofile.open = 0;
}

}  // namespace genofile_class
