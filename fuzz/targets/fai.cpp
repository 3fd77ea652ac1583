// The FASTA reference index: the .fai reader (`fil fas` with an index
// beside the file) and the indexing of a FASTA file (`fil fas ... index`),
// then lookups of bases.  Input: one byte choosing whether the index is
// given or made, then two pieces, the FASTA file and its index.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int fai(const std::uint8_t* data, std::size_t size) {
  setup("fai");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const auto part = pieces(data + 1, size - 1, 2);
  put_file("r.fa", part[0]);
  if ((how & 1) != 0) {
    put_file("r.fa.fai", part[1]);
  } else {
    command("fil fas r.fa index");
  }
  command("fil fas r.fa");
  command("fil fas r.fa chr1:60 2");
  command("fil fas r.fa 1:121 4");
  command("fil fas r.fa chr2:9 5");
  command("fil fas r.fa chr2");
  reset();
  return 0;
}

}  // namespace kv_fuzz
