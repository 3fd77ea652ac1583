// The PLINK binary fileset: `rea pli` (which reads the .fam as a pedigree
// file and merges the .bed and .bim), then `mer bed` into the dataset it
// made.  Input: three pieces, the .bed, the .bim and the .fam.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int plink(const std::uint8_t* data, std::size_t size) {
  setup("plink");
  const auto part = pieces(data, size, 3);
  put_file("s.bed", part[0]);
  put_file("s.bim", part[1]);
  put_file("s.fam", part[2]);
  command("rea pli s.bed");
  command("mer bed s");
  reset();
  return 0;
}

}  // namespace kv_fuzz
