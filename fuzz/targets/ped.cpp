// The pedigree and case file readers, with family assembly: `rea ped`,
// `rea lin`, `rea ppd`, `rea ped ... nop` (formats 0, 1, 2 and 4) and
// `rea cas`, then `run`, which reads and assembles the file.
//
// Input: one byte choosing the layout and its options, then two pieces (see
// kv_fuzz::pieces): the locus declarations and the file.
#include <string>

#include "../harness.hpp"
#include "../targets.hpp"

namespace kv_fuzz {

int ped(const std::uint8_t* data, std::size_t size) {
  setup("ped");
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const auto part = pieces(data + 1, size - 1, 2);
  declare_loci(part[0]);
  put_file("f.txt", part[1]);
  static constexpr const char* forms[] = {"rea ped f.txt", "rea lin f.txt", "rea ppd f.txt",
                                          "rea ped f.txt nop", "rea cas f.txt"};
  std::string line = forms[how % 5];
  if ((how & 0x08) != 0) line += how % 5 == 4 ? " noi" : " nos";
  if ((how & 0x10) != 0) line += how % 5 == 4 ? " sex" : " ski 1";
  if ((how & 0x20) != 0) command("set che sex");
  command(line);
  command("run");
  reset();
  return 0;
}

}  // namespace kv_fuzz
