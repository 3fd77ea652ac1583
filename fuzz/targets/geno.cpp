// The outside genotype files: a HapMap table (`rea hap`) and the merges into
// a dataset of PLINK dosages (`mer dos`), MaCH files (`mer mac`), FImpute
// files (`tes fim`, `mer fim`), genotype probabilities (`mer pro`) and
// genotype lists (`mer gen`, `upd gen ... ill`).
//
// Input: one byte choosing the reader, then four pieces: the locus
// declarations, the pedigree file of the dataset, and the reader's two files
// (one for most readers).
#include <string>

#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int geno(const std::uint8_t* data, std::size_t size) {
  setup("geno");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const auto part = pieces(data + 1, size - 1, 4);
  put_file("a.txt", part[2]);
  put_file("b.txt", part[3]);
  const int which = how % 9;
  if (which == 0) {
    command("rea hap a.txt");
    reset();
    return 0;
  }
  declare_loci(part[0]);
  put_file("fam.txt", part[1]);
  command("rea ped fam.txt");
  command("run");
  switch (which) {
    case 1: command((how & 0x10) != 0 ? "mer dos a.txt 0.1" : "upd dos a.txt"); break;
    case 2:
      put_file("s.dat", part[2]);
      put_file("s.ped", part[3]);
      command((how & 0x10) != 0 ? "mer mac s 0.2" : "mer mac s.dat s.ped");
      break;
    case 3: command("tes fim a.txt b.txt"); break;
    case 4: command((how & 0x10) != 0 ? "mer fim a.txt b.txt" : "upd fim a.txt b.txt"); break;
    case 5: command("mer pro a.txt"); break;
    case 6: command((how & 0x10) != 0 ? "mer pro a.txt mac mac key sampno" : "upd pro a.txt key"); break;
    case 7: command((how & 0x10) != 0 ? "mer gen a.txt" : "mer gen a.txt ski 1"); break;
    default: command((how & 0x10) != 0 ? "upd gen a.txt ill" : "mer gen a.txt ill qua >= 0.25"); break;
  }
  reset();
  return 0;
}

}  // namespace kv_fuzz
