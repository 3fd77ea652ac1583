// VCF files: the meta-information and records (`fil vcf`), queries by
// region and by name, the loci of a VCF (`rea loc vcf`), and its samples as
// a dataset (`rea vcf`) and merged into one (`mer vcf`, `tes vcf`, `has
// vcf`).  Input: one byte choosing the forms, then the VCF.
#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int vcf(const std::uint8_t* data, std::size_t size) {
  setup("vcf");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  put_file("t.vcf", as_text(data + 1, size - 1));
  switch (how % 4) {
    case 0:
      command("fil vcf t.vcf");
      command("fil vcf nlo t.vcf");
      break;
    case 1:
      command("fil vcf t.vcf 1:150 300");
      command("fil vcf t.vcf rs4 chr1:300 x");
      break;
    case 2:
      command((how & 0x10) != 0 ? "rea loc vcf t.vcf 1:100 200" : "rea loc vcf t.vcf hum");
      command("lis");
      break;
    default:
      command("rea loc vcf t.vcf");
      command((how & 0x10) != 0 ? "rea vcf t.vcf ped_id" : "rea vcf t.vcf");
      command("mer vcf t.vcf ped");
      command("tes vcf t.vcf ped");
      command("has vcf t.vcf");
      if ((how & 0x20) != 0) command("mer vcf t.vcf ref qua GQ > 10");
      break;
  }
  reset();
  return 0;
}

}  // namespace kv_fuzz
