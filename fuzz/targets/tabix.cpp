// The tabix index: `fil tbi` reads the index of a BGZF file and shows it,
// looks up regions in it and reads the records found.  Input: two pieces,
// the index and the BGZF file it indexes.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int tabix(const std::uint8_t* data, std::size_t size) {
  setup("tabix");
  const auto part = pieces(data, size, 2);
  put_file("d.vcf.gz.tbi", part[0]);
  put_file("d.vcf.gz", part[1]);
  command("fil tbi d.vcf.gz");
  command("fil tbi d.vcf.gz 1:100");
  command("fil tbi d.vcf.gz 1:16384 ann");
  command("fil tbi d.vcf.gz X:2000");
  command("fil tbi d.vcf.gz.tbi");
  reset();
  return 0;
}

}  // namespace kv_fuzz
