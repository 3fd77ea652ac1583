// The VCF hash index: made from a VCF (`fil vcf hash make`), searched,
// checked and asked for annotations, and read from an index file (`fil vcf
// hash read`).  Input: two pieces, the VCF and an index file.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int vcfhash(const std::uint8_t* data, std::size_t size) {
  setup("vcfhash");
  const auto part = pieces(data, size, 2);
  put_file("v.vcf", part[0]);
  // An index names the VCF it was made of; the seeds' index names this one.
  put_file("plain.vcf", part[0]);
  put_file("h.idx", part[1]);
  // The index outlives `cle`: every input makes its own first.
  command("fil vcf hash make v.vcf");
  command("fil vcf hash find rs1 chr1:12345 rs3");
  command("fil vcf hash check");
  command("fil vcf hash ann alleles DP");
  command("fil vcf hash read h.idx");
  command("fil vcf hash find rs3 chrX:5");
  command("fil vcf hash check");
  command("fil vcf hash ann DP");
  reset();
  return 0;
}

}  // namespace kv_fuzz
