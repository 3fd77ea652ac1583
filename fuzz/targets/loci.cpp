// The locus files: PLINK .bim and column files (`rea loc pli`, `rea loc
// fil`), Merlin (`rea loc mer`) and Linkage (`rea loc lin`) locus files, map
// files (`rea map`, `tes map`, `ren map`) and statistics files (`rea sta`).
//
// Input: one byte choosing the reader, then two pieces: locus declarations
// made first, and the file.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int loci(const std::uint8_t* data, std::size_t size) {
  setup("loci");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const auto part = pieces(data + 1, size - 1, 2);
  declare_loci(part[0]);
  put_file("l.txt", part[1]);
  static constexpr const char* forms[] = {
      "rea loc pli l.txt",     "rea loc pli l.txt app",  "rea loc mer l.txt",
      "rea loc mer l.txt snp", "rea loc lin l.txt",      "rea loc fil l.txt snp chrom pos ref alt",
      "rea loc fil l.txt 1 3 2", "rea map l.txt",        "tes map l.txt",
      "ren map l.txt",         "rea sta l.txt",          "rea sta l.txt 2",
  };
  command(forms[how % (sizeof forms / sizeof forms[0])]);
  if ((how & 0x80) != 0) command("lis");
  reset();
  return 0;
}

}  // namespace kv_fuzz
